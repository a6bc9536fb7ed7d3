#pragma once
// Operation bodies shared by several opcode pages, and the compile-time loop
// that fills a row of table slots with one handler template. Private to the
// CPU's source files.
#include <utility>

#include "sim/cpu/cz80.h"

namespace sim {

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

// The 8-bit operations set their flags straight from the operands and the
// unclipped result: S and Z (and parity) from the table; H is the carry or
// borrow out of bit 3, which shows in bit 4 of a ^ s ^ r; C is bit 8 of r
// (a borrow makes r negative, so bit 8 is set then too); V is set when the
// result's sign cannot come from the operands' signs. Bits 5 and 3 of F are
// never computed: they keep their old value.
inline constexpr uint8_t kKeep53 = 0x28;

// op: 0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6 OR, 7 CP.
template <int op>
inline void Cz80::Alu(uint8_t s) {
  using z80detail::kFlagTables;
  const uint32_t a = m_reg[A];
  const uint8_t keep = m_reg[F] & kKeep53;
  if constexpr (op <= 1) {
    const uint32_t c = (op == 1) ? (m_reg[F] & kFlagC) : 0;
    const uint32_t r = a + s + c;
    m_reg[F] = static_cast<uint8_t>(keep | kFlagTables.sz[r & 0xFF] | ((a ^ s ^ r) & kFlagH) |
                                    (((a ^ r) & (s ^ r) & 0x80) >> 5) | (r >> 8));
    m_reg[A] = static_cast<uint8_t>(r);
  } else if constexpr (op == 2 || op == 3 || op == 7) {
    const uint32_t c = (op == 3) ? (m_reg[F] & kFlagC) : 0;
    const uint32_t r = a - s - c;
    m_reg[F] = static_cast<uint8_t>(keep | kFlagTables.sz[r & 0xFF] | ((a ^ s ^ r) & kFlagH) |
                                    (((a ^ s) & (a ^ r) & 0x80) >> 5) | kFlagN | ((r >> 8) & kFlagC));
    if constexpr (op != 7) m_reg[A] = static_cast<uint8_t>(r);
  } else {
    const uint32_t r = op == 4 ? (a & s) : op == 5 ? (a ^ s) : (a | s);
    m_reg[F] = static_cast<uint8_t>(keep | kFlagTables.szp[r] | (op == 4 ? kFlagH : 0));
    m_reg[A] = static_cast<uint8_t>(r);
  }
}

// INC and DEC leave C alone; H when the low nibble wraps, V at 0x7F -> 0x80
// (INC) and 0x80 -> 0x7F (DEC).
inline uint8_t Cz80::Inc8(uint8_t v) {
  const uint8_t r = static_cast<uint8_t>(v + 1);
  m_reg[F] = static_cast<uint8_t>((m_reg[F] & (kKeep53 | kFlagC)) | z80detail::kFlagTables.sz[r] |
                                  ((r & 0x0F) == 0 ? kFlagH : 0) | (v == 0x7F ? kFlagPV : 0));
  return r;
}

inline uint8_t Cz80::Dec8(uint8_t v) {
  const uint8_t r = static_cast<uint8_t>(v - 1);
  m_reg[F] = static_cast<uint8_t>((m_reg[F] & (kKeep53 | kFlagC)) | z80detail::kFlagTables.sz[r] | kFlagN |
                                  ((v & 0x0F) == 0 ? kFlagH : 0) | (v == 0x80 ? kFlagPV : 0));
  return r;
}

// op: 0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA, 5 SRA, 7 SRL (6 is not documented).
// Sets the CB-form flags: S, Z, H 0, P/V parity, N 0, C.
template <int op>
inline uint8_t Cz80::Rot(uint8_t v) {
  const uint32_t cin = m_reg[F] & kFlagC;
  uint32_t r;
  uint32_t cout;
  if constexpr (op == 0) { cout = v >> 7; r = (v << 1) | cout; }
  else if constexpr (op == 1) { cout = v & 1; r = (v >> 1) | (cout << 7); }
  else if constexpr (op == 2) { cout = v >> 7; r = (v << 1) | cin; }
  else if constexpr (op == 3) { cout = v & 1; r = (v >> 1) | (cin << 7); }
  else if constexpr (op == 4) { cout = v >> 7; r = v << 1; }
  else if constexpr (op == 5) { cout = v & 1; r = (v >> 1) | (v & 0x80); }
  else { static_assert(op == 7); cout = v & 1; r = v >> 1; }
  r &= 0xFF;
  m_reg[F] = static_cast<uint8_t>((m_reg[F] & kKeep53) | z80detail::kFlagTables.szp[r] | cout);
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

}  // namespace sim
