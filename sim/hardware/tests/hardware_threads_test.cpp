// The machine runs on its own thread while the UI thread edits watch bits,
// presses keys, moves link lines and paints: under ThreadSanitizer none of
// this may be a data race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sim/hardware/gatearray.h"
#include "sim/hardware/lcd_driver.h"
#include "sim/hardware/mem_store.h"
#include "sim/testing/recording_sim_host.h"

namespace {

TEST(HardwareThreads, UiEditsWhileTheMachineRuns) {
  sim::RecordingSimHost host;
  sim::ScopedSimHost scopedHost(host);
  sim::FlashStore flash(0x80000, 32);
  sim::RamStore ram(0x8000, 32);
  sim::CLcdDriver lcd;
  sim::Gatearray chip;
  chip.m_pStore[0] = &flash;
  chip.m_pStore[1] = &ram;
  chip.m_pLcd = &lcd;
  std::atomic<uint8_t> keyPolled{1}, displayOff{1};
  chip.m_pKeyPolled = &keyPolled;
  chip.m_pDisplayOffSeen = &displayOff;
  lcd.SetDisplayOffFlag(&displayOff);
  std::atomic<bool> running{true};
  std::atomic<int> stops{0};
  ram.SetStopRequest([&] { stops.fetch_add(1); });

  std::thread machine([&] {
    uint32_t n = 0;
    while (running.load()) {
      // What the CPU would do: memory, ports, T-states, the keypad poll.
      const uint16_t a = static_cast<uint16_t>(0xC000 + (n & 0xFF));
      chip.WriteMemory(a, static_cast<uint8_t>(n));
      chip.ReadMemory(a);
      chip.ReadMemory(static_cast<uint16_t>(n & 0x3FFF));
      chip.OutPort(1, 0xFE);
      if (chip.InPort(1) != 0xFF || chip.GetKey()) {
        keyPolled.store(1);
        chip.m_keyEvent.Set();
      }
      chip.OutPort(2, 0xFF);
      chip.InPort(0);
      chip.OutPort(0x11, static_cast<uint8_t>(n));
      if ((n & 0x3FF) == 0) chip.OutPort(0x10, 0x02);
      chip.AddTStates(4);
      chip.IsInterruptPending();
      ++n;
    }
  });

  for (int round = 0; round < 20; ++round) {
    ram.SetFlagBits(0x0010, sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);
    chip.PullLinkLine0();
    lcd.Snapshot();
    (void)lcd.IsDisplayOn();
    chip.SetSlowTimer();
    chip.PressKey(0x0101);  // not playing: Delay, then the key stays down
    ram.ClearFlagBits(0x0010, sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);
    ram.ClearMonitor();
    (void)ram.Peek(0x0010);
    (void)ram.IsPageWritten(0);
    chip.ReleaseLinkLine0();
    chip.ReleaseKeys();
    chip.SetNormalTimer();
    chip.PressOnKey();
    chip.ReleaseKeys();
  }
  running.store(false);
  machine.join();
  EXPECT_EQ(stops.load(), 0);  // every prompt was answered No
}

}  // namespace
