// The shared flags are written and awaited across threads while the run
// thread steps: the key press waits for the keypad poll, playback flips
// HALT-fast, the LCD marks the display off.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "sim/cpu/cz80.h"
#include "sim/cpu/flat_bus.h"
#include "testsupport/fake_clock.h"

namespace {

TEST(CpuSharedFlags, AKeyPressSeesThePollFromTheRunThread) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  sim::FlatBus bus;
  sim::Cz80 cpu;
  cpu.m_pHardware = &bus;
  // IM 1; loop: LD A,(IY+0x33); EI; HALT. The interrupt handler at 0x38 drops
  // its return address and jumps back to the loop.
  bus.Load(0x0000, {0xED, 0x56, 0xFD, 0x7E, 0x33, 0xFB, 0x76});
  bus.Load(0x0038, {0xE1, 0xC3, 0x02, 0x00});
  bus.m_nPending = 1;
  cpu.m_SP = 0x8000;
  cpu.m_bKeyPolled = 0;

  std::atomic<bool> stop{false};
  std::thread run([&] {
    while (!stop.load()) cpu.Step();
  });
  // The "UI thread": flips HALT-fast, marks the display off, waits for polls.
  int polls = 0;
  for (int i = 0; i < 20; ++i) {
    cpu.m_bHaltFast = static_cast<uint8_t>(i & 1);
    cpu.m_bDisplayOffSeen = 1;
    cpu.m_bKeyPolled = 0;
    if (bus.m_keyEvent.Wait(5000)) ++polls;
  }
  // A wait may have taken an event set before its own clear; the run thread
  // keeps polling, so the flag comes back without anyone clearing it again.
  for (int i = 0; i < 5000 && cpu.m_bKeyPolled.load() == 0; ++i) bus.m_keyEvent.Wait(1);
  stop = true;
  run.join();
  EXPECT_EQ(polls, 20);
  EXPECT_EQ(cpu.m_bKeyPolled.load(), 1);
}

}  // namespace
