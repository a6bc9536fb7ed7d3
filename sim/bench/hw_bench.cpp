// Measures the hardware's hot path as the CPU drives it: opcode fetches, memory
// reads and writes through the gate array's bank map into the stores (flag
// test included), and the per-instruction timer and interrupt checks, for the
// standard chip and the Gilt Edition's (without and with execution limits).
// Prints accesses per second of process CPU time, with wall time beside it,
// the median of 5 runs; run a Release build.
#include <cstdio>

#include "sim/hardware/gatearray.h"
#include "sim/hardware/gatearray1.h"
#include "sim/hardware/lcd_driver.h"
#include "sim/hardware/mem_store.h"
#include "testsupport/bench_timing.h"

namespace {

constexpr uint32_t kRounds = 40'000'000;
constexpr int kRuns = 5;

void Measure(const char* label, sim::GatearrayBase& bus, uint8_t timerPort) {
  uint32_t sum = 0;
  testsupport::BenchFigure memory, timer;
  for (int run = 0; run < kRuns; ++run) {
    const testsupport::BenchStopwatch watch;
    for (uint32_t i = 0; i < kRounds; ++i) {
      const uint16_t a = static_cast<uint16_t>(i);  // code runs mostly in sequence
      sum += (i & 1) ? bus.ReadMemory(a) : bus.FetchOpcode(a);
      if ((i & 3) == 0) bus.WriteMemory(static_cast<uint16_t>(0x8000 | (a & 0x7FFF)), static_cast<uint8_t>(i));
    }
    memory.Add(watch.Elapsed(), kRounds + kRounds / 4.0);
  }
  std::printf("%-16s memory: %s (%.2f ns each) [%u]\n", label, memory.RateText(1e6, "M accesses/s").c_str(),
              memory.CpuCost() * 1e9, sum & 1);

  int32_t pending = 0;
  for (int run = 0; run < kRuns; ++run) {
    const testsupport::BenchStopwatch watch;
    for (uint32_t i = 0; i < kRounds; ++i) {
      bus.AddTStates(4);
      pending += bus.IsInterruptPending();
      if ((i & 0xFFFF) == 0) bus.OutPort(2, 0xFF);
    }
    timer.Add(watch.Elapsed(), kRounds);
  }
  std::printf("%-16s timer+interrupt: %s [%d]%s\n", label, timer.RateText(1e6, "M instructions/s").c_str(),
              pending & 1, timerPort ? " (crystal timer running)" : "");
}

template <class Chip>
void Run(const char* label, const char* modelKey, uint8_t bankA, uint8_t bankB, bool limits) {
  const sim::StoreSizes sizes = sim::StoreSizesFor(modelKey);
  sim::FlashStore flash(sizes.flash, sizes.pageFlags);
  sim::RamStore ram(sizes.ram, sizes.pageFlags);
  sim::CLcdDriver lcd;
  Chip chip;
  chip.m_pStore[0] = &flash;
  chip.m_pStore[1] = &ram;
  chip.m_pLcd = &lcd;
  chip.OutPort(6, bankA);
  chip.OutPort(7, bankB);
  uint8_t timerPort = 0;
  if (limits) {
    // Limits that the fetches never violate, so every fetch takes the check.
    chip.SetPortValue(0x22, 0x30);
    chip.SetPortValue(0x23, 0x40);
    chip.OutPort(0x30, 0x45);
    chip.OutPort(0x32, 200);
    timerPort = 0x30;
  }
  Measure(label, chip, timerPort);
}

}  // namespace

int main() {
  Run<sim::Gatearray>("Gatearray", "QWK5Plus", 0x15, 0x41, false);
  Run<sim::Gatearray1>("Gatearray1", "QWK5pg", 0x15, 0x81, false);
  Run<sim::Gatearray1>("Gatearray1+lim", "QWK5pg", 0x15, 0x81, true);
  return 0;
}
