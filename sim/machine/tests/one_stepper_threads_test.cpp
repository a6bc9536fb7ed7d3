// One stepper per machine: Go, Stop, Suspend and Resume, Step, Step Over,
// link transfers and key presses from several threads never put two threads
// inside one machine step, as the step guard (sim/testing/step_guard.h)
// counts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "io/cable/testing/pty_pair.h"
#include "platform/sync.h"
#include "sim/link/cable_bridge.h"
#include "sim/link/io_buffer.h"
#include "sim/hardware/sim_host.h"
#include "sim/link/sim_link.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/session_fixture.h"
#include "sim/testing/step_guard.h"

namespace {

using namespace std::chrono_literals;

using simtest::StepGuard;

class OneStepper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(m_.Start("QWK5Plus", host_, true));
    m_.sim->m_pTrace = &guard_;
    m_.session->MakeCurrentLinkMachine();
  }
  void TearDown() override { session_.reset(); }

  simtest::RecordingSessionHost host_;
  StepGuard guard_;
  simtest::FirmwareSession m_;
  simtest::Firmware& fw_ = m_.fw;
  sim::Simulator*& sim_ = m_.sim;
  std::unique_ptr<sim::MachineSession>& session_ = m_.session;
};

TEST_F(OneStepper, GoStopSuspendStepLinkAndKeysFromSeveralThreads) {
  // The interrupt handler is a breakpoint: runs end by themselves often.
  session_->Breakpoints().Publish({{0, static_cast<uint16_t>(fw_["isr"]), 0}});
  sim_->SetPlayMode(1);  // manual playback: presses step the machine
  sim_->SetPlaying(true);
  std::atomic<bool> done{false};
  std::atomic<int> transfers{0}, answered{0}, presses{0}, singles{0};
  const auto until = std::chrono::steady_clock::now() + 3s;
  auto ui = [&](bool stepOver) {
    sim::MachineSession::GoOptions off;
    off.stepOffBreakpoint = true;
    do {
      session_->Go(off);
      std::this_thread::sleep_for(50us);
      if (stepOver ? session_->StepOver() : session_->Step()) ++singles;
      session_->Go();
      // As the end of a simulation does before it writes the state, and as
      // a No to ending it anyway takes the run up again.
      bool suspended = false;
      session_->Suspend(&suspended, 100);
      session_->Resume();
      sim_->RunOnMachine([&] { sim_->Step(); });
      session_->Stop(100);
      if (session_->Step()) ++singles;
    } while (std::chrono::steady_clock::now() < until);
  };
  std::thread ui1(ui, false), ui2(ui, true);
  std::thread link([&] { simtest::AskReadyUntil(done, transfers, answered); });
  std::thread keys([&] { simtest::PressKeysUntil(*sim_, done, presses); });
  ui1.join();
  ui2.join();
  done = true;
  link.join();
  keys.join();
  session_->Stop();
  sim_->SetPlaying(false);
  std::printf("%d exchanges (%d answered), %d presses, %d single steps, %d stops, %llu steps\n",
              transfers.load(), answered.load(), presses.load(), singles.load(), host_.stops.load(),
              static_cast<unsigned long long>(guard_.steps.load()));
  EXPECT_TRUE(session_->Step()) << "a stopped machine takes a single step";
  EXPECT_GT(guard_.steps, 1000u);
  EXPECT_GT(transfers, 0);
  EXPECT_GT(presses, 0);
  EXPECT_GT(host_.stops, 0);
  EXPECT_EQ(guard_.overlaps, 0u) << "two threads stepped the machine at once";
}

// The cable bridge beside the user's commands: the run thread polls a gray
// cable whose far end keeps asking whether the calculator is there, while
// other threads open and close the cable as Link Settings does (a job), run,
// stop and step. The poll's bytes into the calculator step the machine too:
// only on the run thread.
TEST_F(OneStepper, TheCableBridgeStepsOnlyOnTheRunThread) {
  cable::testing::PtyPair port;
  ASSERT_TRUE(port.ok());
  cable::testing::ScopedCableSettings settings("serial1 = " + port.SlavePath() + "\n");
  sim::CableBridgeOpener opener;
  sim::SetLinkCableOpener(&opener);
  ComPtr<sim::CSimLink> own = sim::CSimLink::Create();
  sim::CIOBuffer log;
  log.SetEnabled(true);
  ASSERT_TRUE(session_->RunJob([&] {
    sim_->m_pLink = ComPtr<ISimLink>(own.Get());
    sim_->m_pIOBuffer = &log;
    sim_->SetCableType(1);
    sim_->SetCableLink(true);
    own->SetCablePort(1, 1);
  }));
  std::atomic<bool> done{false};
  std::atomic<int> settings_changed{0};
  std::thread far([&] {
    while (!done) {
      port.Send({0x23, 0x68, 0x00, 0x00});  // is the calculator there?
      port.TakeNow();
      std::this_thread::sleep_for(1ms);
    }
  });
  std::thread link_settings([&] {
    for (int i = 0; !done; ++i) {
      session_->RunJob([&, i] {
        sim_->SetCableLink(true);
        sim_->m_pLink->SetCablePort(i % 4 == 3 ? 0 : 1, 1);
      });
      ++settings_changed;
      std::this_thread::sleep_for(2ms);
    }
  });
  const auto from_cable = [&] {
    size_t n = 0;
    for (const sim::IOBufferEntry& e : log.Snapshot()) n += e.direction == 0;
    return n;
  };
  // Two seconds at least, and on until bytes have come in from the cable (a
  // sanitizer build steps a few dozen times slower).
  const auto start = std::chrono::steady_clock::now();
  do {
    session_->Go();
    std::this_thread::sleep_for(5ms);
    session_->Stop(100);
    session_->Step();
  } while (std::chrono::steady_clock::now() - start < 2s ||
           (from_cable() == 0 && std::chrono::steady_clock::now() - start < 60s));
  done = true;
  far.join();
  link_settings.join();
  session_->Stop();
  ASSERT_TRUE(session_->RunJob([&] {
    sim_->m_pIOBuffer = nullptr;
    sim_->m_pLink->CloseCable();
    sim_->ReleaseLinkObject();
  }));
  sim::SetLinkCableOpener(nullptr);
  EXPECT_GT(from_cable(), 0u) << "the run thread's polls moved bytes from the cable";
  EXPECT_GT(settings_changed, 0);
  EXPECT_EQ(guard_.overlaps, 0u) << "two threads stepped the machine at once";
}

// Playback starting under a press that began without it: the press stays a
// plain one (it sets the key and waits) and never steps beside the run.
TEST_F(OneStepper, APressRacingThePlaybackStartNeverStepsBesideTheRun) {
  sim_->SetPlayMode(1);  // manual playback: a press while playing steps
  ASSERT_TRUE(session_->Go());
  std::atomic<bool> done{false};
  std::thread toggler([&] {
    while (!done) {
      sim_->SetPlaying(true);
      std::this_thread::yield();
      sim_->SetPlaying(false);
      std::this_thread::yield();
    }
  });
  const auto until = std::chrono::steady_clock::now() + 1s;
  int presses = 0;
  do {
    sim_->PressKey(0x0402);
    sim_->ReleaseKeys();
    ++presses;
  } while (std::chrono::steady_clock::now() < until);
  done = true;
  toggler.join();
  session_->Stop();
  EXPECT_GT(presses, 0);
  EXPECT_EQ(guard_.overlaps, 0u) << "a press stepped the machine beside the run thread";
}

// A host whose message pump closes the session the first time it runs: a
// File Close pumped from inside a link transfer's wait.
class ClosingPump final : public sim::ISimHost {
 public:
  explicit ClosingPump(std::function<void()> close) : close_(std::move(close)) {}
  void Message(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void InvalidateLcdArea() override {}
  bool PumpMessage() override {
    if (!armed || closed) return false;
    closed = true;
    close_();
    return true;
  }
  std::atomic<bool> armed{false};
  std::atomic<bool> closed{false};

 private:
  std::function<void()> close_;
};

TEST_F(OneStepper, AFileClosePumpedFromALinkTransfersWaitNeitherHangsNorStepsAGoneMachine) {
  ASSERT_TRUE(session_->Go());
  ClosingPump pump([&] {
    guard_.enabled = false;  // the document's trace goes with the document
    session_.reset();
  });
  sim::ScopedSimHost scoped(pump);
  pump.armed = true;
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
  // Bytes the idle calculator never sends: the transfer waits its full limit
  // unless the close ends it.
  std::vector<uint8_t> bytes(64, 0);
  int32_t n = static_cast<int32_t>(bytes.size());
  const auto start = std::chrono::steady_clock::now();
  const HRESULT hr = link->ReceiveBytes(bytes.data(), &n);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(pump.closed) << "the wait did not pump";
  EXPECT_FALSE(session_);
  EXPECT_EQ(hr, E_FAIL) << "a transfer cut short by a close is not a success";
  EXPECT_EQ(n, 0);
  EXPECT_LT(seconds, 5.0) << "the close waited for the transfer";
  // The machine is gone for the link server.
  EXPECT_EQ(link->SendBytes(bytes.data(), 1), E_FAIL);
  EXPECT_EQ(guard_.overlaps, 0u);
}

TEST_F(OneStepper, ClosingFromInsideAJobEndsTheSession) {
  std::atomic<bool> closed{false};
  ASSERT_TRUE(session_->RunJob([&] {
    session_->Close();
    closed = true;
  }));
  EXPECT_TRUE(closed);
  EXPECT_EQ(session_->State(), sim::RunState::kClosed);
  EXPECT_FALSE(session_->Go());
}

}  // namespace
