// Key playback while the run thread runs our firmware: the playback timer
// fires on the run thread, and manual playback's Enter, given on this thread,
// is carried out between two of the run thread's steps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim/keys/calc_keys.h"
#include "sim/machine/run_thread.h"
#include "sim/testing/simulator_fixture.h"

namespace keys {
namespace {

class NullRunHost final : public RunHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped() override {}
};

class RunningPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_ = simtest::FirmwareFor("QWK5Plus");
    sim_ = simtest::BootedMachine("QWK5Plus", fw_);
    ASSERT_TRUE(sim_);
    thread_ = std::make_unique<Z80thread>(host_);
    thread_->SetTarget(sim_.get(), &breakpoints_);
    sim_->AttachRunThread(thread_.get());
    thread_->Start();
  }
  void TearDown() override {
    if (thread_) thread_->Quit();
  }
  template <typename Pred>
  bool WaitFor(Pred done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  }
  uint8_t Text(uint32_t i) { return simtest::Ram(*sim_, fw_["textBuf"] + i); }

  NullRunHost host_;
  BreakpointList breakpoints_;
  simtest::Firmware fw_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Z80thread> thread_;
};

TEST_F(RunningPlayback, TheTimerPlaysTheScriptOnTheRunThread) {
  CalcKeys keys;
  keys.player.SetScript("1\n+\n2\n");
  keys.player.Start(*sim_, /*automatic=*/true, /*loop=*/false, 1);
  thread_->Go();
  EXPECT_TRUE(WaitFor([&] { return !sim_->IsPlaying(); }));
  ASSERT_TRUE(thread_->Stop());
  EXPECT_EQ(Text(0), '1');
  EXPECT_EQ(Text(1), '+');
  EXPECT_EQ(Text(2), '2');
}

TEST_F(RunningPlayback, EnterPlaysALineBetweenTheRunThreadsSteps) {
  CalcKeys keys;
  keys.player.SetScript("7\n8\n");
  keys.player.Start(*sim_, /*automatic=*/false, /*loop=*/false, 1);
  thread_->Go();
  EXPECT_TRUE(keys.KeyDown(*sim_, kVkReturn));
  EXPECT_TRUE(WaitFor([&] { return Text(0) == '7'; }));
  EXPECT_TRUE(keys.KeyDown(*sim_, kVkReturn));
  EXPECT_TRUE(WaitFor([&] { return Text(1) == '8'; }));
  ASSERT_TRUE(thread_->Stop());
  EXPECT_EQ(keys.player.NextLine(), 2u);
}

}  // namespace
}  // namespace keys
