/*
 * Computes one MD5 step from the six loaded registers without changing them, so chaining steps
 * means shifting each result back in through ShiftIn.
 */
#include "sim/hardware/md5_unit.h"

#include <bit>

namespace sim {

uint32_t Md5StepUnit::Step(uint8_t rotate, uint8_t function) const {
  const uint32_t b = m_reg[kB], c = m_reg[kC], d = m_reg[kD];
  uint32_t f;
  switch (function & 3) {
    case 0: f = (b & c) | (~b & d); break;
    case 1: f = (b & d) | (c & ~d); break;
    case 2: f = b ^ c ^ d; break;
    default: f = c ^ (b | ~d); break;
  }
  return b + std::rotl(m_reg[kA] + f + m_reg[kX] + m_reg[kT], rotate & 31);
}

void Md5StepUnit::Reset() {
  for (uint32_t& r : m_reg) r = 0;
}

}  // namespace sim
