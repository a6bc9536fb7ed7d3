// The Gilt Edition chip under the real CPU: a small program sets execution
// limits and jumps into a protected page; the fetch there runs as a NOP and
// the machine resets. Built once the CPU is part of the tree.
#if __has_include("sim/cpu/cz80.h")
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/clock.h"
#include "sim/cpu/cz80.h"
#include "sim/testing/gilt_fixture.h"
#include "testsupport/fake_clock.h"

namespace {

class GiltCpuTest : public testing::Test {
 public:
  GiltCpuTest() { cpu.m_pHardware = &m.chip; }

  void Flash(uint32_t offset, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) m.flash.WriteRaw(offset++, b);
  }
  // Steps until PC reaches `pc` or `limit` steps ran; returns the steps.
  int RunTo(uint16_t pc, int limit = 100) {
    int n = 0;
    while (cpu.m_PC != pc && n < limit) {
      EXPECT_EQ(cpu.Step(), 1) << cpu.InvalidInstructionMessage();
      ++n;
    }
    return n;
  }

  platform::FakeClock clock;
  platform::ScopedClock scopedClock{clock};
  sim::GiltMachine m;
  sim::Cz80 cpu;
};

// Boot-page program: unlock, limit flash pages 0x10-0x20, write a RAM marker,
// put flash page `page` in bank A and jump there.
void LoadProgram(GiltCpuTest& t, uint8_t page) {
  t.Flash(0x0000, {
      0x3E, 0x01, 0xD3, 0x14,  // LD A,1 / OUT (14h),A   unlock
      0x3E, 0x10, 0xD3, 0x22,  // LD A,10h / OUT (22h),A  lowest limited page
      0x3E, 0x20, 0xD3, 0x23,  // LD A,20h / OUT (23h),A  highest
      0x3E, 0x5A, 0x32, 0x00, 0xC0,  // LD A,5Ah / LD (C000h),A  RAM marker
      0x3E, page, 0xD3, 0x06,  // LD A,page / OUT (06h),A
      0xC3, 0x00, 0x40,        // JP 4000h
  });
  // Every candidate page starts with INC A / INC A / HALT.
  for (uint8_t p : {uint8_t{0x0F}, uint8_t{0x15}})
    t.Flash(p * 0x4000u, {0x3C, 0x3C, 0x76});
}

TEST_F(GiltCpuTest, FetchFromALimitedPageResetsTheMachine) {
  LoadProgram(*this, 0x15);
  cpu.Reset();
  ASSERT_EQ(RunTo(0x4000), 11);
  ASSERT_EQ(m.ram.Peek(0), 0x5A);
  ASSERT_EQ(m.chip.GetOutputLatch(0x22), 0x10);

  // The fetch at 0x4000 yields a NOP and the reset follows in the same step.
  EXPECT_EQ(cpu.Step(), 1);
  EXPECT_EQ(cpu.m_PC, 0);
  EXPECT_EQ(cpu.m_reg[sim::Cz80::A], 0);  // INC A never ran
  EXPECT_EQ(cpu.m_totalTStates, 0u);
  EXPECT_EQ(m.chip.IsResetRequested(), 0);
  EXPECT_EQ(m.chip.GetOutputLatch(0x22), 0);  // limits cleared
  EXPECT_EQ(m.chip.GetOutputLatch(0x14), 0);  // locked again
  EXPECT_EQ(m.chip.InPort(0x06), 0);
  EXPECT_EQ(m.ram.Peek(0), 0xFF);              // RAM erased
  EXPECT_EQ(m.flash.Peek(0x15 * 0x4000), 0x3C);  // flash kept

  // The machine boots again from page 0 and trips the limit once more.
  EXPECT_EQ(RunTo(0x4000), 11);
  EXPECT_EQ(m.ram.Peek(0), 0x5A);
}

TEST_F(GiltCpuTest, PageOutsideTheLimitsRuns) {
  LoadProgram(*this, 0x0F);
  cpu.Reset();
  ASSERT_EQ(RunTo(0x4000), 11);
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x4002);
  EXPECT_EQ(cpu.m_reg[sim::Cz80::A], 0x11);
  EXPECT_EQ(m.chip.IsResetRequested(), 0);
}

}  // namespace
#endif
