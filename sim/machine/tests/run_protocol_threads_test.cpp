#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "sim/machine/run_thread.h"

namespace {

// A machine whose "instructions" advance the PC by one.
class FakeMachine : public RunTarget {
 public:
  std::atomic<uint16_t> pc{0x4000};
  std::atomic<uint8_t> page{1};
  std::atomic<uint8_t> ram{0};
  std::atomic<uint32_t> steps{0};
  std::atomic<uint32_t> polls{0};
  std::atomic<bool> cable{false};
  std::atomic<bool> in_step{false};
  uint32_t fail_at = 0;     // step number that meets an invalid instruction
  uint32_t stop_at = 0;  // clears the running flag at this step (like a prompt answered Yes)
  Z80thread* thread = nullptr;

  int32_t Step() override {
    in_step = true;
    const uint32_t n = ++steps;
    int32_t result = 1;
    if (fail_at && n == fail_at) {
      result = 0;
    } else {
      pc = static_cast<uint16_t>(pc + 1);
    }
    if (n == stop_at) thread->m_bRunning = 0;
    in_step = false;
    return result;
  }
  uint16_t GetPC() override { return pc; }
  uint8_t GetPage(uint16_t, uint8_t& r) override {
    r = ram;
    return page;
  }
  uint16_t GetInstructionAddress() override { return pc; }
  bool IsCableLinkOn() override { return cable; }
  void PollCable() override { ++polls; }
};

class RecordingHost : public RunHost {
 public:
  void ShowRunMessage(const std::string& text) override {
    std::lock_guard lock(m);
    messages.push_back(text);
  }
  void PostStopped() override {
    ++stops;
    stopped.Set();
  }
  std::vector<std::string> Messages() {
    std::lock_guard lock(m);
    return messages;
  }
  std::mutex m;
  std::vector<std::string> messages;
  std::atomic<int> stops{0};
  platform::AutoResetEvent stopped;
};

class RunThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.thread = &thread;
    thread.SetTarget(&machine, &breakpoints);
    thread.Start();
  }
  // Go and wait for the stop notice.
  void RunToStop() {
    thread.Go();
    ASSERT_TRUE(host.stopped.Wait(10000));
  }
  RecordingHost host;
  FakeMachine machine;
  BreakpointList breakpoints;
  Z80thread thread{host};
};

TEST_F(RunThreadTest, BreakpointAtThePcStopsBeforeAnyStep) {
  breakpoints.Publish({{1, 0x4000, 0}});
  RunToStop();
  EXPECT_EQ(machine.steps, 0u);
  EXPECT_EQ(host.stops, 1);
}

TEST_F(RunThreadTest, BreakpointOnAnotherPageOrStoreDoesNotStop) {
  breakpoints.Publish({{2, 0x4000, 0}, {1, 0x4000, 1}, {1, 0x4005, 0}});
  RunToStop();
  EXPECT_EQ(machine.steps, 5u);  // stopped by the third record at 0x4005
  EXPECT_EQ(machine.pc, 0x4005);
}

TEST_F(RunThreadTest, InvalidInstructionShowsTheAddressAndStops) {
  machine.pc = 0x4120;
  machine.fail_at = 4;  // the instruction at 0x4123
  RunToStop();
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0], "Invalid Z80 instruction at address : 0x4123");
  EXPECT_EQ(thread.m_bRunning, 0);
}

TEST_F(RunThreadTest, CableIsPolledEvery201StepsOfRunTime) {
  machine.cable = true;
  machine.stop_at = 450;
  RunToStop();
  EXPECT_EQ(machine.polls, 2u);  // after steps 201 and 402
  EXPECT_EQ(thread.StepCount(), 48u);
  machine.stop_at = 450 + 153;
  RunToStop();
  EXPECT_EQ(machine.polls, 3u);  // the count carried over
  EXPECT_EQ(thread.StepCount(), 0u);
}

TEST_F(RunThreadTest, EventWithTheFlagClearPostsOneStop) {
  thread.m_bRunning = 0;
  thread.Stop();
  // A bare wake-up: the thread posts a stop and waits again.
  breakpoints.Publish({{1, 0x4000, 0}});
  RunToStop();
  EXPECT_EQ(machine.steps, 0u);
}

TEST_F(RunThreadTest, StopFromAnotherThreadIsAHandshake) {
  thread.Go();
  while (machine.steps < 1000) std::this_thread::yield();
  ASSERT_TRUE(thread.Stop());
  // The run thread has left Step and waits: no step runs any more.
  EXPECT_FALSE(machine.in_step);
  const uint32_t after = machine.steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(machine.steps, after);
  EXPECT_TRUE(thread.IsWaiting());
}

TEST_F(RunThreadTest, BreakpointsEditedWhileRunningAreSeenWhole) {
  thread.Go();
  // The user-interface thread edits the list while the machine runs; the run
  // thread must never see half a list (checked by the thread sanitizer).
  for (int i = 0; i < 200; ++i) {
    std::vector<ActiveBreakpoint> list;
    for (int k = 0; k < 8; ++k) list.push_back({9, static_cast<uint16_t>(i * 8 + k), 0});
    breakpoints.Publish(std::move(list));
  }
  const uint16_t target = static_cast<uint16_t>(machine.pc + 50000);
  breakpoints.Publish({{1, target, 0}});
  ASSERT_TRUE(host.stopped.Wait(10000));
  EXPECT_EQ(machine.pc, target);
}

TEST(RunThread, QuitJoinsAWaitingOrRunningThread) {
  RecordingHost host;
  FakeMachine machine;
  BreakpointList breakpoints;
  {
    Z80thread thread(host);
    machine.thread = &thread;
    thread.SetTarget(&machine, &breakpoints);
    thread.Start();
    thread.Go();
    while (machine.steps < 100) std::this_thread::yield();
    thread.Quit();
    EXPECT_TRUE(thread.IsWaiting());
  }
  Z80thread idle(host);
  idle.Start();
  idle.Quit();  // and the destructor joins nothing twice
}

}  // namespace
