#include <gtest/gtest.h>

#include <vector>

#include "sim/hardware/gatearray1.h"
#include "sim/hardware/link_assist.h"

namespace {

// Stands in for the calculator's operating system: after a set number of
// steps it reads port 0x0A or sends a byte through port 0x0D.
struct FakeCalculator {
  sim::Gatearray1 chip;
  int64_t steps = 0;
  int64_t readAt = -1;  // step at which the OS reads port 0x0A
  int64_t sendAt = -1;  // step at which the OS sends `toSend`
  uint8_t toSend = 0;
  std::vector<uint8_t> received;

  sim::LinkStep Stepper() {
    return [this] {
      ++steps;
      if (steps == readAt) received.push_back(chip.InPort(0x0A));
      if (steps == sendAt) chip.OutPort(0x0D, toSend);
    };
  }
};

TEST(LinkAssist, SendWaitsUntilTheCalculatorReadsTheByte) {
  FakeCalculator calc;
  calc.readAt = 25;
  ASSERT_TRUE(sim::LinkAssistSend(calc.chip, calc.Stepper(), 0x5A));
  EXPECT_EQ(calc.steps, 25);
  EXPECT_EQ(calc.received, std::vector<uint8_t>{0x5A});
  EXPECT_EQ(calc.chip.InPort(0x09), 0x20);  // status bits cleared again
  EXPECT_EQ(calc.chip.GetLinkLine0(), 1);   // line released by the read
  EXPECT_EQ(calc.chip.GetInterruptStatus() & 0x10, 0x10);  // the OS was told
}

TEST(LinkAssist, SendFailsAfterItsStepLimitAndWithdrawsTheByte) {
  FakeCalculator calc;  // never reads
  EXPECT_FALSE(sim::LinkAssistSend(calc.chip, calc.Stepper(), 0x11, 1000));
  EXPECT_EQ(calc.steps, 1000);
  EXPECT_EQ(calc.chip.InPort(0x09), 0x20);
  EXPECT_EQ(calc.chip.GetLinkLine0(), 1);
  // A retry delivers the byte once.
  calc.steps = 0;
  calc.readAt = 10;
  EXPECT_TRUE(sim::LinkAssistSend(calc.chip, calc.Stepper(), 0x11, 1000));
  EXPECT_EQ(calc.received, std::vector<uint8_t>{0x11});
}

TEST(LinkAssist, SendWaitsForAByteStillPendingWithinTheSameLimit) {
  FakeCalculator calc;
  calc.chip.SetInputValue(0x09, 0x20 | 0x18);  // a byte put in by someone else
  calc.chip.SetInputValue(0x0A, 0x99);
  calc.readAt = 400;
  EXPECT_FALSE(sim::LinkAssistSend(calc.chip, calc.Stepper(), 0x22, 500));
  EXPECT_EQ(calc.steps, 500);
  EXPECT_EQ(calc.received, std::vector<uint8_t>{0x99});
  calc.chip.SetInputValue(0x09, 0x20 | 0x18);
  calc.chip.SetInputValue(0x0A, 0x99);
  calc.steps = 0;
  EXPECT_FALSE(sim::LinkAssistSend(calc.chip, calc.Stepper(), 0x22, 300));
  EXPECT_EQ(calc.steps, 300);  // never taken: the new byte was not put in
  EXPECT_EQ(calc.chip.InPort(0x0A), 0x99);
}

TEST(LinkAssist, ReceiveTakesTheByteAndMarksItTaken) {
  FakeCalculator calc;
  calc.sendAt = 7;
  calc.toSend = 0xE1;
  uint8_t byte = 0;
  ASSERT_TRUE(sim::LinkAssistReceive(calc.chip, calc.Stepper(), byte));
  EXPECT_EQ(byte, 0xE1);
  EXPECT_EQ(calc.steps, 7);
  EXPECT_EQ(calc.chip.InPort(0x09), 0x20);  // (0x80 & 0x5F) | 0x20
  EXPECT_FALSE(sim::LinkAssistHasByte(calc.chip));
}

TEST(LinkAssist, ReceiveGivesUpAfterItsSteps) {
  FakeCalculator calc;
  uint8_t byte = 0x77;
  EXPECT_FALSE(sim::LinkAssistReceive(calc.chip, calc.Stepper(), byte));
  EXPECT_EQ(calc.steps, sim::kLinkAssistReceiveSteps);
  EXPECT_EQ(byte, 0x77);
}

TEST(LinkAssist, TakeDoesNotWait) {
  sim::Gatearray1 chip;
  EXPECT_FALSE(sim::LinkAssistHasByte(chip));
  chip.OutPort(0x0D, 0x42);
  chip.SetInputValue(0x09, static_cast<uint8_t>(chip.InPort(0x09) | 0x5F));
  ASSERT_TRUE(sim::LinkAssistHasByte(chip));
  EXPECT_EQ(sim::LinkAssistTake(chip), 0x42);
  EXPECT_EQ(chip.InPort(0x09), 0x7F);  // bits 5 set, 7 cleared, the rest kept
}

}  // namespace
