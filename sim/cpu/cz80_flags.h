#pragma once
// The flag routines of Cz80, inline so that handlers passing constant masks
// compile down to a few instructions. Included at the end of cz80.h.
#include <bit>

namespace sim {

namespace z80detail {

// S and Z of a result byte, and the same with P/V set for even parity: what
// every 8-bit result decides the same way, looked up in one load.
struct FlagTables {
  uint8_t sz[256];
  uint8_t szp[256];
};
constexpr FlagTables MakeFlagTables() {
  FlagTables t{};
  for (int r = 0; r < 256; ++r) {
    t.sz[r] = static_cast<uint8_t>((r & Cz80::kFlagS) | (r == 0 ? Cz80::kFlagZ : 0));
    t.szp[r] = static_cast<uint8_t>(t.sz[r] | ((std::popcount(static_cast<unsigned>(r)) & 1) ? 0 : Cz80::kFlagPV));
  }
  return t;
}
inline constexpr FlagTables kFlagTables = MakeFlagTables();

}  // namespace z80detail

// Forced bits first (F := F AND NOT mask OR values, and they leave the compute
// mask), then S, Z, H and C from the unclipped result and half sum. A negative
// half or result (a borrow) reads as a huge unsigned value and so sets H or C.
inline void Cz80::SetFlags8(int32_t result, int32_t half, uint8_t compute, uint8_t forcedMask,
                            uint8_t forced) {
  uint8_t f = static_cast<uint8_t>((m_reg[F] & ~forcedMask) | forced);
  compute = static_cast<uint8_t>(compute & ~forcedMask);
  if (compute & kFlagS) f = static_cast<uint8_t>((f & ~kFlagS) | (result & 0x80));
  if (compute & kFlagZ) f = static_cast<uint8_t>((f & ~kFlagZ) | ((result & 0xFF) == 0 ? kFlagZ : 0));
  if (compute & kFlagH)
    f = static_cast<uint8_t>((f & ~kFlagH) | (static_cast<uint32_t>(half) > 15 ? kFlagH : 0));
  if (compute & kFlagC)
    f = static_cast<uint8_t>((f & ~kFlagC) | (static_cast<uint32_t>(result) > 0xFF ? kFlagC : 0));
  m_reg[F] = f;
}

inline void Cz80::SetFlags16(int32_t result, int32_t half, uint8_t compute, uint8_t forcedMask,
                             uint8_t forced) {
  uint8_t f = static_cast<uint8_t>((m_reg[F] & ~forcedMask) | forced);
  compute = static_cast<uint8_t>(compute & ~forcedMask);
  if (compute & kFlagS) f = static_cast<uint8_t>((f & ~kFlagS) | ((result & 0x8000) ? kFlagS : 0));
  if (compute & kFlagZ) f = static_cast<uint8_t>((f & ~kFlagZ) | ((result & 0xFFFF) == 0 ? kFlagZ : 0));
  if (compute & kFlagH)
    f = static_cast<uint8_t>((f & ~kFlagH) | (static_cast<uint32_t>(half) > 0xFFF ? kFlagH : 0));
  if (compute & kFlagC)
    f = static_cast<uint8_t>((f & ~kFlagC) | (static_cast<uint32_t>(result) > 0xFFFF ? kFlagC : 0));
  m_reg[F] = f;
}

// Parity mode: P/V := even parity of the low byte. Otherwise overflow of a op b,
// the operation read from N, which callers therefore set first.
inline void Cz80::SetParityOverflow8(int32_t result, int32_t a, int32_t b, int32_t parityMode) {
  bool pv;
  if (parityMode) {
    pv = (std::popcount(static_cast<uint32_t>(result & 0xFF)) & 1) == 0;
  } else if (m_reg[F] & kFlagN) {
    pv = ((a ^ b) & 0x80) && ((a ^ result) & 0x80);
  } else {
    pv = !((a ^ b) & 0x80) && ((a ^ result) & 0x80);
  }
  m_reg[F] = static_cast<uint8_t>((m_reg[F] & ~kFlagPV) | (pv ? kFlagPV : 0));
}

inline void Cz80::SetParityOverflow16(int32_t result, int32_t a, int32_t b, int32_t parityMode) {
  bool pv;
  if (parityMode) {
    pv = (std::popcount(static_cast<uint32_t>(result & 0xFFFF)) & 1) == 0;
  } else if (m_reg[F] & kFlagN) {
    pv = ((a ^ b) & 0x8000) && ((a ^ result) & 0x8000);
  } else {
    pv = !((a ^ b) & 0x8000) && ((a ^ result) & 0x8000);
  }
  m_reg[F] = static_cast<uint8_t>((m_reg[F] & ~kFlagPV) | (pv ? kFlagPV : 0));
}

inline int32_t Cz80::ParityOfA() const { return (std::popcount(static_cast<uint32_t>(m_reg[A])) & 1) == 0; }

}  // namespace sim
