// Our firmware on the Gilt Edition: the speed it selects, its crystal-timer
// counts, the execution-limit self test that ends in the chip's reset, and
// its gate-array state through a whole machine save and load.
//
// Time here is T-states. The speed port changes no instruction's T-states
// and not the periodic timer; what it changes is the divisor of a crystal
// timer in mode 3 (control bits 7-6 = 11), which takes the port-2Fh factor
// of the speed setting. The firmware runs timer 1 in that mode, so timer 1
// needs factor x 250 T-states per run, while timer 0 (mode 1, divisor 40,
// count 250) needs 10000 T-states at every speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/hardware/gatearray1.h"
#include "sim/testing/simulator_fixture.h"
#include "testsupport/result_check.h"

namespace {

constexpr uint32_t kTickTStates = 196 * 60;  // the periodic timer at the firmware's setting
constexpr uint32_t kXtal0TStates = 40 * 250;
constexpr uint32_t kXtal1Count = 250;
// A timer that runs out during an instruction reloads only at its end, so each
// run may last a few T-states longer than its reload (at most the longest
// instruction plus an interrupt's acceptance).
constexpr uint32_t kOvershoot = 40;
constexpr int32_t kGraph = 0x4001, kTrace = 0x4002, kSecond = 0x4020;

class GiltFirmware : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_ = simtest::FirmwareFor("QWK5pg");
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::MachineWithFirmware("QWK5pg");
    ASSERT_TRUE(sim_);
    sim_->m_cpu.m_bHaltFast = 1;  // HALT then costs 4 T-states, so timers count exactly
    ASSERT_TRUE(simtest::RunToIdle(*sim_, fw_));
  }

  sim::GatearrayBase& Chip() { return *sim_->m_pGateArray; }

  void Press(int32_t code) { simtest::PlayKey(*sim_, code); }

  // Runs `tstates` T-states; returns how far each firmware count moved.
  struct Counts {
    uint32_t ticks, xtal0, xtal1;
  };
  Counts RunFor(sim::Simulator& sim, uint32_t tstates) {
    const Counts before = Read(sim);
    const uint32_t start = sim.m_cpu.m_totalTStates;
    while (sim.m_cpu.m_totalTStates - start < tstates) {
      if (sim.Step() == 0) {
        ADD_FAILURE() << sim.m_cpu.InvalidInstructionMessage();
        break;
      }
    }
    const Counts after = Read(sim);
    return {after.ticks - before.ticks, after.xtal0 - before.xtal0, after.xtal1 - before.xtal1};
  }
  Counts Read(sim::Simulator& sim) {
    return {simtest::Ram32(sim, fw_["tickCount"]), simtest::Ram32(sim, fw_["xtal0Count"]),
            simtest::Ram32(sim, fw_["xtal1Count"])};
  }

  // Runs of a timer of `period` T-states in `tstates`: between what runs that
  // each overshoot a little give and the exact count.
  static void ExpectRuns(uint32_t counted, uint32_t tstates, uint32_t period, const char* what) {
    EXPECT_GE(counted, tstates / (period + kOvershoot)) << what << " every " << period << " T-states";
    EXPECT_LE(counted, tstates / period + 1) << what << " every " << period << " T-states";
  }

  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
};

TEST_F(GiltFirmware, BootsWithItsSpeedAndBothCrystalTimersRunning) {
  EXPECT_EQ(Chip().GetOutputLatch(0x20) & 3, 3) << "the setting with the largest factor";
  EXPECT_EQ(Chip().GetCpuSpeed(), 0);
  EXPECT_EQ(Chip().GetOutputLatch(0x2F), 0xED);
  EXPECT_EQ(Chip().GetOutputLatch(0x03) & 0x60, 0x60) << "crystal timers 0 and 1 interrupt";
  auto& timers = static_cast<sim::Gatearray1&>(Chip()).m_timers;
  EXPECT_EQ(timers.m_timer[0].m_nReload, kXtal0TStates);
  EXPECT_EQ(timers.m_timer[1].m_nReload, 8 * kXtal1Count);
  EXPECT_TRUE(timers.m_timer[0].m_bEnabled && timers.m_timer[1].m_bEnabled);
  EXPECT_FALSE(timers.m_timer[2].m_bEnabled) << "timer 2 cannot be given a count";
}

TEST_F(GiltFirmware, CrystalTimer0CountsAtItsPeriodAndShowsOnTheHomeScreen) {
  constexpr uint32_t kSpan = 300 * kXtal0TStates;
  const Counts moved = RunFor(*sim_, kSpan);
  ExpectRuns(moved.xtal0, kSpan, kXtal0TStates, "crystal timer 0");
  simtest::Run(*sim_, 20000);  // let the screen catch up with the count
  const uint32_t shown = simtest::Ram(*sim_, fw_["shownXtal"]) | simtest::Ram(*sim_, fw_["shownXtal"] + 1) << 8;
  EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(simtest::Ram32(*sim_, fw_["xtal0Count"]) & 0xFFFF), 2.0);
  char text[17];
  std::snprintf(text, sizeof text, "Spd 0 Xtal %05u", shown);
  EXPECT_EQ(simtest::LineText(*sim_, fw_, 1), text);
}

// Graph steps the setting 3 -> 0 -> 1 -> 2 -> 3. Per setting: the speed the
// chip reports, the line on the screen, the periodic ticks (the same at every
// setting) and timer 1's runs (factor x 250 T-states each).
TEST_F(GiltFirmware, TheSpeedSettingPacesTimer1AndLeavesThePeriodicTimerAlone) {
  struct Case {
    uint8_t setting;
    int32_t speed;
    uint32_t factor;
  };
  constexpr uint32_t kSpan = 200 * kTickTStates;
  for (const Case& c : {Case{0, 4, 1}, Case{1, 2, 2}, Case{2, 1, 4}, Case{3, 0, 8}}) {
    SCOPED_TRACE(testing::Message() << "speed setting " << int{c.setting});
    Press(kGraph);
    ASSERT_EQ(Chip().GetOutputLatch(0x20) & 3, c.setting);
    EXPECT_EQ(Chip().GetCpuSpeed(), c.speed);
    EXPECT_EQ(simtest::LineText(*sim_, fw_, 1).substr(0, 6), "Spd " + std::to_string(c.speed) + " ");
    const Counts moved = RunFor(*sim_, kSpan);
    ExpectRuns(moved.ticks, kSpan, kTickTStates, "periodic timer");
    ExpectRuns(moved.xtal0, kSpan, kXtal0TStates, "crystal timer 0");
    ExpectRuns(moved.xtal1, kSpan, c.factor * kXtal1Count, "crystal timer 1");
  }
}

TEST_F(GiltFirmware, SecondTraceTripsTheLimitsAndTheResetStartsTheFirmwareAgain) {
  Press(0x0802);  // "2": typed text in RAM that the reset must erase
  ASSERT_EQ(simtest::Ram(*sim_, fw_["textBuf"]), '2');
  const std::vector<uint8_t> flash(sim_->m_flash.Bytes(), sim_->m_flash.Bytes() + sim_->m_flash.GetSize());
  Press(kSecond);

  // Hold Trace until the firmware stands at its jump into the limited page.
  sim_->m_cpu.m_bKeyPolled = 0;
  Chip().SetKey(static_cast<uint16_t>(kTrace));
  const uint16_t jump = static_cast<uint16_t>(fw_["limit_trip_jump"]);
  for (int i = 0; i < 2000000 && sim_->m_cpu.m_PC != jump; ++i) ASSERT_NE(sim_->Step(), 0);
  ASSERT_EQ(sim_->m_cpu.m_PC, jump) << "2nd, Trace did not start the limit test";
  Chip().SetKey(0);
  EXPECT_EQ(Chip().GetOutputLatch(0x14) & 1, 1) << "left unlocked";
  EXPECT_EQ(Chip().GetOutputLatch(0x22), 1);
  EXPECT_EQ(Chip().GetOutputLatch(0x23), 0x7B);
  EXPECT_EQ(Chip().GetBankAPage(), 1);

  ASSERT_NE(sim_->Step(), 0);  // JP 4000h
  ASSERT_EQ(sim_->m_cpu.m_PC, 0x4000);
  ASSERT_NE(sim_->Step(), 0);  // the fetch from page 1: a NOP, then the reset
  EXPECT_EQ(sim_->m_cpu.m_PC, 0);
  EXPECT_EQ(sim_->m_cpu.m_IFF1, 0);
  EXPECT_EQ(sim_->m_cpu.m_IM, 0);
  EXPECT_EQ(sim_->m_cpu.m_SP, 0);
  EXPECT_EQ(Chip().IsResetRequested(), 0);
  for (uint8_t port = 0x21; port <= 0x26; ++port) EXPECT_EQ(Chip().GetOutputLatch(port), 0) << "port " << int{port};
  EXPECT_EQ(Chip().GetOutputLatch(0x14), 0) << "locked again";
  EXPECT_EQ(Chip().GetCpuSpeed(), 0);
  size_t notErased = 0;
  for (uint32_t i = 0; i < sim_->m_ram.GetSize(); ++i) notErased += sim_->m_ram.Peek(i) != 0xFF;
  EXPECT_EQ(notErased, 0u) << "RAM erased";
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), sim_->m_flash.Bytes())) << "flash kept";

  // No limits now: code may run from page 1 (the chip's map is put back after).
  Chip().OutPort(0x06, 0x01);
  sim_->m_pGateArray->FetchOpcode(0x4000);
  EXPECT_EQ(Chip().IsResetRequested(), 0);
  Chip().OutPort(0x06, 0x00);

  ASSERT_TRUE(simtest::RunToIdle(*sim_, fw_)) << "the firmware does not boot again";
  EXPECT_EQ(simtest::LineText(*sim_, fw_, 0).substr(0, 13), "QW-K5 Plus GE");
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"]), ' ');
  EXPECT_EQ(Chip().GetOutputLatch(0x20) & 3, 3) << "speed selected again";
  const Counts moved = RunFor(*sim_, 50 * kXtal0TStates);
  ExpectRuns(moved.xtal0, 50 * kXtal0TStates, kXtal0TStates, "crystal timer 0 after the reset");
}

TEST_F(GiltFirmware, TheGateArraySectionRoundTripsThroughAWholeMachineSaveAndLoad) {
  Press(kGraph);  // setting 0: speed 4, timer 1 every 250 T-states
  Press(0x1008);  // "7"
  simtest::Run(*sim_, 50000);

  const std::vector<uint8_t> saved = sim_->SaveState();
  ASSERT_EQ(saved.size(), sim_->StateFileSize());
  const size_t gate = saved.size() - sim::Gatearray1::kSerializedBytes;
  ASSERT_EQ(gate, 0x220436u);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(saved[at] | saved[at + 1] << 8 | saved[at + 2] << 16 | saved[at + 3] << 24);
  };
  EXPECT_EQ(u32(gate + 0x40), 4u) << "CPU speed";
  EXPECT_EQ(saved[gate + 0x08 + 0x20] & 3, 0) << "port value 20h";
  EXPECT_EQ(saved[gate + 0x08 + 0x03], Chip().GetOutputLatch(0x03)) << "interrupt mask";
  EXPECT_EQ(saved[gate + 0x50 + 0x30], 0x68) << "latch 30h: timer 0 control";
  EXPECT_EQ(saved[gate + 0x50 + 0x32], 250) << "latch 32h: timer 0 count";
  EXPECT_EQ(saved[gate + 0x50 + 0x33], 0xC0) << "latch 33h: timer 1 control";
  EXPECT_EQ(saved[gate + 0x50 + 0x35], 250) << "latch 35h: timer 1 count";
  EXPECT_EQ(saved[gate + 0x50 + 0x2F], 0xED) << "latch 2Fh: factors";

  auto loaded = sim::Simulator::Create("QWK5pg");
  ASSERT_TRUE(testsupport::Succeeded(loaded->LoadState(saved)));
  EXPECT_EQ(loaded->SaveState(), saved) << "the whole file comes back byte for byte";
  EXPECT_EQ(loaded->m_pGateArray->GetCpuSpeed(), 4);

  // The file holds no crystal timers: the load rebuilds them from the latches,
  // so the loaded machine keeps counting at the saved setting's pace.
  loaded->m_cpu.m_bHaltFast = 1;
  constexpr uint32_t kSpan = 100 * kXtal0TStates;
  const Counts moved = RunFor(*loaded, kSpan);
  ExpectRuns(moved.ticks, kSpan, kTickTStates, "periodic timer after the load");
  ExpectRuns(moved.xtal0, kSpan, kXtal0TStates, "crystal timer 0 after the load");
  ExpectRuns(moved.xtal1, kSpan, 1 * kXtal1Count, "crystal timer 1 after the load");
  EXPECT_EQ(simtest::LineText(*loaded, fw_, 1).substr(0, 6), "Spd 4 ");
  EXPECT_EQ(simtest::LineText(*loaded, fw_, 3).substr(0, 1), "7");
}

}  // namespace
