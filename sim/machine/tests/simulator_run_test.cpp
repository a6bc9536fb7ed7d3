// Simulator::Run against repeated Steps on each model running our firmware:
// the whole saved machine (CPU, gate array with its timers, stores, LCD) comes
// out the same, and Run stops on a breakpoint where stepping would.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "sim/machine/run_loop.h"
#include "sim/testing/recording_sim_host.h"
#include "sim/testing/simulator_fixture.h"
#include "testsupport/fake_clock.h"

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
  std::unique_ptr<sim::Simulator> stepped_, run_;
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
    ASSERT_EQ(r.stop, sim::Cz80::RunStop::kBudget);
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

  sim::BreakpointList list;
  list.Publish({{0, idle, 0}, {0, static_cast<uint16_t>(idle + 1), 1}});  // the second is in RAM: never
  sim::BreakpointCheck breakpoints(&list);
  breakpoints.Prepare(*run_);
  std::atomic<uint32_t> interrupt{0};
  const auto r = run_->Run({.tstates = 50'000'000, .interrupt = &interrupt, .breakpoints = &breakpoints});
  EXPECT_EQ(r.stop, sim::Cz80::RunStop::kBreakpoint);
  EXPECT_EQ(run_->m_cpu.m_PC, idle);
  // RunToIdle stops once the HALT has run; Run stops before it.
  ASSERT_EQ(run_->Step(), 1);
  EXPECT_TRUE(run_->SaveState() == stepped_->SaveState());
}

// The session's run loop over a Simulator: run in CPU slices it polls the
// cable after the same steps, holds off quota'd interrupt bits for the same
// steps and stops where stepping stops.
class CountingTarget final : public sim::RunTarget {
 public:
  CountingTarget(sim::Simulator& sim, bool many) : sim_(sim), many_(many) {}
  int32_t Step() override { return sim_.Step(); }
  uint16_t GetPC() override { return sim_.GetPC(); }
  uint8_t GetPage(uint16_t address, uint8_t& ram) override { return sim_.GetPage(address, ram); }
  uint16_t GetInstructionAddress() override { return sim_.GetInstructionAddress(); }
  bool IsCableLinkOn() override { return true; }
  void PollCable() override { polls.push_back(sim_.m_cpu.m_totalTStates); }
  bool CanRunMany() const override { return many_; }
  sim::Cz80::RunResult RunMany(const sim::Cz80::RunLimits& limits) override { return sim_.Run(limits); }
  std::vector<uint32_t> polls;  // the T-state total at each poll

 private:
  sim::Simulator& sim_;
  bool many_;
};

TEST_P(MachineRunLoop, TheSessionLoopPollsAndHoldsOffAsWhenStepping) {
  const simtest::Firmware fw = simtest::FirmwareFor(GetParam());
  CountingTarget stepping(*stepped_, false), running(*run_, true);
  sim::BreakpointList list;
  sim::BreakpointCheck checkA(&list), checkB(&list);
  const sim::ActiveBreakpoint idle{0, static_cast<uint16_t>(fw["idle_halt"]), 0};
  checkA.SetTemporary(idle);
  checkB.SetTemporary(idle);
  uint32_t countA = 0, countB = 0;
  const std::atomic<uint32_t> none{0};
  ASSERT_EQ(sim::RunUntilStop(stepping, checkA, none, countA), sim::RunEnd::kBreakpoint);
  ASSERT_EQ(sim::RunUntilStop(running, checkB, none, countB), sim::RunEnd::kBreakpoint);
  EXPECT_EQ(countA, countB);
  EXPECT_GT(stepping.polls.size(), 10u);
  EXPECT_EQ(stepping.polls, running.polls);
  EXPECT_TRUE(stepped_->SaveState() == run_->SaveState());

  // A job bit held off for 1000 steps, then the loop gives way.
  const std::atomic<uint32_t> job{4};
  checkA.SetTemporary(std::nullopt);
  checkB.SetTemporary(std::nullopt);
  EXPECT_EQ(sim::RunUntilStop(stepping, checkA, job, countA, {~4u, 1000}), sim::RunEnd::kInterrupted);
  EXPECT_EQ(sim::RunUntilStop(running, checkB, job, countB, {~4u, 1000}), sim::RunEnd::kInterrupted);
  EXPECT_EQ(countA, countB);
  EXPECT_EQ(stepping.polls, running.polls);
  EXPECT_TRUE(stepped_->SaveState() == run_->SaveState());
}

INSTANTIATE_TEST_SUITE_P(Models, MachineRunLoop, testing::Values("QWK5Plus", "QWK5pg", "QWK3"));

}  // namespace
