// One stepper per machine: Go, Stop, Step, link transfers and key presses
// from several threads must never put two threads inside one machine step.
// A trace recorder brackets every CPU step and counts overlaps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sync.h"
#include "sim/link/sim_link.h"
#include "sim/testing/simulator_fixture.h"

namespace {

using namespace std::chrono_literals;

// Brackets each CPU step: Record before it, Advance after it.
class StepGuard final : public ITraceRecorder {
 public:
  bool IsEnabled() override { return true; }
  bool InRange(int32_t, uint16_t) override { return true; }
  void Record(uint16_t, const uint8_t*) override {
    if (inside_.fetch_add(1, std::memory_order_acq_rel) != 0) overlaps.fetch_add(1);
    steps.fetch_add(1, std::memory_order_relaxed);
  }
  void Advance() override { inside_.fetch_sub(1, std::memory_order_acq_rel); }
  std::atomic<uint32_t> overlaps{0};
  std::atomic<uint64_t> steps{0};

 private:
  std::atomic<int> inside_{0};
};

class Host final : public RunHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped() override { stopped.Set(); }
  platform::AutoResetEvent stopped;
};

class OneStepper : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_ = simtest::FirmwareFor("QWK5Plus");
    sim_ = simtest::MachineWithFirmware("QWK5Plus");
    ASSERT_TRUE(sim_);
    sim_->m_cpu.m_bHaltFast = 1;
    ASSERT_TRUE(simtest::RunToIdle(*sim_, fw_));
    sim_->m_pTrace = &guard_;
    sim::SetCurrentLinkMachine(sim_.get());
    thread_ = std::make_unique<Z80thread>(host_);
    thread_->SetTarget(sim_.get(), &breakpoints_);
    sim_->AttachRunThread(thread_.get());
    thread_->Start();
  }
  void TearDown() override {
    thread_->Stop();
    thread_->Quit();
    sim::SetCurrentLinkMachine(nullptr);
  }
  Host host_;
  StepGuard guard_;
  simtest::Firmware fw_;
  std::unique_ptr<Simulator> sim_;
  BreakpointList breakpoints_;
  std::unique_ptr<Z80thread> thread_;
};

TEST_F(OneStepper, GoStopStepLinkAndKeysFromSeveralThreads) {
  // The interrupt handler is a breakpoint: runs end by themselves often.
  breakpoints_.Publish({{0, static_cast<uint16_t>(fw_["isr"]), 0}});
  sim_->m_nPlayMode = 1;  // manual playback: presses step the machine
  sim_->m_bPlaying = 1;
  std::atomic<bool> done{false};
  std::atomic<int> transfers{0}, presses{0};
  auto until = std::chrono::steady_clock::now() + 3s;
  std::thread ui([&] {
    while (std::chrono::steady_clock::now() < until) {
      thread_->Go();
      std::this_thread::sleep_for(50us);
      if (thread_->IsWaiting()) sim_->Step();  // Step while halted
      thread_->Go();
      sim_->RunOnMachine([&] { sim_->Step(); });
      if ((guard_.steps & 7) == 0) thread_->Stop(100);
    }
  });
  std::thread link([&] {
    ComPtr<sim::CSimLink> l = sim::CSimLink::Create();
    const uint8_t rdy[] = {0x23, 0x68, 0x00, 0x00};
    while (!done) {
      l->SendBytes(rdy, 4);
      ++transfers;
    }
  });
  std::thread keys([&] {
    while (!done) {
      sim_->PressKey(0x0402);
      ++presses;
      std::this_thread::sleep_for(100us);
    }
  });
  ui.join();
  done = true;
  const auto joinStart = std::chrono::steady_clock::now();
  link.join();
  keys.join();
  std::printf("transfers %d presses %d steps %llu join %.1f s\n", transfers.load(), presses.load(),
              static_cast<unsigned long long>(guard_.steps.load()),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - joinStart).count());
  thread_->Stop();
  sim_->m_bPlaying = 0;
  EXPECT_GT(guard_.steps, 1000u);
  EXPECT_EQ(guard_.overlaps, 0u) << "two threads stepped the machine at once";
}

TEST_F(OneStepper, GoBetweenASelfStopAndTheWaitingMarkKeepsOneStepper) {
  breakpoints_.Publish({{0, static_cast<uint16_t>(fw_["isr"]), 0}});
  platform::AutoResetEvent atWindow, release;
  std::atomic<int> hits{0};
  thread_->m_afterSelfStop = [&] {
    if (hits++ == 0) {
      atWindow.Set();
      release.Wait();
    }
  };
  thread_->Go();
  ASSERT_TRUE(atWindow.Wait(20000)) << "the run never stopped at the breakpoint";
  breakpoints_.Publish({});
  thread_->Go();  // lands in the window
  release.Set();
  ASSERT_TRUE(host_.stopped.Wait(5000));
  std::this_thread::sleep_for(20ms);
  // The machine now reports itself idle: a single step here must be the only
  // one.
  if (thread_->IsWaiting()) {
    for (int i = 0; i < 20000; ++i) sim_->Step();
  }
  thread_->Stop();
  EXPECT_EQ(guard_.overlaps, 0u) << "the run thread stepped while it reported itself waiting";
}

}  // namespace
