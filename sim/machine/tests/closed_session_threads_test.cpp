// A closed machine session is closed for everyone: callers that keep going
// on other threads -- Go, Step, Step Over, jobs, work for the stepping
// thread, key presses during playback, link transfers -- are refused from
// the moment Close begins, and the machine never takes another step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sim/link/sim_link.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/session_fixture.h"
#include "sim/testing/step_guard.h"

namespace {

using namespace std::chrono_literals;

class ClosedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(m_.Start("QWK5Plus", host_, true));
    m_.session->MakeCurrentLinkMachine();
  }

  simtest::RecordingSessionHost host_;
  simtest::FirmwareSession m_;
};

TEST_F(ClosedSession, NothingStepsTheMachineAfterCloseWhateverTheCallers) {
  sim::Simulator* sim = m_.sim;
  sim::MachineSession& session = *m_.session;
  sim->SetPlayMode(1);  // manual playback: a press steps the machine
  sim->SetPlaying(true);
  std::atomic<bool> closed{false}, done{false};
  std::atomic<int> after_close{0}, calls{0};
  // Counts a call that went through although Close had returned before it
  // began. (Calls that overlap Close may go either way.)
  auto note = [&](bool began_closed, bool went) {
    ++calls;
    if (began_closed && went) ++after_close;
  };
  auto ui = [&](int which) {
    while (!done) {
      const bool c = closed.load();
      switch (which) {
        case 0: note(c, session.Go()); break;
        case 1: note(c, session.Step()); break;
        case 2: note(c, session.StepOver()); break;
        case 3: note(c, session.RunJob([&] { sim->Step(); })); break;
        case 4: note(c, sim->RunOnMachine([&] { sim->Step(); })); break;
      }
      std::this_thread::sleep_for(50us);
      if (which == 0) session.Stop(20);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) threads.emplace_back(ui, i);
  std::atomic<int> transfers{0}, answered{0}, answered_after_close{0}, presses{0};
  // A link server object made before the close, as a client holds one.
  threads.emplace_back([&] { simtest::AskReadyUntil(done, transfers, answered, &closed, &answered_after_close); });
  threads.emplace_back([&] { simtest::PressKeysUntil(*sim, done, presses); });

  std::this_thread::sleep_for(300ms);
  session.Close();
  closed = true;
  // From here the machine stands: its T-state count stays where it is while
  // every caller goes on for a while.
  const uint32_t tstates = sim->m_cpu.m_totalTStates;
  const uint16_t pc = sim->m_cpu.m_PC;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sim->m_cpu.m_totalTStates, tstates) << "the closed machine was stepped";
  EXPECT_EQ(sim->m_cpu.m_PC, pc);
  done = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(after_close, 0) << "a call begun after Close went through";
  EXPECT_EQ(answered_after_close.load(), 0) << "a link exchange begun after Close went through";
  EXPECT_GT(calls, 100);
  EXPECT_GT(presses, 0);
  EXPECT_GT(transfers, 0);
  // And afterwards, once more from this thread.
  EXPECT_FALSE(sim->RunOnMachine([] {}));
  EXPECT_FALSE(session.RunJob([] {}));
  EXPECT_FALSE(session.Go());
  EXPECT_FALSE(session.Step());
  EXPECT_TRUE(sim->Retired());
}

// A link transfer that finds its machine closed reports failure, never
// success with nothing moved.
TEST_F(ClosedSession, ALinkTransferToAClosedMachineFails) {
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
  // The registration is taken before the close, as by a transfer under way.
  sim::CurrentLinkMachine held;
  ASSERT_TRUE(held);
  m_.session->Close();
  EXPECT_FALSE(held->RunLinkTransfer([] { ADD_FAILURE() << "ran on a closed machine"; }));
  const uint8_t rdy[] = {0x23, 0x68, 0x00, 0x00};
  EXPECT_EQ(link->SendBytes(rdy, 4), E_FAIL);
  uint8_t b = 0;
  int32_t n = 1;
  EXPECT_EQ(link->ReceiveBytes(&b, &n), E_FAIL);
}

}  // namespace
