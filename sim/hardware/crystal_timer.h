#pragma once
// The Gilt Edition's three crystal timers. Each counts T-states down from
// divisor x count and raises its interrupt status bit (5, 6, 7) when it runs
// out, then reloads and keeps running.
//
// A timer whose reload comes out 0 (no clock selected, a divisor of 0 from
// the control byte, or a count of 0) stays idle: it neither counts nor fires.
// Counting it would fire on every instruction and bury the machine in
// interrupts, which no program can mean.
#include <climits>
#include <cstdint>

#include "sim/hardware/gatearray_base.h"

namespace sim {

class CrystalTimers {
 public:
  static constexpr int kTimers = 3;
  // The base that the port-0x2F factor multiplies for control bits 7-6 = 11;
  // 1 keeps that mode's divisor equal to the factor itself.
  static constexpr uint32_t kFactorBase = 1;

  // The divisor of a control byte; `speedLatch` is the CPU-speed port's latch
  // (0x20) and `factorLatch` the latch of port 0x2F.
  static uint32_t Divisor(uint8_t control, uint8_t speedLatch, uint8_t factorLatch);

  // A control write: bit 6 clear stops the timer.
  void Control(int i, uint8_t control) {
    if (!(control & 0x40)) Stop(i);
  }
  // Divisor and reload computed anew; with bit 6 of the control byte set the
  // timer (re)starts at its reload, unless that reload is 0.
  void Program(int i, uint8_t control, uint8_t count, uint8_t speedLatch, uint8_t factorLatch);
  // The count port's read: T-states left divided by the divisor, 0 for
  // divisor 0.
  uint8_t ReadCounter(int i) const;
  // Counts every running timer down; returns the interrupt status bits of the
  // timers that ran out.
  uint8_t CountDown(int32_t tstates) {
    if (!m_nRunning) return 0;
    return CountRunning(tstates);
  }
  bool AnyRunning() const { return m_nRunning != 0; }
  // T-states until the first enabled timer runs out (at least 1); only
  // meaningful while AnyRunning().
  int32_t Distance() const {
    int32_t d = INT32_MAX;
    for (const CCycleTimer& t : m_timer)
      if (t.m_bEnabled && t.m_nCounter < d) d = t.m_nCounter;
    return d > 1 ? d : 1;
  }
  // Back to the construction state: stopped, divisor 1.
  void Reset();

  CCycleTimer m_timer[kTimers];

 private:
  void Stop(int i) {
    m_timer[i].Disable();
    m_nRunning &= static_cast<uint8_t>(~(1u << i));
  }
  uint8_t CountRunning(int32_t tstates);

  uint8_t m_nRunning = 0;  // bit i: timer i enabled
};

}  // namespace sim
