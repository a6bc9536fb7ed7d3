// The CPU runs through the direct windows on its own thread while the UI
// thread sets and clears watch bits, clears monitor marks and page-written
// flags, raises interrupt status and stops the run: under ThreadSanitizer
// none of this may be a data race, and every stop takes effect.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "sim/cpu/cz80.h"
#include "sim/hardware/gatearray.h"
#include "sim/hardware/mem_store.h"
#include "sim/testing/recording_sim_host.h"

namespace {

TEST(DirectPathThreads, UiEditsFlagsWhileTheCpuRuns) {
  sim::RecordingSimHost host;
  sim::ScopedSimHost scopedHost(host);
  sim::FlashStore flash(0x80000, 32);
  sim::RamStore ram(0x8000, 32);
  sim::Gatearray chip;
  chip.m_pStore[0] = &flash;
  chip.m_pStore[1] = &ram;
  chip.Reset();
  chip.OutPort(7, 0x41);  // bank B: RAM page 1
  // IM 1; EI; loop: LD HL,8000h / LD B,0 / inner: LD A,(HL); INC A; LD (HL),A;
  // INC HL; DJNZ inner; JR loop. Interrupts: acknowledge all, EI, RET.
  const uint8_t program[] = {0xED, 0x56, 0xFB, 0x21, 0x00, 0x80, 0x06, 0x00, 0x7E, 0x3C,
                             0x77, 0x23, 0x10, 0xFA, 0x18, 0xF3};
  for (uint32_t i = 0; i < sizeof program; ++i) flash.WriteRaw(i, program[i]);
  const uint8_t handler[] = {0x3E, 0xFF, 0xD3, 0x03, 0xFB, 0xC9};
  for (uint32_t i = 0; i < sizeof handler; ++i) flash.WriteRaw(0x38 + i, handler[i]);
  sim::Cz80 cpu;
  cpu.m_pHardware = &chip;
  cpu.m_SP = 0xFFF0;
  std::atomic<int32_t> running{1};
  std::atomic<bool> quit{false};
  std::atomic<uint32_t> runs{0};

  std::thread machine([&] {
    while (!quit.load()) {
      running.store(1);
      const auto r = cpu.Run({.tstates = 20000, .keepRunning = &running});
      EXPECT_NE(r.stop, sim::Cz80::RunStop::kInvalid);
      runs.fetch_add(1);
    }
  });

  for (int round = 0; round < 200; ++round) {
    const uint32_t o = 0x4000 + static_cast<uint32_t>(round % 256);
    ram.SetFlagBits(o, sim::MemStore::kWriteWatch);  // prompts answer No
    ram.ClearFlagBits(o, sim::MemStore::kWriteWatch);
    if (round % 50 == 0) ram.ClearMonitor();
    ram.ClearPageWritten(1);
    (void)ram.Peek(o);
    chip.PressOnKey();
    chip.ReleaseKeys();
    // Stop the current run and wait until the machine thread has finished
    // one, so every round overlaps a run.
    const uint32_t seen = runs.load();
    running.store(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs.load() == seen && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
  quit.store(true);
  running.store(0);
  machine.join();
  EXPECT_GE(runs.load(), 200u);
}

}  // namespace
