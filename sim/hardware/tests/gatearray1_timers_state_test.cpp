/*
 * Drives the Gatearray1 model through its ports and checks what comes back from InPort, the
 * interrupt status and the public members. Time passes for the timers only when a test hands
 * T-states to AddTStates, so an expiry can be pinned to the exact cycle. The state tests store a
 * machine into an Archive and load the bytes into fresh machines. The key tests run PressKey
 * against a fake machine that does nothing but count steps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/clock.h"

#include "sim/testing/gilt_fixture.h"
#include "testsupport/fake_clock.h"

namespace {

TEST(Gatearray1Timers, TimerZeroFiresEveryFiftyTStates) {
  sim::Gatearray1 chip;
  chip.OutPort(0x30, 0x45);  // divisor 5
  chip.OutPort(0x32, 10);    // count 10: reload 50
  EXPECT_EQ(chip.m_timers.m_timer[0].GetDivisor(), 5u);
  EXPECT_EQ(chip.InPort(0x32), 10);
  chip.AddTStates(12);
  // The count port reads the remaining T-states divided by the divisor: 50 - 12 leaves 38, and 38
  // / 5 reads as 7. The remainder is dropped, so the port cannot show the exact T-state.
  EXPECT_EQ(chip.InPort(0x32), 38 / 5);
  chip.AddTStates(37);
  EXPECT_EQ(chip.GetInterruptStatus() & 0x20, 0);
  // 12 + 37 leaves one T-state of the 50, so an expiry that is off by one fails either here or at
  // the check just before.
  chip.AddTStates(1);
  EXPECT_EQ(chip.GetInterruptStatus() & 0xE0, 0x20);
  EXPECT_EQ(chip.InPort(0x32), 10);  // reloaded, still running
  chip.OutPort(2, 0x20);             // acknowledged
  EXPECT_EQ(chip.GetInterruptStatus() & 0x20, 0);
  chip.AddTStates(50);
  EXPECT_EQ(chip.GetInterruptStatus() & 0x20, 0x20);
  // The mask in port 3 lets it through; writing the mask acknowledges too.
  EXPECT_EQ(chip.IsInterruptPending(), 0);
  // Bit 0x20 is still set from the last expiry, so finding nothing pending after this write proves
  // that the write cleared it. The next expiry, with the mask in place, raises the interrupt.
  chip.OutPort(3, 0x20);
  EXPECT_EQ(chip.IsInterruptPending(), 0);
  chip.AddTStates(50);
  EXPECT_NE(chip.IsInterruptPending(), 0);
  // Port 4 shows the timer's bit together with 0x08, which is set while the ON key is up.
  EXPECT_EQ(chip.InPort(4), 0x20 | 0x08);
}

TEST(Gatearray1Timers, TimerOneAndStopping) {
  sim::Gatearray1 chip;
  chip.OutPort(0x33, 0x42);  // divisor 2
  chip.OutPort(0x35, 3);     // reload 6
  chip.AddTStates(6);
  EXPECT_EQ(chip.GetInterruptStatus() & 0xE0, 0x40);
  chip.SetInterruptStatus(0);
  chip.OutPort(0x33, 0x02);  // bit 6 clear: stopped
  chip.AddTStates(100);
  EXPECT_EQ(chip.GetInterruptStatus(), 0);
  chip.OutPort(0x33, 0x42);  // a control write alone does not restart it
  chip.AddTStates(100);
  EXPECT_EQ(chip.GetInterruptStatus(), 0);
  chip.OutPort(0x34, 0);     // the timer's other port restarts it
  chip.AddTStates(6);
  EXPECT_EQ(chip.GetInterruptStatus() & 0xE0, 0x40);
}

TEST(Gatearray1Timers, DivisorFromTheControlByte) {
  // With bits 6 and 7 clear the divisor is 0. With one of them set it is the low six bits, so 0x7F
  // gives 63. With both set those bits are ignored and a field of the factor latch plus 1 is used:
  // bits 0-1 at speed 1, bits 2-4 at speed 2, bits 5-7 at speed 3, and a plain 1 at speed 0. For
  // example, 0x40 at speed 3 gives (0x40 >> 5) + 1 = 3.
  struct Case { uint8_t control, speed, factor; uint32_t divisor; };
  const Case cases[] = {
      {0x00, 0, 0, 0}, {0x3F, 0, 0, 0}, {0x45, 0, 0, 5}, {0x7F, 0, 0, 63}, {0x85, 0, 0, 5},
      {0x40, 0, 0, 0},
      // 0xC0: a factor of latch 0x2F chosen by the CPU-speed latch, times
      // the base (1).
      {0xC0, 0, 0xFF, 1}, {0xC0, 1, 0x02, 3}, {0xC0, 1, 0xFF, 4}, {0xC0, 2, 0x0C, 4},
      {0xC0, 2, 0xFF, 8}, {0xC0, 3, 0x40, 3}, {0xC0, 3, 0xFF, 8}, {0xFF, 3, 0x00, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sim::CrystalTimers::Divisor(c.control, c.speed, c.factor), c.divisor)
        << std::hex << int(c.control) << " " << int(c.speed) << " " << int(c.factor);

  // Through the ports: the speed port and port 0x2F feed the next program write.
  sim::Gatearray1 chip;
  chip.OutPort(0x20, 0x02);
  chip.OutPort(0x2F, 0x08);  // ((0x08 >> 2) & 7) + 1 = 3
  chip.OutPort(0x30, 0xC0);
  // Count 4 times divisor 3 is a reload of 12 T-states, which the steps of 11 and 1 below bracket.
  chip.OutPort(0x32, 4);
  EXPECT_EQ(chip.m_timers.m_timer[0].GetDivisor(), 3u);
  chip.AddTStates(11);
  EXPECT_EQ(chip.GetInterruptStatus() & 0x20, 0);
  chip.AddTStates(1);
  EXPECT_EQ(chip.GetInterruptStatus() & 0x20, 0x20);
}

TEST(Gatearray1Timers, ZeroReloadStaysIdle) {
  // Divisor 0 (no clock), count 0, and timer 2, whose count port lies past
  // the chip's ports: none of them fires, not even on every instruction.
  struct Case { uint8_t control, countPort, count, controlPort, status; };
  const Case cases[] = {
      {0x40, 0x32, 10, 0x30, 0x20},  // divisor 0
      {0x45, 0x32, 0, 0x30, 0x20},   // count 0
      {0x45, 0x37, 10, 0x36, 0x80},  // timer 2
  };
  for (const auto& c : cases) {
    sim::Gatearray1 chip;
    chip.OutPort(c.controlPort, c.control);
    chip.OutPort(c.countPort, c.count);
    // 4000 T-states are far more than the 50 that divisor 5 and count 10 would need, so a timer
    // that had started would show its status bit.
    for (int i = 0; i < 1000; ++i) chip.AddTStates(4);
    EXPECT_EQ(chip.GetInterruptStatus() & c.status, 0) << std::hex << int(c.control) << int(c.countPort);
    EXPECT_FALSE(chip.m_timers.AnyRunning());
  }
  sim::Gatearray1 chip;
  chip.OutPort(0x30, 0x40);
  chip.OutPort(0x32, 10);
  EXPECT_EQ(chip.InPort(0x32), 0);  // divisor 0 reads 0
  // A running timer whose reload is reprogrammed to 0 stops.
  chip.OutPort(0x30, 0x45);
  chip.OutPort(0x32, 10);
  EXPECT_TRUE(chip.m_timers.AnyRunning());
  // The reload becomes 5 * 0 = 0. The write has to take the timer out of the running state at
  // once, not let the earlier 50 T-states run out.
  chip.OutPort(0x32, 0);
  EXPECT_FALSE(chip.m_timers.AnyRunning());
}

TEST(Gatearray1Timers, HaltedPeriodicTimerStopsThemUnlessPort2DSaysOtherwise) {
  sim::Gatearray1 chip;
  chip.OutPort(0x30, 0x41);
  chip.OutPort(0x32, 10);
  // While bits 0-1 of port 0x2D are both 0, timer 0 stops together with the periodic timer. Its
  // reload is only 1 * 10, so the 100 T-states below would otherwise have set its bit.
  chip.HaltTimer();
  chip.AddTStates(100);
  EXPECT_EQ(chip.GetInterruptStatus(), 0);
  chip.OutPort(0x2D, 0x02);
  chip.AddTStates(10);
  EXPECT_EQ(chip.GetInterruptStatus(), 0x20);
  chip.OutPort(0x2D, 0xFC);  // bits 0-1 both 0 again
  // The expiry above left bit 0x20 set. It is cleared by hand so that the next check sees new
  // expiries only.
  chip.SetInterruptStatus(0);
  chip.AddTStates(100);
  EXPECT_EQ(chip.GetInterruptStatus(), 0);
  chip.WakeUp();
  chip.AddTStates(10);
  EXPECT_EQ(chip.GetInterruptStatus(), 0x20);
}

TEST(Gatearray1Timers, PeriodicTimerAndSlowFactor) {
  sim::Gatearray1 chip;
  chip.AddTStates(11759);
  EXPECT_EQ(chip.GetInterruptStatus() & 2, 0);
  chip.AddTStates(1);
  EXPECT_EQ(chip.GetInterruptStatus() & 2, 2);
  chip.OutPort(4, 0x06);
  chip.SetSlowTimer();
  // A new period or factor counts from the next reload, so the current countdown is run out first.
  // Port 4 value 0x06 selects period 918 and the slow factor is 7, which gives 918 * 7 * 60 =
  // 385560 T-states.
  chip.AddTStates(chip.m_nIntCountdown);
  EXPECT_EQ(chip.m_nIntCountdown, 918 * 7 * 60);
  chip.SetNormalTimer();
  EXPECT_EQ(chip.m_nTimerFactor.load(), 1);
}

TEST(Gatearray1, ResetValuesAndWhatItKeeps) {
  sim::GiltMachine m;
  m.Unlock();
  m.chip.OutPort(0x22, 0x10);
  m.chip.OutPort(0x23, 0x20);
  m.chip.OutPort(6, 0x15);
  m.chip.OutPort(0x20, 0x01);
  m.chip.OutPort(0x0D, 0x44);
  m.chip.OutPort(0x30, 0x45);
  m.chip.OutPort(0x32, 10);
  for (uint8_t v : {1, 2, 3, 4}) m.chip.OutPort(0x18, v);
  m.chip.OutPort(0x00, 0x01);
  m.chip.SetKey(0x0101);
  m.chip.PressOnKey();
  m.chip.SetStateFlag(7);
  m.chip.m_bBootPage = 0;
  m.chip.m_nIntCountdown = 1234;
  // Page 0x15 lies between the limits 0x10 and 0x20 written above, so this fetch requests a reset.
  // The ASSERT matters: without a pending request, the later check that Reset clears it would
  // prove nothing.
  m.chip.FetchOpcode(0x4000);
  ASSERT_EQ(m.chip.IsResetRequested(), 1);
  m.ram.WriteRaw(5, 0);

  m.chip.Reset();
  EXPECT_EQ(m.chip.IsResetRequested(), 0);
  EXPECT_EQ(m.chip.InPort(0x02), 0xC3);
  EXPECT_EQ(m.chip.InPort(0x09), 0x20);
  EXPECT_EQ(m.chip.InPort(0x15), 0x33);
  EXPECT_EQ(m.chip.InPort(0x21), 0x33);
  EXPECT_EQ(m.chip.InPort(0x06), 0);
  for (uint8_t p = 0x09; p <= 0x0C; ++p) EXPECT_EQ(m.chip.GetOutputLatch(p), 0x16);
  EXPECT_EQ(m.chip.GetOutputLatch(0x0D), 0);
  EXPECT_EQ(m.chip.GetOutputLatch(0x14), 0);  // locked again
  EXPECT_EQ(m.chip.GetCpuSpeed(), 0);
  EXPECT_EQ(m.chip.m_nTimerPeriod, 196);
  EXPECT_EQ(m.chip.GetKey(), 0);
  EXPECT_EQ(m.chip.InPort(3), 8);
  EXPECT_EQ(m.chip.GetInterruptStatus(), 0);
  EXPECT_EQ(m.chip.m_md5.m_reg[sim::Md5StepUnit::kA], 0u);
  EXPECT_FALSE(m.chip.m_timers.AnyRunning());
  EXPECT_EQ(m.ram.Peek(5), 0xFF);
  // Reset put bank A back on page 0, so the page is selected again. The same fetch now returns the
  // page's own byte, 0x15.
  m.chip.OutPort(6, 0x15);
  EXPECT_EQ(m.chip.FetchOpcode(0x4000), 0x15);  // limits gone
  // Kept:
  EXPECT_EQ(m.chip.InPort(0x00), 0x02);
  EXPECT_EQ(m.chip.m_nIntCountdown, 1234);
  EXPECT_EQ(m.chip.GetStateFlag(), 7);
  // With this flag at 0, address 0x0000 shows the boot page, 0x7F, instead of page 0. It is
  // cleared again here because the fetch from bank A came in between.
  m.chip.m_bBootPage = 0;
  EXPECT_EQ(m.chip.ReadMemory(0x0000), 0x7F);
}

// Pins the byte layout of the saved section: countdown at 0x00, period at 0x04, 56 port values
// from 0x08, the CPU speed at 0x40, status, flags, link lines and keys from 0x44, and 56 output
// latches from 0x50 up to the end at 0x88. Numbers are little-endian, so 458 = 0x01CA is stored as
// CA 01. Moving a field would make existing state files load wrongly.
TEST(Gatearray1State, SectionLayoutRoundTripAndLoadDefaults) {
  sim::GiltMachine m;
  m.chip.m_nIntCountdown = -5;
  m.chip.OutPort(4, 0x02);
  m.chip.OutPort(6, 0x91);
  m.chip.OutPort(0x20, 0x02);
  m.chip.OutPort(0x0D, 0x66);       // port 9: 0x20 -> 0x80
  // Stored as 0 on purpose: when the loaded chip reads 0xC3 from port 2, that value cannot have
  // come from the file.
  m.chip.SetInputValue(2, 0x00);
  m.chip.SetInterruptStatus(0x32);
  m.chip.m_bBootPage = 0;
  m.chip.OutPort(0, 1);
  m.chip.SetKey(0x0208);
  m.chip.PressOnKey();
  m.Unlock();
  m.chip.OutPort(0x23, 0x20);
  m.chip.OutPort(0x30, 0x45);
  m.chip.OutPort(0x32, 10);
  platform::Archive out;
  m.chip.Serialize(out);
  const auto& b = out.Bytes();
  ASSERT_EQ(b.size(), static_cast<size_t>(sim::Gatearray1::kSerializedBytes));
  ASSERT_EQ(b.size(), 136u);
  EXPECT_EQ(b[0x00], 0xFB);   // countdown -5
  EXPECT_EQ(b[0x03], 0xFF);
  EXPECT_EQ(b[0x04], 0xCA);   // period 458
  EXPECT_EQ(b[0x05], 0x01);
  EXPECT_EQ(b[0x08 + 0x06], 0x91);
  EXPECT_EQ(b[0x08 + 0x09], 0x80);
  EXPECT_EQ(b[0x08 + 0x20], 0x02);
  EXPECT_EQ(b[0x40], 1);      // CPU speed 1
  EXPECT_EQ(b[0x43], 0);
  EXPECT_EQ(b[0x44], 0x33);   // status 0x32 | ON
  EXPECT_EQ(b[0x45], 0);      // boot-page flag
  EXPECT_EQ(b[0x49], 0);      // line 0 level
  EXPECT_EQ(b[0x4A], 1);
  EXPECT_EQ(b[0x4B], 0x08);   // key code
  EXPECT_EQ(b[0x4C], 0x02);
  EXPECT_EQ(b[0x4D], 0);      // ON held
  EXPECT_EQ(b[0x4E], 1);      // line 0 drive
  EXPECT_EQ(b[0x4F], 0);
  EXPECT_EQ(b[0x50 + 0x04], 0x02);
  EXPECT_EQ(b[0x50 + 0x0D], 0x66);
  EXPECT_EQ(b[0x50 + 0x23], 0x20);
  EXPECT_EQ(b[0x50 + 0x37], 0);

  sim::GiltMachine copy;
  platform::Archive in(out.Bytes());
  copy.chip.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(copy.chip.InPort(2), 0xC3);     // whatever the file held
  EXPECT_EQ(copy.chip.InPort(9), 0x20);     // link assist idle
  EXPECT_EQ(copy.chip.m_nIntCountdown, -5);
  EXPECT_EQ(copy.chip.m_nTimerPeriod, 458);
  EXPECT_EQ(copy.chip.GetCpuSpeed(), 1);
  EXPECT_EQ(copy.chip.GetKey(), 0x0208);
  EXPECT_EQ(copy.chip.InPort(0), 0x02);
  EXPECT_EQ(copy.chip.GetInterruptStatus(), 0x33);
  // Port 6 held 0x91: bit 7 selects RAM and the low bits give page 0x11.
  EXPECT_EQ(copy.chip.GetBankAPage(), 0x11);
  EXPECT_EQ(copy.chip.IsBankARam(), 1);
  EXPECT_EQ(copy.chip.m_bBootPage, 0);
  EXPECT_EQ(copy.chip.GetOutputLatch(0x0D), 0x66);
  // The loaded limit latches take effect, and the timers resume from theirs.
  copy.chip.OutPort(6, 0x15);
  EXPECT_EQ(copy.chip.FetchOpcode(0x4000), 0);
  EXPECT_EQ(copy.chip.IsResetRequested(), 1);
  EXPECT_TRUE(copy.chip.m_timers.AnyRunning());
  EXPECT_EQ(copy.chip.InPort(0x32), 10);

  // Storing again gives the same bytes but the two load defaults.
  platform::Archive again;
  // A third machine loads and stores with nothing in between, since `copy` has by now changed its
  // page and requested a reset.
  sim::GiltMachine third;
  platform::Archive in2(out.Bytes());
  third.chip.Serialize(in2);
  third.chip.Serialize(again);
  std::vector<uint8_t> expected = out.Bytes();
  expected[0x08 + 0x02] = 0xC3;
  expected[0x08 + 0x09] = 0x20;
  EXPECT_EQ(again.Bytes(), expected);
}

TEST(Gatearray1State, ShortSectionThrowsAndChangesNothing) {
  sim::GiltMachine m;
  platform::Archive out;
  m.chip.Serialize(out);
  // 132 of 136 bytes, so the data ends among the last output latches, after all the other fields.
  // Bank A still being on page 0x12 afterwards shows that the load does not apply fields as it
  // reads them.
  std::vector<uint8_t> shortFile(out.Bytes().begin(), out.Bytes().begin() + 132);
  sim::GiltMachine other;
  other.chip.OutPort(6, 0x12);
  platform::Archive tooShort(shortFile);
  EXPECT_THROW(other.chip.Serialize(tooShort), platform::ArchiveError);
  EXPECT_EQ(other.chip.GetBankAPage(), 0x12);
}

}  // namespace

namespace {

// The Gilt Edition's key-press counts, on a machine that only counts steps.
struct CountingMachine : sim::IKeyPressMachine {
  int64_t steps = 0;
  // Number of the step at which the imagined program polls the keyboard. Steps are counted from 1,
  // so 0 means it is not polled.
  int64_t pollAt = 0;
  // Starts at 1, so the full wait in the first case below also shows that PressKey clears it
  // before waiting.
  std::atomic<uint8_t> keyPolled{1};
  std::atomic<uint8_t> displayOff{1};
  sim::CCycleTimer timer;
  int32_t Step() override {
    if (++steps == pollAt) keyPolled = 1;
    return 1;
  }
  bool IsPlaying() override { return true; }
  bool IsAutoPlay() override { return true; }
  sim::CCycleTimer* PlayTimer() override { return &timer; }
};

TEST(Gatearray1Keys, PlayingKeyCounts) {
  sim::Gatearray1 chip;
  CountingMachine m;
  chip.m_pMachine = &m;
  chip.m_pKeyPolled = &m.keyPolled;
  chip.m_pDisplayOffSeen = &m.displayOff;
  chip.PressKey(0x0101);  // never polled
  EXPECT_EQ(m.steps, 1000 + 11 * 60000 + 10000);
  EXPECT_EQ(chip.GetKey(), 0);
  m.steps = 0;
  // The poll falls 5 steps into the second round of 60000. The flag is looked at between rounds,
  // so that round still runs to its end: 1000 + 120000 + 10000 = 131000 steps.
  m.pollAt = 1000 + 60000 + 5;
  chip.PressKey(0x0101);
  EXPECT_EQ(m.steps, 1000 + 2 * 60000 + 10000);
}

TEST(Gatearray1Keys, OnKeyNeverSteps) {
  platform::FakeClock clock;
  // In place before PressKey runs, so that its delays advance the fake clock and ElapsedMs can
  // measure them.
  platform::ScopedClock scoped(clock);
  sim::Gatearray1 chip;
  CountingMachine m;
  chip.m_pMachine = &m;
  chip.m_pKeyPolled = &m.keyPolled;
  chip.m_pDisplayOffSeen = &m.displayOff;
  chip.PressKey(0x2001);  // display never switches off: 11 delays of 25 ms
  EXPECT_EQ(m.steps, 0);
  EXPECT_GE(clock.ElapsedMs(), 11u * 25u);
  EXPECT_EQ(chip.InPort(3) & 8, 8);  // released
}

}  // namespace
