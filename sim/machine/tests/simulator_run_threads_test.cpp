// The run thread driving the real machine with our firmware: boot with the ON
// key, breakpoints, the invalid-instruction stop, stop and quit from other
// threads, and key presses that must never make two threads step the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/sync.h"
#include "sim/testing/recording_sim_host.h"
#include "sim/hardware/key_press.h"
#include "sim/testing/session_fixture.h"
#include "testsupport/result_check.h"

namespace {

using namespace std::chrono_literals;

// Waits (real time) until `done` holds; false after 20 s.
template <class F>
bool WaitFor(F done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class MachineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(m_.Start("QWK5Plus", host_, false));
  }
  // Boots on this thread (the run thread waits) to the idle loop.
  void BootHere() {
    sim_->m_cpu.m_bHaltFast = 1;
    bool idle = false;
    ASSERT_TRUE(session_->RunJob([&] { idle = simtest::RunToIdle(*sim_, fw_); }));
    ASSERT_TRUE(idle);
  }
  void RunToStop() {
    ASSERT_TRUE(session_->Go());
    ASSERT_TRUE(host_.stopped.Wait(20000)) << "the run thread did not stop";
  }
  std::string Typed(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(simtest::Ram(*sim_, fw_["textBuf"] + static_cast<uint32_t>(i)));
    return s;
  }

  simtest::RecordingSessionHost host_;
  simtest::FirmwareSession m_;
  simtest::Firmware& fw_ = m_.fw;
  sim::Simulator*& sim_ = m_.sim;
  std::unique_ptr<sim::MachineSession>& session_ = m_.session;
};

TEST_F(MachineRun, BootsAFreshlyLoadedSystemWithTheOnKey) {
  ASSERT_EQ(sim::BootAfterOsLoad(*session_, 1000), sim::BootEnd::kRanThrough);
  EXPECT_EQ(session_->State(), sim::RunState::kIdle);
  EXPECT_TRUE(host_.stopped.Wait(5000)) << "no stop notice";
  EXPECT_TRUE(sim_->m_lcd.IsDisplayOn()) << "ON at boot leaves the display on";
  EXPECT_EQ(sim_->m_cpu.m_IM, 1);
  EXPECT_EQ(simtest::LineText(*sim_, fw_, 0).substr(0, 10), "QW-K5 Plus");
  EXPECT_EQ(simtest::LineText(*sim_, fw_, 2).substr(0, 6), "Ticks ");
  EXPECT_GT(simtest::Ram32(*sim_, fw_["tickCount"]), 0u);
}

// A breakpoint in the interrupt handler ends the boot before its time: the
// caller learns it (the debugger then keeps the default state file).
TEST_F(MachineRun, ABootEndedByABreakpointIsCutShort) {
  const uint16_t isr = static_cast<uint16_t>(fw_["isr"]);
  session_->Breakpoints().Publish({{0, isr, 0}});
  EXPECT_EQ(sim::BootAfterOsLoad(*session_, 1000), sim::BootEnd::kCutShort);
  EXPECT_EQ(session_->LastStop().reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(session_->LastStop().pc, isr);
}

TEST_F(MachineRun, StopsAtABreakpointOnItsPageOnly) {
  BootHere();
  const uint16_t scan = static_cast<uint16_t>(fw_["key_scan"]);
  // The same address on another flash page and in RAM page 0 does not stop.
  session_->Breakpoints().Publish({{1, scan, 0}, {0, scan, 1}});
  ASSERT_TRUE(session_->Go());
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(session_->IsRunning()) << "a breakpoint on another page stopped the run";
  EXPECT_EQ(host_.stops, 0);
  ASSERT_TRUE(session_->Stop());
  ASSERT_TRUE(host_.stopped.Wait(5000));
  host_.stopped.Reset();

  session_->Breakpoints().Publish({{1, scan, 0}, {0, scan, 0}});
  RunToStop();
  EXPECT_EQ(sim_->GetPC(), scan);
  EXPECT_TRUE(sim_->AtAddress(scan, 0, 0));
  // Go at the breakpoint stops again without a step.
  const uint32_t t = sim_->m_cpu.m_totalTStates;
  RunToStop();
  EXPECT_EQ(sim_->GetPC(), scan);
  EXPECT_EQ(sim_->m_cpu.m_totalTStates, t);
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(MachineRun, StepOverRunsACallToItsReturnAndStepsAnythingElse) {
  BootHere();
  // RAM page 0 shows at C000h: CALL C200h at C100h, a routine at C200h.
  const uint8_t code[] = {0xCD, 0x00, 0xC2, 0x00};
  for (uint32_t i = 0; i < 4; ++i) sim_->m_ram.WriteRaw(0x0100 + i, code[i]);
  sim_->m_ram.WriteRaw(0x0200, 0x00);  // NOP
  sim_->m_ram.WriteRaw(0x0201, 0xC9);  // RET
  ASSERT_TRUE(session_->RunJob([&] {
    sim_->m_cpu.m_PC = 0xC100;
    sim_->m_cpu.m_IFF1 = 0;  // no interrupt inside the call
  }));
  // An enabled breakpoint at the call itself does not stop the Step Over.
  session_->Breakpoints().Publish({{0, 0xC100, 1}});
  bool ran = false;
  ASSERT_TRUE(session_->StepOver(&ran));
  EXPECT_TRUE(ran);
  ASSERT_TRUE(host_.stopped.Wait(20000));
  sim::StopRecord stop = session_->LastStop();
  EXPECT_EQ(stop.reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(stop.pc, 0xC103);
  EXPECT_EQ(stop.page, 0);
  EXPECT_EQ(stop.ram, 1);
  // The record holds what the views show: registers and banks as they stood.
  sim::StopRecord live;
  ASSERT_TRUE(session_->RunJob([&] {
    live.sp = sim_->m_cpu.m_SP;
    live.bankAPage = sim_->m_pGateArray->GetBankAPage();
    live.bankBPage = sim_->m_pGateArray->GetBankBPage();
    live.totalTStates = sim_->m_cpu.m_totalTStates;
  }));
  EXPECT_EQ(stop.sp, live.sp);
  EXPECT_EQ(stop.bankAPage, live.bankAPage);
  EXPECT_EQ(stop.bankBPage, live.bankBPage);
  EXPECT_EQ(stop.totalTStates, live.totalTStates);
  // The temporary breakpoint was for that run only; a NOP is one step.
  ASSERT_TRUE(session_->StepOver(&ran, &stop));
  EXPECT_FALSE(ran);
  EXPECT_EQ(stop.reason, sim::StopReason::kStepDone);
  EXPECT_EQ(stop.pc, 0xC104);
}

TEST_F(MachineRun, AStateSavedWhileRunningLoadsBackWhole) {
  BootHere();
  const std::string path = ::testing::TempDir() + "session_state.bin";
  ASSERT_TRUE(session_->Go());
  ASSERT_TRUE(testsupport::Succeeded(session_->SaveStateFile(path)));
  EXPECT_TRUE(session_->IsRunning()) << "the save ran between two steps";
  ASSERT_TRUE(session_->Stop());
  ASSERT_TRUE(testsupport::Succeeded(session_->LoadStateFile(path)));
  // A file of the wrong size is refused and the machine keeps its state.
  std::vector<uint8_t> saved;
  ASSERT_TRUE(session_->RunJob([&] { saved = sim_->SaveState(); }));
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("short", f);
    std::fclose(f);
  }
  EXPECT_FALSE(session_->LoadStateFile(path).ok());
  std::vector<uint8_t> after;
  ASSERT_TRUE(session_->RunJob([&] { after = sim_->SaveState(); }));
  EXPECT_EQ(after, saved);
  session_->Close();
  EXPECT_EQ(session_->SaveStateFile(path).message(), "The simulation has ended");
  std::remove(path.c_str());
}

TEST_F(MachineRun, AnInvalidInstructionStopsWithItsAddress) {
  BootHere();
  sim_->m_ram.WriteRaw(0x0100, 0xED);  // RAM page 0 shows at C000h
  sim_->m_ram.WriteRaw(0x0101, 0x00);
  sim_->m_cpu.m_PC = 0xC100;
  RunToStop();
  ASSERT_EQ(host_.Messages().size(), 1u);
  EXPECT_EQ(host_.Messages()[0], "Invalid Z80 instruction at address : 0xC100");
  EXPECT_EQ(session_->LastStop().reason, sim::StopReason::kInvalidInstruction);
  EXPECT_EQ(sim_->GetPC(), 0xC102);
}

TEST_F(MachineRun, StopFromAnotherThreadIsAHandshake) {
  BootHere();
  ASSERT_TRUE(session_->Go());
  std::this_thread::sleep_for(50ms);
  bool stopped = false;
  std::thread other([&] { stopped = session_->Stop(); });
  other.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(session_->State(), sim::RunState::kIdle);
  EXPECT_EQ(session_->LastStop().reason, sim::StopReason::kUserStop);
  sim::StopRecord step;
  ASSERT_TRUE(session_->Step(&step));
  EXPECT_EQ(step.reason, sim::StopReason::kStepDone);
}

TEST_F(MachineRun, AWatchPromptAnsweredYesStopsTheRun) {
  BootHere();
  sim::RecordingSimHost prompts;
  sim::ScopedSimHost scoped(prompts);
  prompts.AnswerNext(true);
  // The interrupt handler counts ticks in tickCount (RAM page 1).
  sim_->m_ram.SetFlagBits(fw_["tickCount"] - 0x8000 + 0x4000, sim::MemStore::kWriteWatch);
  RunToStop();
  ASSERT_FALSE(prompts.Entries().empty());
  EXPECT_EQ(session_->LastStop().reason, sim::StopReason::kWatchPoint);
  EXPECT_EQ(prompts.Entries()[0].kind, sim::RecordingSimHost::Entry::kYesNo);
  EXPECT_TRUE(host_.Messages().empty());
}

// A host whose Yes/No box stays open until the test answers it, as a modal
// box does while the user thinks.
class BlockingPromptHost final : public sim::ISimHost {
 public:
  void Message(const std::string&) override {}
  bool AskYesNo(const std::string&) override {
    ++prompts;
    opened.Set();
    answered.Wait();
    return false;  // No: only the Stop below may end the run
  }
  void InvalidateLcdArea() override {}
  bool PumpMessage() override { return false; }

  std::atomic<int> prompts{0};
  platform::AutoResetEvent opened;
  platform::AutoResetEvent answered;
};

TEST_F(MachineRun, StopDuringAWatchPromptTakesEffectWhenThePromptReturns) {
  BootHere();
  BlockingPromptHost prompts;
  sim::ScopedSimHost scoped(prompts);
  sim_->m_ram.SetFlagBits(fw_["tickCount"] - 0x8000 + 0x4000, sim::MemStore::kWriteWatch);
  ASSERT_TRUE(session_->Go());
  ASSERT_TRUE(prompts.opened.Wait(20000)) << "the watch point was not hit";

  // The run thread is still inside its step, so the handshake cannot finish.
  EXPECT_FALSE(session_->Stop(100));
  EXPECT_EQ(session_->State(), sim::RunState::kStopping);
  EXPECT_EQ(host_.stops, 0);

  prompts.answered.Set();  // No
  ASSERT_TRUE(host_.stopped.Wait(20000)) << "the stop did not take effect";
  EXPECT_EQ(session_->State(), sim::RunState::kIdle);
  EXPECT_EQ(prompts.prompts, 1) << "the run went on after the prompt";
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(MachineRun, CloseWhileRunningJoinsTheThread) {
  BootHere();
  ASSERT_TRUE(session_->Go());
  std::this_thread::sleep_for(50ms);
  session_->Close();
  const uint32_t t = sim_->m_cpu.m_totalTStates;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(sim_->m_cpu.m_totalTStates, t) << "the machine ran on after Close";
  EXPECT_FALSE(session_->Step());
}

TEST_F(MachineRun, PlayedKeysRunOnTheRunThreadWhileItRuns) {
  BootHere();
  sim_->SetPlayMode(1);  // manual: no playback timer
  sim_->SetPlaying(true);
  ASSERT_TRUE(session_->Go());
  // These presses step the machine; the run thread carries them out between
  // two of its own steps, so this thread never steps beside it.
  sim_->PressKey(0x1002);  // 1
  sim_->PressKey(0x0802);  // 2
  EXPECT_TRUE(WaitFor([&] { return Typed(2) == "12"; })) << Typed(2);
  ASSERT_TRUE(session_->Stop());
  // Stopped: the press still runs on the run thread, and this one waits.
  sim_->PressKey(0x0402);  // 3
  EXPECT_EQ(Typed(3), "123");
  sim_->SetPlaying(false);
}

TEST_F(MachineRun, WorkForTheMachineRunsBetweenSteps) {
  BootHere();
  std::atomic<int> ran{0};
  std::thread::id where;
  ASSERT_TRUE(sim_->RunOnMachine([&] { ++ran; where = std::this_thread::get_id(); }));
  EXPECT_EQ(ran, 1) << "the caller waits for the work";
  EXPECT_NE(where, std::this_thread::get_id()) << "the work ran on the caller's thread";
  ASSERT_TRUE(session_->Go());
  for (int i = 0; i < 20; ++i) sim_->RunOnMachine([&] { ++ran; sim_->Step(); });
  EXPECT_EQ(ran, 21);
  EXPECT_TRUE(session_->IsRunning());
  ASSERT_TRUE(session_->Stop());
}

TEST_F(MachineRun, AHeldKeyReachesTheRunningFirmware) {
  BootHere();
  sim_->m_cpu.m_bHaltFast = 0;  // HALTs sleep as they do for a user
  ASSERT_TRUE(session_->Go());
  sim_->PressKey(0x1008);  // 7: held until released
  EXPECT_TRUE(WaitFor([&] { return Typed(1) == "7"; })) << Typed(1);
  sim_->ReleaseKeys();
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(session_->Stop());
  EXPECT_EQ(Typed(2), "7 ") << "a held key types once";
}

}  // namespace
