// A machine session whose run thread could not be started: the simulation
// goes on with every job on its caller's thread, one at a time. Jobs, single
// steps, state files, link transfers and key playback work; Go and Step Over
// are refused; Close ends it. Several threads asking at once never put two
// of them inside one machine step (sim/testing/step_guard.h counts).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "sim/link/sim_link.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/session_fixture.h"
#include "sim/testing/step_guard.h"
#include "testsupport/result_check.h"

namespace {

using namespace std::chrono_literals;

using simtest::StepGuard;

class Threadless : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_ = simtest::FirmwareFor("QWK5Plus");
    auto machine = simtest::MachineWithFirmware("QWK5Plus");
    ASSERT_TRUE(machine);
    sim_ = machine.get();
    sim_->m_cpu.m_bHaltFast = 1;
    ASSERT_TRUE(simtest::RunToIdle(*sim_, fw_));
    sim_->m_pTrace = &guard_;
    sim::SessionOptions options;
    options.startRunThread = false;
    session_ = std::make_unique<sim::MachineSession>(std::move(machine), host_, options);
    session_->MakeCurrentLinkMachine();
  }
  void TearDown() override { session_.reset(); }

  simtest::RecordingSessionHost host_;
  StepGuard guard_;
  simtest::Firmware fw_;
  sim::Simulator* sim_ = nullptr;
  std::unique_ptr<sim::MachineSession> session_;
};

TEST_F(Threadless, JobsRunOnTheCallerAndAJobInsideAJobRunsAtOnce) {
  EXPECT_FALSE(session_->HasRunThread());
  const std::thread::id me = std::this_thread::get_id();
  std::thread::id outer, inner;
  bool innerRan = false;
  ASSERT_TRUE(session_->RunJob([&] {
    outer = std::this_thread::get_id();
    EXPECT_TRUE(sim_->MayStepHere()) << "the job's thread is the machine's stepper now";
    innerRan = session_->RunJob([&] { inner = std::this_thread::get_id(); });
  }));
  EXPECT_EQ(outer, me);
  EXPECT_TRUE(innerRan);
  EXPECT_EQ(inner, me);
  EXPECT_FALSE(sim_->MayStepHere()) << "outside a job no thread owns the machine";
}

TEST_F(Threadless, GoAndStepOverAreRefusedAStepRunsHere) {
  EXPECT_FALSE(session_->Go());
  EXPECT_EQ(session_->State(), sim::RunState::kIdle);
  // A call at the PC would run until it returns: refused like any Step Over.
  bool ran = true;
  EXPECT_FALSE(session_->StepOver(&ran));
  EXPECT_FALSE(ran);
  EXPECT_EQ(session_->State(), sim::RunState::kIdle);
  EXPECT_TRUE(session_->Stop()) << "a machine that never ran stands still";

  const uint64_t before = guard_.steps;
  const uint64_t serial = session_->LastStop().serial;
  sim::StopRecord record;
  ASSERT_TRUE(session_->Step(&record));
  EXPECT_EQ(guard_.steps, before + 1);
  EXPECT_EQ(record.reason, sim::StopReason::kStepDone);
  EXPECT_EQ(session_->LastStop().serial, serial + 1);
  EXPECT_EQ(host_.stops, 0) << "no run, no stop notice";
}

TEST_F(Threadless, StateFilesSaveAndLoadAsJobs) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("qw-threadless-" + std::to_string(::getpid()) + ".clc");
  ASSERT_TRUE(testsupport::Succeeded(session_->SaveStateFile(path.string())));
  const uint16_t pc = sim_->GetPC();
  uint32_t tstates = 0;
  ASSERT_TRUE(session_->RunJob([&] { tstates = sim_->m_cpu.m_totalTStates; }));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(session_->Step());
  ASSERT_TRUE(testsupport::Succeeded(session_->LoadStateFile(path.string())));
  uint32_t after = 0;
  ASSERT_TRUE(session_->RunJob([&] { after = sim_->m_cpu.m_totalTStates; }));
  EXPECT_EQ(sim_->GetPC(), pc);
  EXPECT_EQ(after, tstates);
  fs::remove(path);
}

// Steps, peeks, link transfers and playback presses from several threads:
// each runs on its own thread, never beside another.
TEST_F(Threadless, CallersFromSeveralThreadsNeverStepTogether) {
  sim_->SetPlayMode(1);  // manual playback: presses step the machine
  sim_->SetPlaying(true);
  std::atomic<bool> done{false};
  std::atomic<int> exchanges{0}, answered{0}, presses{0}, singles{0}, peeks{0};
  const auto until = std::chrono::steady_clock::now() + 1s;
  auto ui = [&] {
    do {
      if (session_->Step()) ++singles;
      if (session_->RunJob([&] { sim_->Step(); })) ++peeks;
      EXPECT_FALSE(session_->Go());
    } while (std::chrono::steady_clock::now() < until);
  };
  std::thread ui1(ui), ui2(ui);
  // The transfers step the machine on the link thread.
  std::thread link([&] { simtest::AskReadyUntil(done, exchanges, answered); });
  std::thread keys([&] { simtest::PressKeysUntil(*sim_, done, presses); });
  ui1.join();
  ui2.join();
  done = true;
  link.join();
  keys.join();
  sim_->SetPlaying(false);
  EXPECT_GT(singles, 0);
  EXPECT_GT(peeks, 0);
  EXPECT_GT(answered, 0) << "a transfer is answered without a run thread";
  EXPECT_GT(presses, 0);
  EXPECT_EQ(guard_.overlaps, 0u) << "two threads stepped the machine at once";
}

// Close from another thread waits for the job that holds the machine, and
// the callers waiting behind it are refused.
TEST_F(Threadless, CloseEndsItWhileAJobRunsElsewhere) {
  std::atomic<bool> inJob{false}, release{false};
  std::thread holder([&] {
    session_->RunJob([&] {
      inJob = true;
      while (!release) std::this_thread::sleep_for(1ms);
    });
  });
  while (!inJob) std::this_thread::sleep_for(1ms);
  std::atomic<int> waiterResult{-1};
  std::thread waiter([&] { waiterResult = session_->RunJob([] {}) ? 1 : 0; });
  std::this_thread::sleep_for(20ms);
  std::thread closer([&] { session_->Close(); });
  while (session_->State() != sim::RunState::kClosed) std::this_thread::sleep_for(1ms);
  release = true;
  closer.join();
  holder.join();
  waiter.join();
  EXPECT_EQ(waiterResult, 0) << "a job that waited behind a Close did not run";
  EXPECT_EQ(session_->State(), sim::RunState::kClosed);
  EXPECT_FALSE(session_->RunJob([] {}));
  EXPECT_FALSE(session_->Step());
  session_->Close();  // again: nothing
}

TEST_F(Threadless, CloseFromInsideAJobLetsTheMachineGoAfterIt) {
  sim_->m_pTrace = nullptr;
  bool after = true;
  ASSERT_TRUE(session_->RunJob([&] {
    session_->Close();
    after = session_->RunJob([] {});
  }));
  EXPECT_FALSE(after) << "nothing runs once closed";
  EXPECT_EQ(session_->State(), sim::RunState::kClosed);
}

}  // namespace
