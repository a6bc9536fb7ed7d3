/*
 * Moves single bytes and bits between the computer's side of the link and a fake calculator, and
 * checks both the values and the number of machine steps spent. The send and receive calls drive
 * the fake by stepping it while they wait, so a step count measures how long a wait lasted. The
 * fake's listening, outgoing and pace settings decide whether it takes bytes, offers them or
 * answers slowly. The model decides the path: two line signals, or the link assist with its own
 * step limits.
 */
#include "sim/link/link_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/hardware/link_assist.h"
#include "sim/testing/fake_link_machine.h"

namespace {

std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> p(256);
  // Because 37 is odd, i * 37 + 11 modulo 256 hits each byte value exactly once: 11, 48, 85 and so
  // on. A swapped or lost byte therefore shows up in the comparison.
  for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i * 37 + 11);
  return p;
}

class LinkPortByModel : public ::testing::TestWithParam<int32_t> {};

TEST_P(LinkPortByModel, EveryByteValueCrossesBothWays) {
  for (int32_t pace : {1, 7}) {
    sim::FakeLinkMachine m(GetParam());
    m.pace = pace;
    const std::vector<uint8_t> pattern = Pattern();
    for (uint8_t b : pattern) ASSERT_TRUE(sim::PutByteIntoCalculator(m, b)) << "pace " << pace;
    // The last byte is taken by the calculator's next action.
    for (int i = 0; i < pace; ++i) m.StepForLink();
    EXPECT_EQ(m.received, pattern);

    // The fake stops listening before it gets bytes to offer, so the same machine now acts as the
    // sender.
    m.listening = false;
    m.outgoing.assign(pattern.begin(), pattern.end());
    std::vector<uint8_t> back;
    uint8_t b = 0;
    while (back.size() < pattern.size() && sim::TakeByteFromCalculator(m, b)) back.push_back(b);
    EXPECT_EQ(back, pattern) << "pace " << pace;
    // The two-line models must have released both lines after the last byte. The link assist model
    // is left out of this check.
    if (GetParam() != sim::FakeLinkMachine::kGilt) {
      EXPECT_EQ(m.Chip().GetLinkLine0(), 1);
      EXPECT_EQ(m.Chip().GetLinkLine1(), 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, LinkPortByModel,
                         ::testing::Values(sim::FakeLinkMachine::kK5Plus, sim::FakeLinkMachine::kGilt,
                                           sim::FakeLinkMachine::kK3));

// A calculator that does not answer costs exactly the wait's limit less one
// step (the condition is tested once more than the machine steps).
TEST(LinkPortLimits, ASilentCalculatorFailsTheFirstWaitOfABit) {
  // One silent wait: steps is the exact count expected before the call gives up. For a send on the
  // lines, the lowest bit of byte picks the limit, as it goes first: 0x01 and 0x81 start with a 1,
  // 0xFE with a 0.
  struct Case {
    int32_t model;
    bool send;
    uint8_t byte;
    int64_t steps;
  } cases[] = {
      {sim::FakeLinkMachine::kK5Plus, true, 0x01, 5'999'999},  // a 1 waits longest for its answer
      {sim::FakeLinkMachine::kK5Plus, true, 0xFE, 599'999},
      {sim::FakeLinkMachine::kK3, true, 0x81, 5'999'999},
      {sim::FakeLinkMachine::kK3, false, 0, 599'999},
      {sim::FakeLinkMachine::kGilt, true, 0x01, sim::kLinkAssistSendSteps},
      {sim::FakeLinkMachine::kGilt, false, 0, sim::kLinkAssistReceiveSteps},
  };
  for (const Case& c : cases) {
    sim::FakeLinkMachine m(c.model);
    m.listening = false;
    uint8_t b = 0;
    const bool ok = c.send ? sim::PutByteIntoCalculator(m, c.byte) : sim::TakeByteFromCalculator(m, b);
    EXPECT_FALSE(ok) << c.model << " send " << c.send;
    EXPECT_EQ(m.steps, c.steps) << c.model << " send " << c.send;
    // A failed byte leaves no line pulled and no byte announced.
    EXPECT_EQ(m.Chip().GetLinkLine0(), 1);
    EXPECT_EQ(m.Chip().GetLinkLine1(), 1);
    if (c.model == sim::FakeLinkMachine::kGilt) {
      // After a failed transfer on this model the two status bits under mask 0x18 must both read
      // zero.
      EXPECT_EQ(m.Chip().InPort(0x09) & 0x18, 0);
    }
  }
}

TEST(LinkPortLimits, ACalculatorThatStopsMidByteFailsAtTheNextWait) {
  sim::FakeLinkMachine m(sim::FakeLinkMachine::kK5Plus);
  m.pace = 1000;  // answers, but ever more slowly
  ASSERT_TRUE(sim::SendLinkByte(m, 0x00));
  // The first byte got through at 1000 steps per action. At 700,000 the answer would come after
  // the wait of 600,000 tests has run out, so the second byte fails after 599,999 further steps.
  m.pace = 700'000;  // slower than any two-line wait allows for a 0
  const int64_t before = m.steps;
  EXPECT_FALSE(sim::SendLinkByte(m, 0x00));
  EXPECT_EQ(m.steps - before, 599'999);
}

TEST(LinkPortBits, TheLowBitGoesFirstAndAOneIsAnnouncedOnLineOne) {
  // A calculator side that only records which line the computer pulls.
  struct Recorder : sim::FakeLinkMachine {
    // Listening is off, and StepForLink is replaced, so the answers on the lines come from the
    // override below.
    Recorder() : sim::FakeLinkMachine(kK5Plus) { listening = false; }
    std::vector<int> pulled;
    void StepForLink() override {
      sim::GatearrayBase& g = Chip();
      const uint8_t port0 = g.InPort(0);
      // An answer still held is released before a new pull is looked at. Without this order one
      // bit could be recorded twice, and the sender would not see the line go free.
      if (port0 & 0x30) {
        g.OutPort(0, 0);  // let go of the answer
      } else if (g.IsLinkLine1Low()) {
        pulled.push_back(1);
        g.OutPort(0, 1);  // answer on line 0
      } else if (g.IsLinkLine0Low()) {
        pulled.push_back(0);
        g.OutPort(0, 2);  // answer on line 1
      }
    }
  } m;
  ASSERT_TRUE(sim::SendLinkByte(m, 0x0D));  // 0000 1101
  // 0x0D sent from the low end is 1, 0, 1, 1 and then four zeros, and each bit value equals the
  // number of the line pulled.
  EXPECT_EQ(m.pulled, (std::vector<int>{1, 0, 1, 1, 0, 0, 0, 0}));
}

TEST(LinkPortAssist, WithTheCableLinkOnAReceiveTakesOnlyAWaitingByte) {
  sim::FakeLinkMachine m(sim::FakeLinkMachine::kGilt);
  m.cableOn = true;
  uint8_t b = 0;
  EXPECT_FALSE(sim::CalculatorIsSending(m));
  EXPECT_FALSE(sim::TakeByteFromCalculator(m, b));
  // With the cable link on and no byte waiting, the receive fails at once instead of stepping the
  // machine up to its limit.
  EXPECT_EQ(m.steps, 0);
  m.Chip().OutPort(0x0D, 0x5C);
  EXPECT_TRUE(sim::CalculatorIsSending(m));
  ASSERT_TRUE(sim::TakeByteFromCalculator(m, b));
  EXPECT_EQ(b, 0x5C);
  EXPECT_EQ(m.steps, 0);
  // Taking the byte also clears its waiting state: the status port reads 0x20 alone, and the
  // calculator no longer counts as sending.
  EXPECT_EQ(m.Chip().InPort(0x09), 0x20);
  EXPECT_FALSE(sim::CalculatorIsSending(m));
}

TEST(LinkPortLines, ACalculatorSendsWhenItPullsEitherLine) {
  sim::FakeLinkMachine m(sim::FakeLinkMachine::kK3);
  EXPECT_FALSE(sim::CalculatorIsSending(m));
  m.Chip().OutPort(0, 1);
  EXPECT_TRUE(sim::CalculatorIsSending(m));
  m.Chip().OutPort(0, 2);
  EXPECT_TRUE(sim::CalculatorIsSending(m));
  m.Chip().OutPort(0, 0);
  EXPECT_FALSE(sim::CalculatorIsSending(m));
}

}  // namespace
