// The gray cable over a pseudo-terminal: the test is the calculator on the
// master side.
#include <gtest/gtest.h>

#include "io/cable/open_cable.h"
#include "io/cable/serial_port.h"
#include "io/cable/testing/pty_pair.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cable::testing::PtyPair;
using cable::testing::ScopedCableSettings;

// The pseudo-terminal stands behind serial2, and `Open` asks for port 2 by default. `failure` is
// shared by the opens in a test and is not cleared by `Open`, so a test that checks it again
// resets it first.
class GrayCable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    settings = std::make_unique<ScopedCableSettings>("serial2 = " + pty.SlavePath() + "\n");
  }
  std::unique_ptr<cable::Cable> Open(cable::CableKind kind = cable::CableKind::kGray, int32_t port = 2) {
    // The null argument is the USB bus, which serial kinds have no use for.
    return cable::OpenCableWithSettings(kind, port, nullptr, &failure);
  }

  PtyPair pty;
  std::unique_ptr<ScopedCableSettings> settings;
  cable::OpenFailure failure;
};

TEST_F(GrayCable, BytesGoBothWaysWithNulsKept) {
  auto c = Open();
  ASSERT_TRUE(c) << failure.detail;
  EXPECT_EQ(c->Kind(), cable::CableKind::kGray);
  // Includes the bytes a terminal treats specially unless it is raw: 0x0A and 0x0D are translated,
  // 0x11 and 0x13 are flow control. They must pass as plain data.
  const Bytes out = {0x23, 0x68, 0x00, 0x00, 0x0A, 0x0D, 0x11, 0x13, 0xFF};
  EXPECT_EQ(c->Send(out.data(), static_cast<int32_t>(out.size()), 100), static_cast<int32_t>(out.size()));
  EXPECT_EQ(pty.Take(out.size()), out);

  ASSERT_TRUE(pty.Send({0x73, 0x56, 0x00, 0x00, 0x0D, 0x03}));
  Bytes in(6);
  int32_t got = 0;
  // `Receive` may return part of what was asked, or 0 when nothing came in time, so the pieces are
  // added up. Only a negative result is an error, and 100 tries bound the wait.
  for (int tries = 0; got < 6 && tries < 100; ++tries) {
    const int32_t r = c->Receive(in.data() + got, 6 - got, 20);
    ASSERT_GE(r, 0);
    got += r;
  }
  EXPECT_EQ(in, (Bytes{0x73, 0x56, 0x00, 0x00, 0x0D, 0x03}));
  EXPECT_EQ(c->SendByte(0x5A, 100), cable::SendResult::kSent);
  EXPECT_EQ(pty.Take(1), Bytes{0x5A});
  EXPECT_TRUE(c->Probe(0x83));
  EXPECT_TRUE(pty.TakeNow().empty()) << "a whole-byte cable's probe sends nothing";
}

TEST_F(GrayCable, AReadWithNoWaitReturnsAtOnce) {
  auto c = Open();
  ASSERT_TRUE(c);
  uint8_t b = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c->Receive(&b, 1, 0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(GrayCable, APortIsOpenedOnceAndOnlyIfItIsATerminal) {
  auto c = Open();
  ASSERT_TRUE(c);
  EXPECT_FALSE(Open()) << "a second open of the same port is refused";
  EXPECT_EQ(failure.message, "Error opening COM port");
  EXPECT_NE(failure.detail.find("in use"), std::string::npos) << failure.detail;
  // The port is held for as long as the cable object lives, so the first cable must be destroyed
  // before another open can succeed.
  c.reset();
  EXPECT_TRUE(Open()) << "closing lets it be opened again: " << failure.detail;

  struct Case {
    const char* settings;
    int32_t port;
    const char* detail;
  } cases[] = {
      {"serial1 = /nonexistent/ttyS9\n", 1, "No such file"},
      {"serial1 = /dev/null\n", 1, "is not a serial port"},
      {"", 5, "there is no serial port 5"},
      {"serial1 = relative\n", 1, "absolute device path"},
  };
  for (const Case& k : cases) {
    // Each pass installs its own settings in place of the fixture's, so the failure depends on
    // this case's text and port alone.
    ScopedCableSettings s(k.settings);
    failure = {};
    EXPECT_FALSE(Open(cable::CableKind::kGray, k.port)) << k.settings;
    // 22 is the length of "Error opening COM port". Only the beginning is compared, so the message
    // may carry more text after it.
    EXPECT_EQ(failure.message.substr(0, 22), "Error opening COM port") << k.settings;
    EXPECT_NE(failure.detail.find(k.detail), std::string::npos) << failure.detail;
  }
}

TEST_F(GrayCable, AFarEndThatHangsUpFailsTheCable) {
  auto c = Open();
  ASSERT_TRUE(c);
  pty.DropSlaveKeep();
  pty.CloseMaster();
  uint8_t b = 0;
  // A hang-up must give -1 even with no wait; a 0 would look like a calculator that is merely
  // silent.
  EXPECT_EQ(c->Receive(&b, 1, 0), -1);
  EXPECT_FALSE(c->LastError().empty());
  EXPECT_FALSE(c->Probe(0x83));
  EXPECT_EQ(c->SendByte(0x01, 10), cable::SendResult::kFailed) << "a failed write is reported";
}

TEST_F(GrayCable, AWriteTheDeviceCannotTakeIsNotStarted) {
  auto c = Open();
  ASSERT_TRUE(c);
  // Nobody reads the far end: the terminal's buffer fills.
  Bytes block(4096, 0x55);
  int32_t total = 0;
  // Offers up to 256 blocks of 4096 bytes, 1 MiB in all. A short count means the buffer is full
  // and ends the loop early.
  for (int i = 0; i < 256; ++i) {
    const int32_t n = c->Send(block.data(), static_cast<int32_t>(block.size()), 0);
    ASSERT_GE(n, 0);
    total += n;
    if (n < static_cast<int32_t>(block.size())) break;
  }
  // The terminal may still squeeze in a byte or two; then it takes none.
  cable::SendResult r = cable::SendResult::kSent;
  for (int i = 0; i < 10000 && r == cable::SendResult::kSent; ++i) r = c->SendByte(0x01, 1);
  // `kNotStarted` tells the caller that nothing of the byte went out, so it can be sent again. A
  // full buffer must not be reported as `kFailed`, which stands for a broken device.
  EXPECT_EQ(r, cable::SendResult::kNotStarted);
  EXPECT_GT(total, 0);
  // Once the far end reads, bytes go again.
  pty.TakeNow();
  EXPECT_EQ(c->SendByte(0x02, 100), cable::SendResult::kSent);
}

TEST(BlackCableOnATerminal, APortWithoutModemLinesFailsItsProbe) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ScopedCableSettings s("serial3 = " + pty.SlavePath() + "\n");
  cable::OpenFailure failure;
  // Opening succeeds because the path is a terminal. The missing modem lines, which a
  // pseudo-terminal does not have, show only when the probe tries to use them.
  auto c = cable::OpenCableWithSettings(cable::CableKind::kBlack, 3, nullptr, &failure);
  ASSERT_TRUE(c) << failure.detail;
  EXPECT_EQ(c->Kind(), cable::CableKind::kBlack);
  EXPECT_FALSE(c->Probe(0x83));
  EXPECT_NE(c->LastError().find("modem lines"), std::string::npos) << c->LastError();
}

}  // namespace
