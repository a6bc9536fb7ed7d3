// The run protocol of a machine session over a fake machine whose
// "instructions" advance the PC by one: breakpoints are tested before each
// step, an invalid instruction stops with its address, the cable is polled
// every 201 steps of run time, Stop is a handshake, breakpoint edits are seen
// whole, and Go can never land between a run that ended and its stop record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/sync.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/session_fixture.h"

namespace {

using sim::MachineSession;
using sim::RunState;
using sim::StopRecord;

class FakeMachine : public sim::RunTarget {
 public:
  std::atomic<uint16_t> pc{0x4000};
  std::atomic<uint8_t> page{1};
  std::atomic<uint8_t> ram{0};
  std::atomic<uint32_t> steps{0};
  std::atomic<uint32_t> polls{0};
  std::atomic<bool> cable{false};
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  uint32_t fail_at = 0;  // step number that meets an invalid instruction
  uint32_t stop_at = 0;  // asks for a stop at this step (like a prompt answered Yes)
  // The step of this number waits inside for `release`, after `held`.
  uint32_t hold_at = 0;
  platform::AutoResetEvent held, release;
  MachineSession* session = nullptr;

  int32_t Step() override {
    if (inside++ != 0) ++overlaps;
    const uint32_t n = ++steps;
    if (hold_at && n == hold_at) {
      held.Set();
      release.Wait();
    }
    int32_t result = 1;
    if (fail_at && n == fail_at)
      result = 0;
    else
      pc = static_cast<uint16_t>(pc + 1);
    if (n == stop_at) session->Stop(0);
    --inside;
    return result;
  }
  uint16_t GetPC() override { return pc; }
  uint8_t GetPage(uint16_t, uint8_t& r) override {
    r = ram;
    return page;
  }
  uint16_t GetInstructionAddress() override { return static_cast<uint16_t>(pc - 1); }
  bool IsCableLinkOn() override { return cable; }
  void PollCable() override { ++polls; }
};

using RecordingHost = simtest::RecordingSessionHost;

class RunProtocol : public ::testing::Test {
 protected:
  void SetUp() override { machine.session = &session; }
  void RunToStop() {
    ASSERT_TRUE(session.Go());
    ASSERT_TRUE(host.stopped.Wait(10000));
  }
  RecordingHost host;
  FakeMachine machine;
  MachineSession session{machine, host};
};

TEST_F(RunProtocol, BreakpointAtThePcStopsBeforeAnyStep) {
  session.Breakpoints().Publish({{1, 0x4000, 0}});
  RunToStop();
  EXPECT_EQ(machine.steps, 0u);
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(session.LastStop().reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(session.State(), RunState::kIdle);
}

TEST_F(RunProtocol, BreakpointOnAnotherPageOrStoreDoesNotStop) {
  session.Breakpoints().Publish({{2, 0x4000, 0}, {1, 0x4000, 1}, {1, 0x4005, 0}});
  RunToStop();
  EXPECT_EQ(machine.steps, 5u);  // stopped by the third record at 0x4005
  EXPECT_EQ(machine.pc, 0x4005);
  EXPECT_EQ(session.LastStop().pc, 0x4005);
}

TEST_F(RunProtocol, InvalidInstructionShowsTheAddressAndStops) {
  machine.pc = 0x4124;
  machine.fail_at = 1;  // the instruction that began at 0x4123
  RunToStop();
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0], "Invalid Z80 instruction at address : 0x4123");
  const StopRecord r = session.LastStop();
  EXPECT_EQ(r.reason, sim::StopReason::kInvalidInstruction);
  EXPECT_EQ(r.message, host.Messages()[0]);
  EXPECT_EQ(session.State(), RunState::kIdle);
}

TEST_F(RunProtocol, CableIsPolledEvery201StepsOfRunTime) {
  machine.cable = true;
  machine.stop_at = 450;
  RunToStop();
  EXPECT_EQ(machine.polls, 2u);  // after steps 201 and 402
  EXPECT_EQ(session.LastStop().reason, sim::StopReason::kUserStop);
  machine.stop_at = 450 + 153;
  RunToStop();
  EXPECT_EQ(machine.polls, 3u);  // the count carried over: 48 + 153 = 201
}

TEST_F(RunProtocol, StopFromAnotherThreadIsAHandshake) {
  ASSERT_TRUE(session.Go());
  while (machine.steps < 1000) std::this_thread::yield();
  bool stopped = false;
  std::thread other([&] { stopped = session.Stop(); });
  other.join();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(machine.inside, 0);
  const uint32_t after = machine.steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(machine.steps, after);
  EXPECT_EQ(session.State(), RunState::kIdle);
  EXPECT_EQ(session.LastStop().reason, sim::StopReason::kUserStop);
  ASSERT_TRUE(host.stopped.Wait(5000));
}

TEST_F(RunProtocol, BreakpointsEditedWhileRunningAreSeenWhole) {
  ASSERT_TRUE(session.Go());
  for (int i = 0; i < 200; ++i) {
    std::vector<sim::ActiveBreakpoint> list;
    for (int k = 0; k < 8; ++k) list.push_back({9, static_cast<uint16_t>(i * 8 + k), 0});
    session.Breakpoints().Publish(std::move(list));
  }
  uint16_t target = 0;
  ASSERT_TRUE(session.RunJob([&] { target = static_cast<uint16_t>(machine.pc + 50000); }));
  session.Breakpoints().Publish({{1, target, 0}});
  ASSERT_TRUE(host.stopped.Wait(10000));
  EXPECT_EQ(machine.pc, target);
}

TEST_F(RunProtocol, StepRunsOneInstructionOnlyWhileStopped) {
  StopRecord r;
  ASSERT_TRUE(session.Step(&r));
  EXPECT_EQ(machine.steps, 1u);
  EXPECT_EQ(r.reason, sim::StopReason::kStepDone);
  EXPECT_EQ(r.pc, 0x4001);
  ASSERT_TRUE(session.Go());
  EXPECT_FALSE(session.Step()) << "Step is for a machine that stands still";
  ASSERT_TRUE(session.Stop());
  EXPECT_EQ(machine.overlaps, 0);
}

TEST_F(RunProtocol, GoOffABreakpointStepsOnceFirst) {
  session.Breakpoints().Publish({{1, 0x4000, 0}, {1, 0x4003, 0}});
  MachineSession::GoOptions go;
  go.stepOffBreakpoint = true;
  ASSERT_TRUE(session.Go(go));
  ASSERT_TRUE(host.stopped.Wait(10000));
  EXPECT_EQ(machine.pc, 0x4003);
  EXPECT_EQ(machine.steps, 3u);
}

// An invalid instruction under the breakpoint Go starts from ends the run
// there with one message, not one for the step off and one for the run.
TEST_F(RunProtocol, InvalidInstructionUnderTheStartingBreakpointShowsOneMessage) {
  session.Breakpoints().Publish({{1, 0x4000, 0}});
  machine.fail_at = 1;
  MachineSession::GoOptions go;
  go.stepOffBreakpoint = true;
  ASSERT_TRUE(session.Go(go));
  ASSERT_TRUE(host.stopped.Wait(10000));
  EXPECT_EQ(machine.steps, 1u);
  EXPECT_EQ(session.LastStop().reason, sim::StopReason::kInvalidInstruction);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0], "Invalid Z80 instruction at address : 0x3FFF");
}

TEST_F(RunProtocol, JobsRunBetweenStepsAndRefuseAfterClose) {
  ASSERT_TRUE(session.Go());
  int ran = 0;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(session.RunJob([&] { ++ran; machine.Step(); }));
  EXPECT_EQ(ran, 50);
  EXPECT_EQ(session.State(), RunState::kRunning);
  session.Close();
  EXPECT_EQ(session.State(), RunState::kClosed);
  EXPECT_FALSE(session.RunJob([&] { ++ran; }));
  EXPECT_FALSE(session.Go());
  EXPECT_EQ(ran, 50);
  EXPECT_EQ(machine.overlaps, 0);
}

TEST_F(RunProtocol, AStreamOfJobsCannotHoldOffAStopOrAGo) {
  std::atomic<bool> done{false};
  auto stream = [&] {
    while (!done) session.RunJob([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  };
  std::thread a(stream), b(stream);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(session.Go());
    const uint32_t before = machine.steps;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (machine.steps == before && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_NE(machine.steps, before) << "the run never got a step in between the jobs";
    EXPECT_TRUE(session.Stop(2000)) << "the stop waited behind the jobs";
    EXPECT_EQ(session.State(), RunState::kIdle);
  }
  done = true;
  a.join();
  b.join();
  EXPECT_EQ(machine.overlaps, 0);
}

// The run ends by itself (a breakpoint) and, before its stop record is out,
// a Go arrives from another thread. The Go waits for the record and starts a
// new run; at no time do two threads step, and the state always tells the
// truth about the run thread.
TEST_F(RunProtocol, GoBetweenASelfStopAndItsRecordStartsAFreshRun) {
  platform::AutoResetEvent atWindow, release;
  std::atomic<int> hits{0};
  session.SetTestHook([&](sim::SessionHookPoint) {
    if (hits++ == 0) {
      atWindow.Set();
      release.Wait();
    }
  });
  session.Breakpoints().Publish({{1, 0x4010, 0}});
  ASSERT_TRUE(session.Go());
  ASSERT_TRUE(atWindow.Wait(10000));
  EXPECT_EQ(session.State(), RunState::kStopping);
  session.Breakpoints().Publish({});
  std::atomic<bool> went{false};
  std::thread ui([&] { went = session.Go(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(went) << "Go did not wait for the stop record";
  EXPECT_EQ(machine.steps, 0x10u) << "the run thread stepped inside the window";
  release.Set();
  ui.join();
  EXPECT_TRUE(went);
  ASSERT_TRUE(host.stopped.Wait(5000));
  EXPECT_EQ(host.Records().front().reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(session.State(), RunState::kRunning) << "the second Go was lost";
  while (machine.steps < 0x1000) std::this_thread::yield();
  ASSERT_TRUE(session.Stop());
  EXPECT_EQ(session.State(), RunState::kIdle);
  const uint32_t after = machine.steps;
  ASSERT_TRUE(session.Step());
  EXPECT_EQ(machine.steps, after + 1);
  EXPECT_EQ(machine.overlaps, 0);
}

// A run suspended (to write the state at the end of the simulation) posts no
// stop notice; resumed, it goes on with its temporary breakpoint and stops
// there, told as any stop. A step since, or nothing to resume, resumes nothing.
TEST_F(RunProtocol, ASuspendedRunIsNotToldAndGoesOnAsItWas) {
  // The run is held inside its tenth step until the Suspend has asked, so it
  // cannot reach its breakpoint first however the threads are scheduled.
  machine.hold_at = 10;
  MachineSession::GoOptions options;
  options.temporary = sim::ActiveBreakpoint{1, 0x4200, 0};
  ASSERT_TRUE(session.Go(options));
  ASSERT_TRUE(machine.held.Wait(10000));
  bool suspended = false;
  std::thread suspender([&] { EXPECT_TRUE(session.Suspend(&suspended, 10000)); });
  while (session.State() != RunState::kStopping) std::this_thread::yield();
  machine.release.Set();
  suspender.join();
  EXPECT_TRUE(suspended);
  EXPECT_EQ(session.State(), RunState::kIdle);
  EXPECT_EQ(session.LastStop().reason, sim::StopReason::kUserStop);
  EXPECT_EQ(machine.steps, 10u) << "the run stopped after the step it was in";
  EXPECT_FALSE(host.stopped.Wait(50)) << "a suspended run was told";
  EXPECT_EQ(host.stops, 0);

  ASSERT_TRUE(session.Resume());
  ASSERT_TRUE(host.stopped.Wait(10000));
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(session.LastStop().reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(machine.pc, 0x4200);
  EXPECT_FALSE(session.Resume()) << "resumed once only";

  // Suspending a machine that stands still suspends nothing; a Step after a
  // suspend leaves nothing to resume.
  ASSERT_TRUE(session.Suspend(&suspended));
  EXPECT_FALSE(suspended);
  ASSERT_TRUE(session.Go());
  while (machine.steps < 0x300) std::this_thread::yield();
  ASSERT_TRUE(session.Suspend(&suspended));
  EXPECT_TRUE(suspended);
  ASSERT_TRUE(session.Step());
  EXPECT_FALSE(session.Resume());
  EXPECT_EQ(session.State(), RunState::kIdle);
  EXPECT_EQ(machine.overlaps, 0);
}

// A Stop while a Suspend waits makes it an ordinary stop, told as always.
TEST_F(RunProtocol, AStopDuringASuspendIsTold) {
  platform::AutoResetEvent inJob, release;
  ASSERT_TRUE(session.Go());
  while (machine.steps < 10) std::this_thread::yield();
  // A job holds the run thread, so the Suspend below times out.
  std::thread holder([&] {
    session.RunJob([&] {
      inJob.Set();
      release.Wait();
    });
  });
  ASSERT_TRUE(inJob.Wait(10000));
  bool suspended = true;
  EXPECT_FALSE(session.Suspend(&suspended, 10));
  EXPECT_FALSE(suspended);
  // The Stop has asked (and given up waiting) before the run can end.
  EXPECT_FALSE(session.Stop(10));
  release.Set();
  holder.join();
  ASSERT_TRUE(host.stopped.Wait(5000));
  EXPECT_EQ(host.stops, 1);
  EXPECT_FALSE(session.Resume());
}

TEST(RunProtocolLife, ClosingARunningSessionJoinsItsThread) {
  RecordingHost host;
  FakeMachine machine;
  {
    MachineSession session(machine, host);
    machine.session = &session;
    ASSERT_TRUE(session.Go());
    while (machine.steps < 100) std::this_thread::yield();
  }
  const uint32_t after = machine.steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(machine.steps, after);
  MachineSession idle(machine, host);  // closes without a run
}

TEST(RunProtocolTable, StepOverReturnAddresses) {
  struct Case {
    uint8_t opcode;
    uint16_t pc;
    std::optional<uint16_t> back;
  };
  const Case cases[] = {
      {0xCD, 0x9D95, 0x9D98}, {0xC4, 0x4100, 0x4103}, {0xFC, 0x4100, 0x4103},
      {0xEF, 0x4100, 0x4103},  // RST 28h: the call number follows
      {0xD7, 0x4100, 0x4101},  {0xFF, 0x4100, 0x4101}, {0xC7, 0x4100, 0x4101},
      {0xCD, 0xFFFE, 0x0001},  // 16-bit wrap
      {0x00, 0x4100, std::nullopt}, {0xC9, 0x4100, std::nullopt}, {0xC3, 0x4100, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MachineSession::CallReturnAddress(c.opcode, c.pc), c.back) << std::hex << int(c.opcode);
}

}  // namespace
