#pragma once
// Operation bodies shared by several opcode pages, and the compile-time loop
// that fills a row of table slots with one handler template. Private to the
// CPU's source files.
#include <utility>

#include "sim/cpu/cz80.h"

namespace z80detail {

// Calls f.template operator()<First + i>() for i in [0, N).
template <int First, int N, class Fn>
inline void ForEach(Fn&& f) {
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (f.template operator()<First + I>(), ...);
  }(std::make_integer_sequence<int, N>{});
}

}  // namespace z80detail

template <int rr>
inline uint16_t Cz80::RR() const {
  if constexpr (rr == 3) return m_SP;
  else return Pair(rr * 2);
}

template <int rr>
inline void Cz80::SetRR(uint16_t v) {
  if constexpr (rr == 3) m_SP = v;
  else SetPair(rr * 2, v);
}

// cc: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M.
template <int cc>
inline bool Cz80::Cond() const {
  constexpr uint8_t masks[4] = {kFlagZ, kFlagC, kFlagPV, kFlagS};
  bool set = (m_reg[F] & masks[cc >> 1]) != 0;
  return (cc & 1) ? set : !set;
}

// op: 0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6 OR, 7 CP.
template <int op>
inline void Cz80::Alu(uint8_t s) {
  const int32_t a = m_reg[A];
  if constexpr (op <= 1) {
    const int32_t c = (op == 1) ? (m_reg[F] & kFlagC) : 0;
    const int32_t r = a + s + c;
    SetFlags8(r, (a & 0xF) + (s & 0xF) + c, kFlagS | kFlagZ | kFlagH | kFlagC, kFlagN, 0);
    SetParityOverflow8(r, a, s, 0);
    m_reg[A] = static_cast<uint8_t>(r);
  } else if constexpr (op == 2 || op == 3 || op == 7) {
    const int32_t c = (op == 3) ? (m_reg[F] & kFlagC) : 0;
    const int32_t r = a - s - c;
    SetFlags8(r, (a & 0xF) - (s & 0xF) - c, kFlagS | kFlagZ | kFlagH | kFlagC, kFlagN, kFlagN);
    SetParityOverflow8(r, a, s, 0);
    if constexpr (op != 7) m_reg[A] = static_cast<uint8_t>(r);
  } else {
    const int32_t r = op == 4 ? (a & s) : op == 5 ? (a ^ s) : (a | s);
    SetFlags8(r, 0, kFlagS | kFlagZ, kFlagH | kFlagN | kFlagC, op == 4 ? kFlagH : 0);
    SetParityOverflow8(r, 0, 0, 1);
    m_reg[A] = static_cast<uint8_t>(r);
  }
}

inline uint8_t Cz80::Inc8(uint8_t v) {
  SetFlags8(v + 1, (v & 0xF) + 1, kFlagS | kFlagZ | kFlagH, kFlagN | kFlagPV, v == 0x7F ? kFlagPV : 0);
  return static_cast<uint8_t>(v + 1);
}

inline uint8_t Cz80::Dec8(uint8_t v) {
  SetFlags8(v - 1, (v & 0xF) - 1, kFlagS | kFlagZ | kFlagH, kFlagN | kFlagPV,
            static_cast<uint8_t>(kFlagN | (v == 0x80 ? kFlagPV : 0)));
  return static_cast<uint8_t>(v - 1);
}

// op: 0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA, 5 SRA, 7 SRL (6 is not documented).
// Sets the CB-form flags: S, Z, H 0, P/V parity, N 0, C.
template <int op>
inline uint8_t Cz80::Rot(uint8_t v) {
  const int32_t cin = m_reg[F] & kFlagC;
  int32_t r;
  int32_t cout;
  if constexpr (op == 0) { cout = v >> 7; r = (v << 1) | cout; }
  else if constexpr (op == 1) { cout = v & 1; r = (v >> 1) | (cout << 7); }
  else if constexpr (op == 2) { cout = v >> 7; r = (v << 1) | cin; }
  else if constexpr (op == 3) { cout = v & 1; r = (v >> 1) | (cin << 7); }
  else if constexpr (op == 4) { cout = v >> 7; r = v << 1; }
  else if constexpr (op == 5) { cout = v & 1; r = (v >> 1) | (v & 0x80); }
  else { static_assert(op == 7); cout = v & 1; r = v >> 1; }
  r &= 0xFF;
  SetFlags8(r, 0, kFlagS | kFlagZ, kFlagH | kFlagN | kFlagC, static_cast<uint8_t>(cout));
  SetParityOverflow8(r, 0, 0, 1);
  return static_cast<uint8_t>(r);
}

// BIT leaves S, P/V, C and bits 5 and 3 alone.
inline void Cz80::Bit(int b, uint8_t v) {
  SetFlags8(0, 0, 0, kFlagZ | kFlagH | kFlagN,
            static_cast<uint8_t>(kFlagH | ((v >> b) & 1 ? 0 : kFlagZ)));
}

// ADD HL,rr and ADD IX/IY,rr: H from bit 11, C from bit 15, N 0.
inline uint16_t Cz80::Add16(uint16_t a, uint16_t b) {
  const int32_t r = a + b;
  SetFlags16(r, (a & 0xFFF) + (b & 0xFFF), kFlagH | kFlagC, kFlagN, 0);
  return static_cast<uint16_t>(r);
}
