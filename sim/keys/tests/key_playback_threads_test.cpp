// Key playback while the session's run thread runs our firmware: the playback timer
// fires on the run thread, and manual playback's Enter, given on this thread,
// is carried out between two of the run thread's steps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/simulator_fixture.h"

namespace keys {
namespace {

class NullSessionHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

class RunningPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_ = simtest::FirmwareFor("QWK5Plus");
    auto machine = simtest::BootedMachine("QWK5Plus", fw_);
    ASSERT_TRUE(machine);
    sim_ = machine.get();
    session_ = std::make_unique<sim::MachineSession>(std::move(machine), host_);
  }
  void TearDown() override {
    if (session_) session_->Close();
  }
  template <typename Pred>
  bool WaitFor(Pred done) {
    // A generous bound: the machine may share the host with a whole parallel
    // test run, under a sanitizer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  }
  uint8_t Text(uint32_t i) { return simtest::Ram(*sim_, fw_["textBuf"] + i); }

  NullSessionHost host_;
  simtest::Firmware fw_;
  sim::Simulator* sim_ = nullptr;  // owned by the session
  std::unique_ptr<sim::MachineSession> session_;
};

TEST_F(RunningPlayback, TheTimerPlaysTheScriptOnTheRunThread) {
  CalcKeys keys;
  keys.player.SetScript("1\n+\n2\n");
  keys.player.Start(*sim_, /*automatic=*/true, /*loop=*/false, 1);
  session_->Go();
  EXPECT_TRUE(WaitFor([&] { return !sim_->IsPlaying(); }));
  ASSERT_TRUE(session_->Stop());
  EXPECT_EQ(Text(0), '1');
  EXPECT_EQ(Text(1), '+');
  EXPECT_EQ(Text(2), '2');
}

TEST_F(RunningPlayback, EnterPlaysALineBetweenTheRunThreadsSteps) {
  CalcKeys keys;
  keys.player.SetScript("7\n8\n");
  keys.player.Start(*sim_, /*automatic=*/false, /*loop=*/false, 1);
  session_->Go();
  // Enter is ignored while the system is busy (inside its interrupt handler,
  // say), as for a user: press it again until the line is played.
  auto enterUntilPlayed = [&](size_t line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (keys.player.NextLine() < line && std::chrono::steady_clock::now() < deadline) {
      EXPECT_TRUE(keys.KeyDown(*sim_, kVkReturn));
      if (keys.player.NextLine() < line) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return keys.player.NextLine() == line;
  };
  EXPECT_TRUE(enterUntilPlayed(1));
  EXPECT_TRUE(WaitFor([&] { return Text(0) == '7'; }));
  EXPECT_TRUE(enterUntilPlayed(2));
  EXPECT_TRUE(WaitFor([&] { return Text(1) == '8'; }));
  ASSERT_TRUE(session_->Stop());
  EXPECT_EQ(keys.player.NextLine(), 2u);
}

}  // namespace
}  // namespace keys
