// The black cable's byte protocol against a calculator that answers on the
// two link lines, on the fake clock.
#include <gtest/gtest.h>

#include "io/cable/cable.h"
#include "io/cable/testing/fake_two_line_calculator.h"
#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace {

using cable::SendResult;
using cable::TwoLineCable;
using cable::testing::FakeTwoLineCalculator;
using Mode = FakeTwoLineCalculator::Mode;

// Declaration order matters: the fake clock is installed before the cable exists and removed after
// it is gone. Time moves only when the code waits, so the tests can demand exact elapsed times.
class TwoLine : public ::testing::Test {
 protected:
  platform::FakeClock clock;
  platform::ScopedClock scoped{clock};
  FakeTwoLineCalculator calc;
  TwoLineCable cable{calc};
};

TEST_F(TwoLine, EveryByteGoesBothWays) {
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(cable.SendByte(static_cast<uint8_t>(b), TwoLineCable::kLineWaitMs), SendResult::kSent) << b;
  }
  ASSERT_EQ(calc.received.size(), 256u);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(calc.received[static_cast<size_t>(b)], b);

  for (int b = 0; b < 256; ++b) calc.outgoing.push_back(static_cast<uint8_t>(b));
  std::vector<uint8_t> got(256);
  int32_t n = 0;
  // `Receive` may hand over fewer bytes than asked. It must return at least one while the
  // calculator still has some, so a 0 fails the test instead of looping forever.
  while (n < 256) {
    const int32_t r = cable.Receive(got.data() + n, 256 - n, 0);
    ASSERT_GT(r, 0) << "after " << n;
    n += r;
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(got[static_cast<size_t>(b)], b);
  EXPECT_TRUE(calc.outgoing.empty());
  EXPECT_EQ(clock.ElapsedMs(), 0u) << "an answering calculator costs no waiting";
}

TEST_F(TwoLine, BitsGoLeastSignificantFirstAsLinePulls) {
  ASSERT_EQ(cable.SendByte(0x01, 1500), SendResult::kSent);
  // 0x01 has only its lowest bit set, so the first pull is 2, for a one, and the seven zero bits
  // that follow each pull 1. The value 3 means both lines are released.
  EXPECT_EQ(calc.Pulls(), (std::vector<int32_t>{2, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(calc.drives.back(), 3) << "the lines are released after the byte";
}

TEST_F(TwoLine, ASilentCalculatorFailsAfterTheLineWait) {
  calc.mode = Mode::kSilent;
  // The calculator never answered the first bit, so the byte counts as not started, after one full
  // line wait of 1500 ms.
  EXPECT_EQ(cable.SendByte(0x83, TwoLineCable::kLineWaitMs), SendResult::kNotStarted);
  EXPECT_EQ(clock.ElapsedMs(), 1500u);
  EXPECT_EQ(calc.drives.back(), 3) << "a line is never left pulled";
  // A probe of a silent calculator fails the same way.
  const uint64_t before = clock.ElapsedMs();
  EXPECT_FALSE(cable.Probe(0x83));
  EXPECT_EQ(clock.ElapsedMs() - before, 1500u);
}

TEST_F(TwoLine, ACalculatorThatStopsWithinAByteFailsAfterOneLineWait) {
  struct Case {
    // Counted in bits: with 3, the calculator stops after three of the byte's eight bits.
    int32_t budget;
    bool sending;
  } cases[] = {{3, true}, {7, true}, {1, false}, {5, false}};
  for (const Case& c : cases) {
    FakeTwoLineCalculator calc2;
    TwoLineCable cable2(calc2);
    calc2.bitBudget = c.budget;
    const uint64_t start = clock.ElapsedMs();
    if (c.sending) {
      // Part of the byte has gone, so the result is `kFailed` and not `kNotStarted`: sending it
      // again would not continue from the same bit.
      EXPECT_EQ(cable2.SendByte(0xA5, 1500), SendResult::kFailed) << c.budget;
    } else {
      calc2.outgoing.push_back(0x5A);
      uint8_t b = 0;
      // The 0 ms wait covers only the start of a byte. Once bits are moving, a stall gets the full
      // line wait, hence 1500 ms below.
      EXPECT_EQ(cable2.Receive(&b, 1, 0), -1) << c.budget;
      EXPECT_FALSE(cable2.LastError().empty());
    }
    // One wait in total, not one for each bit that is left. The clock runs on across the cases, so
    // each is measured from its own start.
    EXPECT_EQ(clock.ElapsedMs() - start, 1500u) << c.budget;
    EXPECT_EQ(calc2.drives.back(), 3) << c.budget;
  }
}

TEST_F(TwoLine, NothingComingReturnsAtOnce) {
  uint8_t b = 0;
  EXPECT_EQ(cable.Receive(&b, 1, 0), 0);
  EXPECT_EQ(clock.ElapsedMs(), 0u);
  EXPECT_TRUE(calc.drives.empty()) << "an idle poll drives nothing";
  // With a wait asked for, it waits that long and no longer.
  EXPECT_EQ(cable.Receive(&b, 1, 20), 0);
  EXPECT_EQ(clock.ElapsedMs(), 20u);
}

TEST_F(TwoLine, AnUnpluggedCableFailsFastEverywhere) {
  calc.mode = Mode::kUnplugged;
  uint8_t b = 0;
  // Lines that are not idle must not be read as a byte arriving: the receive reports nothing, and
  // neither call spends time waiting.
  EXPECT_EQ(cable.Receive(&b, 1, 0), 0);
  EXPECT_FALSE(cable.Probe(0x83));
  EXPECT_EQ(clock.ElapsedMs(), 0u);
  EXPECT_TRUE(calc.drives.empty()) << "the probe sends nothing to lines that are not idle";
}

TEST_F(TwoLine, TheProbeSendsItsByteAndAFailingPortIsReported) {
  EXPECT_TRUE(cable.Probe(0x73));
  EXPECT_EQ(calc.received, std::vector<uint8_t>{0x73});
  // `kNoProbeByte` makes the probe succeed without sending, so the calculator still holds only the
  // 0x73 from before.
  EXPECT_TRUE(cable.Probe(cable::kNoProbeByte));
  EXPECT_EQ(calc.received.size(), 1u);

  calc.failDevice = true;
  EXPECT_FALSE(cable.Probe(0x83));
  EXPECT_EQ(cable.SendByte(1, 1500), SendResult::kFailed);
  uint8_t b;
  EXPECT_EQ(cable.Receive(&b, 1, 0), -1);
  // The port's own error text reaches the caller. A failing port is reported at once, without
  // using up the line wait.
  EXPECT_EQ(cable.LastError(), "the fake port failed");
  EXPECT_EQ(clock.ElapsedMs(), 0u);
}

TEST_F(TwoLine, SendStopsWithTheCountWhenTheCalculatorDoesNotStartTakingAByte) {
  const uint8_t data[] = {1, 2, 3};
  calc.bitBudget = 16;  // two bytes, then silence at the first bit of the third
  // The caller's 20 ms applies while the third byte has not started, so `Send` returns 2 after 20
  // ms, not 1500, and the caller can carry on from the third byte.
  EXPECT_EQ(cable.Send(data, 3, 20), 2);
  EXPECT_EQ(calc.received, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(clock.ElapsedMs(), 20u);
}

}  // namespace
