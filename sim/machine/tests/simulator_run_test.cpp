// Simulator::Run against repeated Steps on each model running our firmware:
// the whole saved machine (CPU, gate array with its timers, stores, LCD) comes
// out the same, and Run stops on a breakpoint where stepping would.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "sim/machine/run_loop.h"
#include "sim/testing/recording_sim_host.h"
#include "sim/testing/simulator_fixture.h"

namespace {

class MachineRunLoop : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    for (auto* sim : {&stepped_, &run_}) {
      *sim = simtest::MachineWithFirmware(GetParam());
      ASSERT_TRUE(*sim);
      (*sim)->m_cpu.m_bHaltFast = 1;
    }
  }

  platform::FakeClock clock_;
  platform::ScopedClock scoped_{clock_};
  sim::RecordingSimHost host_;
  sim::ScopedSimHost scopedHost_{host_};
  std::unique_ptr<Simulator> stepped_, run_;
};

TEST_P(MachineRunLoop, RunsAsRepeatedStepsThroughBootAndIdle) {
  constexpr int64_t kTStates = 3'000'000;
  uint64_t steps = 0;
  for (int64_t t = 0; t < kTStates; ++steps) {
    ASSERT_NE(stepped_->Step(), 0) << stepped_->m_cpu.InvalidInstructionMessage();
    t += stepped_->m_cpu.GetInstrTStates();
  }
  // Slices of odd sizes, as a run loop polling something would make.
  uint64_t instructions = 0;
  for (int64_t left = kTStates; left > 0;) {
    const auto r = run_->Run({.tstates = static_cast<int32_t>(std::min<int64_t>(left, 123457))});
    ASSERT_EQ(r.stop, Cz80::RunStop::kBudget);
    instructions += r.instructions;
    left -= r.tstates;
  }
  EXPECT_EQ(instructions, steps);
  EXPECT_EQ(run_->m_cpu.m_PC, stepped_->m_cpu.m_PC);
  EXPECT_EQ(run_->m_cpu.m_totalTStates, stepped_->m_cpu.m_totalTStates);
  EXPECT_EQ(run_->m_refreshTimer.GetCounter(), stepped_->m_refreshTimer.GetCounter());
  EXPECT_TRUE(run_->SaveState() == stepped_->SaveState());
}

TEST_P(MachineRunLoop, StopsOnABreakpointWhereSteppingWould) {
  const simtest::Firmware fw = simtest::FirmwareFor(GetParam());
  const auto idle = static_cast<uint16_t>(fw["idle_halt"]);
  ASSERT_TRUE(simtest::RunToIdle(*stepped_, fw));

  BreakpointList list;
  list.Publish({{0, idle, 0}, {0, static_cast<uint16_t>(idle + 1), 1}});  // the second is in RAM: never
  BreakpointCheck breakpoints(&list);
  breakpoints.Prepare(*run_);
  std::atomic<uint32_t> interrupt{0};
  const auto r = run_->Run({.tstates = 50'000'000, .interrupt = &interrupt, .breakpoints = &breakpoints});
  EXPECT_EQ(r.stop, Cz80::RunStop::kBreakpoint);
  EXPECT_EQ(run_->m_cpu.m_PC, idle);
  // RunToIdle stops once the HALT has run; Run stops before it.
  ASSERT_EQ(run_->Step(), 1);
  EXPECT_TRUE(run_->SaveState() == stepped_->SaveState());
}

INSTANTIATE_TEST_SUITE_P(Models, MachineRunLoop, testing::Values("QWK5Plus", "QWK5pg", "QWK3"));

}  // namespace
