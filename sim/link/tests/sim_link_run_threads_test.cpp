// The link server while the run thread runs our firmware: a transfer from
// another thread is carried out by the run thread between two of its steps,
// and the run thread's cable poll bridges a cable to the calculator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "sim/link/io_buffer.h"
#include "sim/link/sim_link.h"
#include "sim/testing/session_fixture.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A gray cable whose far end is the test: bytes to send wait in `incoming`.
class TestCable : public sim::ILinkCable {
 public:
  // State shared by the test thread and the run thread. The mutex covers both byte queues; open
  // counts living cables and is atomic, so it is read without the lock. It belongs to the opener,
  // so it can still be checked after the cable is gone.
  struct Ends {
    std::mutex m;
    std::deque<uint8_t> incoming;
    Bytes written;
    std::atomic<int> open{0};
  };
  explicit TestCable(Ends& e) : e_(e) { ++e_.open; }
  ~TestCable() override { --e_.open; }
  sim::CableIo ReceiveByte(uint8_t& byte) override {
    std::lock_guard lock(e_.m);
    // Returns at once when nothing is queued, as this runs inside the run thread's poll and
    // waiting here would hold up the machine.
    if (e_.incoming.empty()) return sim::CableIo::kNone;
    byte = e_.incoming.front();
    e_.incoming.pop_front();
    return sim::CableIo::kMoved;
  }
  sim::CableIo SendByte(uint8_t byte) override {
    std::lock_guard lock(e_.m);
    e_.written.push_back(byte);
    return sim::CableIo::kMoved;
  }
  bool Probe(int32_t) override { return true; }

 private:
  Ends& e_;
};

class TestOpener : public sim::ILinkCableOpener {
 public:
  TestCable::Ends ends;
  // Ignores port and time-out and connects each cable to the same ends.
  std::unique_ptr<sim::ILinkCable> Open(int32_t, int32_t, sim::ILinkMachine&, std::string*) override {
    return std::make_unique<TestCable>(ends);
  }
};

class LinkWhileRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(m_.Start("QWK5Plus", host_, true));
    session_->MakeCurrentLinkMachine();
  }
  // The session goes first, since it may still hold a cable; the opener is unset after that.
  void TearDown() override {
    session_.reset();
    sim::SetLinkCableOpener(nullptr);
  }
  uint8_t Rd(uint32_t a) { return simtest::Ram(*sim_, a); }

  simtest::RecordingSessionHost host_;
  // Declared before the references below, which are bound to its members and stay valid as the
  // session or simulator pointers change.
  simtest::FirmwareSession m_;
  simtest::Firmware& fw_ = m_.fw;
  sim::Simulator*& sim_ = m_.sim;
  std::unique_ptr<sim::MachineSession>& session_ = m_.session;
};

TEST_F(LinkWhileRunning, ATransferFromAnotherThreadRunsBetweenTheRunThreadsSteps) {
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
  ASSERT_TRUE(session_->Go());
  const Bytes rts = {0x23, 0xC9, 0x0D, 0x00, 0x09, 0x00, 0x00, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4A, 0x00};
  const Bytes ack = {0x23, 0x56, 0x00, 0x00};
  const Bytes data = {0x23, 0x15, 0x09, 0x00, 0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98, 0xB4, 0x02};
  const Bytes eot = {0x23, 0x92, 0x00, 0x00};
  auto send = [&](const Bytes& b) { return link->SendBytes(b.data(), static_cast<int32_t>(b.size())); };
  // n is a copy that ReceiveBytes overwrites with the count moved, which then trims the result.
  auto receive = [&](int32_t n) {
    Bytes out(static_cast<size_t>(n));
    EXPECT_EQ(link->ReceiveBytes(out.data(), &n), S_OK);
    out.resize(static_cast<size_t>(n));
    return out;
  };
  // From here the calls come from the test thread while the run thread owns the machine, so each
  // one is handed over and returns when the transfer has been done.
  ASSERT_EQ(send(rts), S_OK);
  EXPECT_EQ(receive(8), (Bytes{0x73, 0x56, 0, 0, 0x73, 0x09, 0, 0}));
  ASSERT_EQ(send(ack), S_OK);
  ASSERT_EQ(send(data), S_OK);
  EXPECT_EQ(receive(4), (Bytes{0x73, 0x56, 0, 0}));
  ASSERT_EQ(send(eot), S_OK);
  EXPECT_TRUE(session_->IsRunning()) << "the machine ran on throughout";
  // Memory is read only after the run thread has stopped; before that it could still be changing
  // the same bytes.
  ASSERT_TRUE(session_->Stop());
  EXPECT_EQ(Rd(fw_["userMem"] + 1), 0x80);
  EXPECT_EQ(Rd(fw_["userMem"] + 2), 0x31);
  // Rd reads a single byte, so just the low byte of the new end address is compared.
  EXPECT_EQ(Rd(fw_["userMemEnd"]), (fw_["userMem"] + 9) & 0xFF);
}

TEST_F(LinkWhileRunning, TheRunThreadsPollBridgesACableAndLogsTheBytes) {
  TestOpener opener;
  sim::SetLinkCableOpener(&opener);
  sim::CIOBuffer log;
  log.SetEnabled(true);
  // The log, the link and the cable are all set up before Go, while no run thread is using them.
  sim_->m_pIOBuffer = &log;
  ComPtr<sim::CSimLink> own = sim::CSimLink::Create();
  sim_->m_pLink = ComPtr<ISimLink>(own.Get());
  sim_->SetCableType(1);
  ASSERT_EQ(own->SetCablePort(1, 1), S_OK);
  sim_->SetCableLink(true);
  {
    std::lock_guard lock(opener.ends.m);
    opener.ends.incoming = {0x23, 0x68, 0x00, 0x00};  // RDY: is the calculator there?
  }
  ASSERT_TRUE(session_->Go());
  bool answered = false;
  for (int i = 0; i < 2000 && !answered; ++i) {
    // The sleep comes before the lock is taken, so the run thread can reach the queues in the
    // meantime. 2000 rounds of 5 ms allow about ten seconds for the answer.
    std::this_thread::sleep_for(5ms);
    std::lock_guard lock(opener.ends.m);
    answered = opener.ends.written.size() >= 4;
  }
  // Stopping comes before the check of answered, so the machine is halted even when the test fails
  // there.
  ASSERT_TRUE(session_->Stop());
  ASSERT_TRUE(answered) << "no answer came out of the cable";
  {
    std::lock_guard lock(opener.ends.m);
    EXPECT_EQ(opener.ends.written, (Bytes{0x73, 0x56, 0x00, 0x00}));
  }
  // The first number is the direction: 0 from the cable to the calculator, 1 back out. The request
  // is logged in full before the answer.
  std::vector<sim::IOBufferEntry> expected = {{0, 0x23}, {0, 0x68}, {0, 0x00}, {0, 0x00},
                                         {1, 0x73}, {1, 0x56}, {1, 0x00}, {1, 0x00}};
  EXPECT_EQ(log.Snapshot(), expected);
  // Closing the session closes its cable and lets go of the document's log.
  EXPECT_EQ(opener.ends.open, 1);
  // Drops the test's own reference first, so that closing the session releases the last one and
  // the cable is destroyed with it.
  own.Reset();
  session_->Close();
  EXPECT_EQ(opener.ends.open, 0);
  EXPECT_EQ(sim_->m_pIOBuffer, nullptr);
  EXPECT_FALSE(sim_->m_pLink);
}

}  // namespace
