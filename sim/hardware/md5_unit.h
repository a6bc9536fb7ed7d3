#pragma once
// The Gilt Edition's hashing step unit: six 32-bit registers loaded a byte at
// a time, and one step of the MD5 compression function (RFC 1321) over them.
// Software runs a whole digest by loading a, b, c, d, the message word and
// the additive constant for each of the 64 steps and reading the result.
#include <cstdint>

namespace sim {

class Md5StepUnit {
 public:
  enum Reg : int { kA = 0, kB, kC, kD, kX, kT, kRegs };

  // Shifts one byte in from the top, so four writes load a value least
  // significant byte first.
  void ShiftIn(int reg, uint8_t byte) {
    m_reg[reg] = (m_reg[reg] >> 8) | (uint32_t{byte} << 24);
  }
  // B + ((A + f(B, C, D) + X + T) rotated left by `rotate`), modulo 2^32,
  // where f is F, G, H or I for function 0-3 (only bits 0-1 count). The
  // rotation is taken modulo 32, as a rotation is.
  uint32_t Step(uint8_t rotate, uint8_t function) const;
  void Reset();

  uint32_t m_reg[kRegs] = {};
};

}  // namespace sim
