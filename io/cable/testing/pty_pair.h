#pragma once
// Test helpers: a pseudo-terminal pair standing in for a serial port (the
// test plays the calculator on the master side), two joined as a null-modem
// cable between two programs' ports, and cable settings written to a
// temporary file and put in force through QW_CABLE_SETTINGS.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace cable::testing {

class PtyPair {
 public:
  PtyPair() {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    slave_path_ = name;
    // The slave is opened again by the code under test, by its path; keeping
    // one descriptor open here keeps the master readable in between.
    slave_keep_ = slave;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_keep_ >= 0) ::close(slave_keep_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& SlavePath() const { return slave_path_; }
  int Master() const { return master_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // The far end hangs up: only the code under test still holds the slave.
  void DropSlaveKeep() {
    if (slave_keep_ >= 0) ::close(slave_keep_);
    slave_keep_ = -1;
  }

  // The calculator writes.
  bool Send(const std::vector<uint8_t>& bytes) {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // What has arrived from the computer, waiting up to waitMs for `want`
  // bytes in all.
  std::vector<uint8_t> Take(size_t want, int waitMs = 1000) {
    std::vector<uint8_t> out;
    for (int waited = 0; out.size() < want && waited <= waitMs; waited += 5) {
      uint8_t buf[512];
      const ssize_t r = ::read(master_, buf, sizeof buf);
      if (r > 0) {
        out.insert(out.end(), buf, buf + r);
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      ::poll(&p, 1, 5);
    }
    return out;
  }
  std::vector<uint8_t> TakeNow() {
    std::vector<uint8_t> out;
    uint8_t buf[512];
    ssize_t r;
    while ((r = ::read(master_, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + r);
    return out;
  }

 private:
  int master_ = -1;
  int slave_keep_ = -1;
  std::string slave_path_;
};

// Two pseudo-terminals joined like a null-modem cable: what a program writes
// to one side's port (a slave path) the program on the other side reads from
// its own. A thread carries the bytes between the two masters until the
// object goes, or until one side hangs up.
class PtyNullModem {
 public:
  PtyNullModem() {
    if (!a_.ok() || !b_.ok()) return;
    relay_ = std::thread([this] { Relay(); });
  }
  ~PtyNullModem() { StopRelay(); }
  PtyNullModem(const PtyNullModem&) = delete;
  PtyNullModem& operator=(const PtyNullModem&) = delete;

  bool ok() const { return a_.ok() && b_.ok(); }
  const std::string& PathA() const { return a_.SlavePath(); }
  const std::string& PathB() const { return b_.SlavePath(); }
  // Bytes carried so far, both ways.
  size_t Carried() const { return carried_.load(); }
  // The cable is pulled out at side A: nothing is carried any more, and the
  // program on side A finds its port hung up.
  void HangUpA() {
    StopRelay();
    a_.DropSlaveKeep();
    a_.CloseMaster();
  }

 private:
  void StopRelay() {
    stop_.store(true);
    if (relay_.joinable()) relay_.join();
  }
  void Relay() {
    pollfd p[2] = {{a_.Master(), POLLIN, 0}, {b_.Master(), POLLIN, 0}};
    while (!stop_.load()) {
      if (::poll(p, 2, 5) <= 0) continue;
      Carry(p[0], b_.Master());
      Carry(p[1], a_.Master());
    }
  }
  void Carry(const pollfd& from, int to) {
    if (!(from.revents & POLLIN)) return;
    uint8_t buf[512];
    const ssize_t r = ::read(from.fd, buf, sizeof buf);
    for (ssize_t done = 0; r > 0 && done < r;) {
      const ssize_t w = ::write(to, buf + done, static_cast<size_t>(r - done));
      if (w > 0) done += w;
      else if (stop_.load()) return;
      else ::usleep(1000);  // the other side's buffer is full: wait for its reader
    }
    if (r > 0) carried_ += static_cast<size_t>(r);
  }

  PtyPair a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> carried_{0};
  std::thread relay_;
};

// Writes `text` as the cable settings for the life of the object.
class ScopedCableSettings {
 public:
  explicit ScopedCableSettings(const std::string& text) {
    char tmpl[] = "/tmp/qw-cable-XXXXXX";
    dir_ = ::mkdtemp(tmpl) ? tmpl : "";
    path_ = dir_ + "/cables.conf";
    if (FILE* f = std::fopen(path_.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
    const char* old = std::getenv("QW_CABLE_SETTINGS");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("QW_CABLE_SETTINGS", path_.c_str(), 1);
  }
  ~ScopedCableSettings() {
    if (had_old_)
      ::setenv("QW_CABLE_SETTINGS", old_.c_str(), 1);
    else
      ::unsetenv("QW_CABLE_SETTINGS");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string dir_, path_, old_;
  bool had_old_ = false;
};

}  // namespace cable::testing
