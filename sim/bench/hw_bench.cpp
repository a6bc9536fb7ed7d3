// Measures the hardware's hot path as the CPU drives it: opcode fetches, memory
// reads and writes through the gate array's bank map into the stores (flag
// test included), and the per-instruction timer and interrupt checks, for the
// standard chip and the Gilt Edition's (without and with execution limits).
// Prints accesses per second; run a Release build.
#include <chrono>
#include <cstdio>

#include "sim/hardware/gatearray.h"
#include "sim/hardware/gatearray1.h"
#include "sim/hardware/lcd_driver.h"
#include "sim/hardware/mem_store.h"

namespace {

constexpr uint32_t kRounds = 200'000'000;

void Measure(const char* label, GatearrayBase& bus, uint8_t timerPort) {
  uint32_t sum = 0;
  auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < kRounds; ++i) {
    const uint16_t a = static_cast<uint16_t>(i);  // code runs mostly in sequence
    sum += (i & 1) ? bus.ReadMemory(a) : bus.FetchOpcode(a);
    if ((i & 3) == 0) bus.WriteMemory(static_cast<uint16_t>(0x8000 | (a & 0x7FFF)), static_cast<uint8_t>(i));
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double accesses = kRounds + kRounds / 4.0;
  std::printf("%-16s memory: %.1f M accesses/s (%.2f ns each) [%u]\n", label, accesses / s / 1e6,
              s * 1e9 / accesses, sum & 1);

  start = std::chrono::steady_clock::now();
  int32_t pending = 0;
  for (uint32_t i = 0; i < kRounds; ++i) {
    bus.AddTStates(4);
    pending += bus.IsInterruptPending();
    if ((i & 0xFFFF) == 0) bus.OutPort(2, 0xFF);
  }
  s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-16s timer+interrupt: %.1f M instructions/s [%d]%s\n", label, kRounds / s / 1e6, pending & 1,
              timerPort ? " (crystal timer running)" : "");
}

template <class Chip>
void Run(const char* label, const char* modelKey, uint8_t bankA, uint8_t bankB, bool limits) {
  const StoreSizes sizes = StoreSizesFor(modelKey);
  FlashStore flash(sizes.flash, sizes.pageFlags);
  RamStore ram(sizes.ram, sizes.pageFlags);
  CLcdDriver lcd;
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
  Run<Gatearray>("Gatearray", "QWK5Plus", 0x15, 0x41, false);
  Run<Gatearray1>("Gatearray1", "QWK5pg", 0x15, 0x81, false);
  Run<Gatearray1>("Gatearray1+lim", "QWK5pg", 0x15, 0x81, true);
  return 0;
}
