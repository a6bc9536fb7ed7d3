/*
 * Drives a serial port as raw 9600 baud bytes and as separate modem lines. Open claims and
 * configures the device, and only a fully set up port is returned. Read and Write share Transfer,
 * which polls first and then does one system call, so a count below n is normal and 0 means
 * nothing moved in time. Failures go through Fail, which keeps the text in error_ and returns -1.
 */
#include "io/cable/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cable {

namespace {

std::string Why(const std::string& path, const char* what, int err) {
  return "Cannot " + std::string(what) + " \"" + path + "\": " + std::strerror(err);
}

// Waits until fd is ready for `events`; false on time-out, -1 on failure.
int WaitFor(int fd, short events, int32_t timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    // A negative time-out would make poll wait forever, so it is treated as no wait.
    const int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    // A hang-up with nothing to read is a port whose other end went away.
    if ((p.revents & (POLLERR | POLLNVAL)) || ((p.revents & POLLHUP) && !(p.revents & POLLIN))) {
      // The poll itself succeeded and left no error code, so one is set for the message the caller
      // builds from errno.
      errno = EIO;
      return -1;
    }
    return 1;
  }
}

}  // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& path, std::string* error) {
  // Non-blocking, so neither the open nor a read waits for carrier.
  platform::UniqueFd fd;
  const platform::Result st = platform::OpenFile(path, O_RDWR | O_NOCTTY | O_NONBLOCK, &fd);
  if (!st.ok()) {
    *error = st.message();
    return nullptr;
  }
  if (platform::KindOf(fd.Get()) != platform::FileKind::CharacterDevice || !::isatty(fd.Get())) {
    *error = "\"" + path + "\" is not a serial port";
    return nullptr;
  }
  // The lock detects another holder, but only among programs that also ask for it. TIOCEXCL below
  // makes later ordinary opens fail, whether or not they use locks.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? "\"" + path + "\" is in use by another program" : Why(path, "lock", errno);
    return nullptr;
  }
  if (::ioctl(fd.Get(), TIOCEXCL) != 0) {
    *error = Why(path, "open exclusively", errno);
    return nullptr;
  }
  termios t{};
  if (::tcgetattr(fd.Get(), &t) != 0) {
    *error = Why(path, "read the settings of", errno);
    return nullptr;
  }
  ::cfmakeraw(&t);  // 8 data bits, no parity, nothing translated, NUL kept
  // cfmakeraw leaves stop bits and hardware flow control alone. With CRTSCTS on, the driver would
  // move RTS itself, against SetControlLines.
  t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS | PARENB);
  t.c_cflag |= CLOCAL | CREAD | CS8;
  // With software flow control on, the XON and XOFF byte values would be swallowed as signals
  // instead of arriving as data.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | IGNBRK);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  if (::tcsetattr(fd.Get(), TCSANOW, &t) != 0) {
    *error = Why(path, "set 9600 baud 8N1 on", errno);
    return nullptr;
  }
  ::tcflush(fd.Get(), TCIOFLUSH);
  return std::unique_ptr<SerialPort>(new SerialPort(std::move(fd), path));
}

SerialPort::~SerialPort() {
  // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted while the
  // descriptor is still open.
  if (fd_) ::ioctl(fd_.Get(), TIOCNXCL);
}

int32_t SerialPort::Fail(const char* what) {
  // Reads errno, so nothing that may change it can come between the failed call and Fail.
  error_ = Why(path_, what, errno);
  return -1;
}

template <class Io>
int32_t SerialPort::Transfer(short events, int32_t n, int32_t timeoutMs, const char* what, Io io) {
  // Also keeps a negative n from becoming a huge size in the casts of Read and Write.
  if (n <= 0) return 0;
  const int ready = WaitFor(fd_.Get(), events, timeoutMs);
  if (ready < 0) return Fail(what);
  if (ready == 0) return 0;
  for (;;) {
    const ssize_t r = io();
    if (r >= 0) return static_cast<int32_t>(r);
    if (errno == EINTR) continue;
    // Readiness can be gone by the time of the call; that counts as a time-out, not a failure.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return Fail(what);
  }
}

int32_t SerialPort::Read(uint8_t* buf, int32_t n, int32_t timeoutMs) {
  return Transfer(POLLIN, n, timeoutMs, "read from", [&] { return ::read(fd_.Get(), buf, static_cast<size_t>(n)); });
}

int32_t SerialPort::Write(const uint8_t* data, int32_t n, int32_t timeoutMs) {
  return Transfer(POLLOUT, n, timeoutMs, "write to", [&] { return ::write(fd_.Get(), data, static_cast<size_t>(n)); });
}

bool SerialPort::Usable() {
  termios t{};
  // With no events asked for, poll reports only errors and hang-ups, so a hang-up fails here even
  // if unread bytes remain.
  if (::tcgetattr(fd_.Get(), &t) != 0 || WaitFor(fd_.Get(), 0, 0) < 0) {
    Fail("use");
    return false;
  }
  return true;
}

bool SerialPort::SetControlLines(int32_t value) {
  // Bit 1 is RTS and bit 0 is DTR: value 2 raises RTS and drops DTR. The lines change one after
  // the other, RTS first.
  const int rts = TIOCM_RTS, dtr = TIOCM_DTR;
  const bool ok = ::ioctl(fd_.Get(), (value & 2) ? TIOCMBIS : TIOCMBIC, &rts) == 0 &&
                  ::ioctl(fd_.Get(), (value & 1) ? TIOCMBIS : TIOCMBIC, &dtr) == 0;
  if (!ok) Fail("set the modem lines of");
  return ok;
}

int32_t SerialPort::GetModemLines() {
  int status = 0;
  if (::ioctl(fd_.Get(), TIOCMGET, &status) != 0) return Fail("read the modem lines of");
  // CTS gives 1 and DSR gives 2, so success is 0 to 3 and cannot be confused with the -1 of a
  // failure.
  return ((status & TIOCM_CTS) ? 1 : 0) | ((status & TIOCM_DSR) ? 2 : 0);
}

}  // namespace cable
