// Measures the hardware's hot path as the CPU drives it: memory reads and
// writes through the gate array's bank map into the stores (flag test
// included), and the per-instruction timer and interrupt checks.
// Prints accesses per second; run a Release build.
#include <chrono>
#include <cstdio>

#include "sim/gatearray.h"
#include "sim/lcd_driver.h"
#include "sim/mem_store.h"

int main() {
  FlashStore flash(0x80000, 32);
  RamStore ram(0x8000, 32);
  CLcdDriver lcd;
  Gatearray chip;
  chip.m_pStore[0] = &flash;
  chip.m_pStore[1] = &ram;
  chip.m_pLcd = &lcd;
  chip.OutPort(6, 0x15);
  chip.OutPort(7, 0x41);
  GatearrayBase& bus = chip;

  constexpr uint32_t kRounds = 200'000'000;
  uint32_t sum = 0;
  auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < kRounds; ++i) {
    const uint16_t a = static_cast<uint16_t>(i);  // code runs mostly in sequence
    sum += bus.ReadMemory(a);
    if ((i & 3) == 0) bus.WriteMemory(static_cast<uint16_t>(0x8000 | (a & 0x7FFF)), static_cast<uint8_t>(i));
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double accesses = kRounds + kRounds / 4.0;
  std::printf("memory: %.1f M accesses/s (%.2f ns each) [%u]\n", accesses / s / 1e6, s * 1e9 / accesses, sum & 1);

  start = std::chrono::steady_clock::now();
  int32_t pending = 0;
  for (uint32_t i = 0; i < kRounds; ++i) {
    bus.AddTStates(4);
    pending += bus.IsInterruptPending();
    if ((i & 0xFFFF) == 0) bus.OutPort(2, 0xFF);
  }
  s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("timer+interrupt: %.1f M instructions/s [%d]\n", kRounds / s / 1e6, pending & 1);
  return 0;
}
