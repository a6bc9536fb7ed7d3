#pragma once
// A CPU on the flat bus with a fake clock, so HALT's sleeps take no time and
// can be counted.
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/clock.h"
#include "sim/cpu/cz80.h"
#include "sim/cpu/flat_bus.h"
#include "testsupport/fake_clock.h"

class CpuTest : public testing::Test {
 public:
  CpuTest() { cpu.m_pHardware = &bus; }

  // Puts the bytes at `at` and points PC there.
  void Code(uint16_t at, std::initializer_list<uint8_t> bytes) {
    bus.Load(at, bytes);
    cpu.m_PC = at;
  }
  uint16_t Pair(int hi) const { return static_cast<uint16_t>((cpu.m_reg[hi] << 8) | cpu.m_reg[hi + 1]); }
  void SetPair(int hi, uint16_t v) {
    cpu.m_reg[hi] = static_cast<uint8_t>(v >> 8);
    cpu.m_reg[hi + 1] = static_cast<uint8_t>(v);
  }
  uint16_t Word(uint16_t a) const {
    return static_cast<uint16_t>(bus.m_mem[a] | (bus.m_mem[static_cast<uint16_t>(a + 1)] << 8));
  }

  platform::FakeClock clock;
  platform::ScopedClock scopedClock{clock};
  sim::FlatBus bus;
  sim::Cz80 cpu;
};
