/*
 * Turns control, count and latch bytes into divisors and reloads, then counts the timers down and
 * reports which ran out. Program starts a timer and sets its bit in m_nRunning, which lets
 * CountDown skip the work when none runs.
 */
#include "sim/hardware/crystal_timer.h"

namespace sim {

uint32_t CrystalTimers::Divisor(uint8_t control, uint8_t speedLatch, uint8_t factorLatch) {
  switch (control & 0xC0) {
    case 0x00:
      return 0;
    case 0x40:
    case 0x80:
      // Control 0x45 gives divisor 5; a count of 10 then makes the reload 50.
      return control & 0x3F;
    default: {
      uint32_t factor;
      switch (speedLatch & 3) {
        case 1: factor = (factorLatch & 3) + 1; break;
        // Bits 4-2 hold this factor less one: latch 0x0C gives 4.
        case 2: factor = ((factorLatch >> 2) & 7) + 1; break;
        case 3: factor = (factorLatch >> 5) + 1; break;
        default: factor = 1; break;
      }
      return factor * kFactorBase;
    }
  }
}

void CrystalTimers::Program(int i, uint8_t control, uint8_t count, uint8_t speedLatch, uint8_t factorLatch) {
  CCycleTimer& t = m_timer[i];
  t.SetDivisor(Divisor(control, speedLatch, factorLatch));
  t.SetReload(t.GetDivisor() * count);
  // With bit 6 clear the new divisor and reload are kept, but the run state is not touched.
  if (!(control & 0x40)) return;
  if (t.m_nReload == 0) {
    Stop(i);
    return;
  }
  t.Enable();
  t.m_bFired = 0;
  m_nRunning |= static_cast<uint8_t>(1u << i);
}

uint8_t CrystalTimers::ReadCounter(int i) const {
  const CCycleTimer& t = m_timer[i];
  if (t.GetDivisor() == 0) return 0;
  // Rounds down: 23 T-states left at divisor 5 read as 4.
  return static_cast<uint8_t>(static_cast<uint32_t>(t.GetCounter()) / t.GetDivisor());
}

uint8_t CrystalTimers::CountRunning(int32_t tstates) {
  uint8_t fired = 0;
  for (int i = 0; i < kTimers; ++i) {
    CCycleTimer& t = m_timer[i];
    t.CountDown(tstates);
    if (t.m_bFired && t.m_bEnabled) {
      t.m_bFired = 0;
      fired |= static_cast<uint8_t>(0x20u << i);
    }
  }
  return fired;
}

void CrystalTimers::Reset() {
  for (CCycleTimer& t : m_timer) t = CCycleTimer();
  m_nRunning = 0;
}

}  // namespace sim
