// Unprefixed arithmetic, logic, increments, accumulator rotates and the
// flag instructions.
#include "sim/cpu/cz80_ops.h"

namespace sim {

using z80detail::ForEach;

template <int op, int r>
void Cz80::AluR() {
  Alu<op>(m_reg[r]);
  m_instrTStates = 4;
}

template <int op>
void Cz80::AluN() {
  Alu<op>(Imm8());
  m_instrTStates = 7;
}

template <int op>
void Cz80::AluHL() {
  Alu<op>(ReadByte(Pair(H)));
  m_instrTStates = 7;
}

template <int r>
void Cz80::IncR8() {
  m_reg[r] = Inc8(m_reg[r]);
  m_instrTStates = 4;
}

template <int r>
void Cz80::DecR8() {
  m_reg[r] = Dec8(m_reg[r]);
  m_instrTStates = 4;
}

void Cz80::IncHLInd() {
  const uint16_t a = Pair(H);
  WriteByte(Inc8(ReadByte(a)), a);
  m_instrTStates = 11;
}

void Cz80::DecHLInd() {
  const uint16_t a = Pair(H);
  WriteByte(Dec8(ReadByte(a)), a);
  m_instrTStates = 11;
}

template <int rr>
void Cz80::IncRR() {
  SetRR<rr>(static_cast<uint16_t>(RR<rr>() + 1));
  m_instrTStates = 6;
}

template <int rr>
void Cz80::DecRR() {
  SetRR<rr>(static_cast<uint16_t>(RR<rr>() - 1));
  m_instrTStates = 6;
}

template <int rr>
void Cz80::AddHLRR() {
  SetPair(H, Add16(Pair(H), RR<rr>()));
  m_instrTStates = 11;
}

// RLCA, RRCA, RLA, RRA: the CB rotate on A, but S, Z and P/V stay.
template <int op>
void Cz80::RotA() {
  const uint8_t keep = m_reg[F] & (kFlagS | kFlagZ | kFlagPV | 0x28);
  m_reg[A] = Rot<op>(m_reg[A]);
  m_reg[F] = static_cast<uint8_t>(keep | (m_reg[F] & kFlagC));
  m_instrTStates = 4;
}

// The chip's decimal adjust for every A, C, H and N: the correction comes from
// the low nibble and H, and from A above 0x99 and C; H afterwards is the
// nibble carry or borrow of that correction.
void Cz80::Daa() {
  const uint8_t a = m_reg[A], f = m_reg[F];
  const int lo = a & 0x0F;
  uint8_t diff = 0, carry = f & kFlagC;
  if ((f & kFlagH) || lo > 9) diff |= 0x06;
  if (carry || a > 0x99) {
    diff |= 0x60;
    carry = kFlagC;
  }
  const bool sub = (f & kFlagN) != 0;
  const bool half = sub ? ((f & kFlagH) && lo < 6) : lo > 9;
  m_reg[A] = static_cast<uint8_t>(sub ? a - diff : a + diff);
  SetFlags8(m_reg[A], 0, kFlagS | kFlagZ, kFlagH | kFlagC,
            static_cast<uint8_t>((half ? kFlagH : 0) | carry));
  SetParityOverflow8(m_reg[A], 0, 0, 1);
}

void Cz80::DaaOp() {
  Daa();
  m_instrTStates = 4;
}

void Cz80::Cpl() {
  m_reg[A] = static_cast<uint8_t>(~m_reg[A]);
  m_reg[F] |= kFlagH | kFlagN;
  m_instrTStates = 4;
}

void Cz80::Scf() {
  m_reg[F] = static_cast<uint8_t>((m_reg[F] & ~(kFlagH | kFlagN)) | kFlagC);
  m_instrTStates = 4;
}

// H takes the old carry, as on the chip; clearing the carry also clears bit 5.
void Cz80::Ccf() {
  uint8_t f = static_cast<uint8_t>(m_reg[F] & ~(kFlagN | kFlagH));
  if (f & kFlagC) f = static_cast<uint8_t>((f & ~(kFlagC | 0x20)) | kFlagH);
  else f |= kFlagC;
  m_reg[F] = f;
  m_instrTStates = 4;
}

void Cz80::InstallAlu() {
  Handler* t = s_handlers[kMain];
  ForEach<0x80, 64>([&]<int op>() {
    constexpr int alu = (op >> 3) & 7, r = op & 7;
    if constexpr (r == 6) t[op] = &Op<&Cz80::AluHL<alu>>;
    else t[op] = &Op<&Cz80::AluR<alu, r>>;
  });
  ForEach<0, 8>([&]<int k>() {
    t[0xC6 | (k << 3)] = &Op<&Cz80::AluN<k>>;
    if constexpr (k != 6) {
      t[0x04 | (k << 3)] = &Op<&Cz80::IncR8<k>>;
      t[0x05 | (k << 3)] = &Op<&Cz80::DecR8<k>>;
    }
  });
  t[0x34] = &Op<&Cz80::IncHLInd>;
  t[0x35] = &Op<&Cz80::DecHLInd>;
  ForEach<0, 4>([&]<int rr>() {
    t[0x03 | (rr << 4)] = &Op<&Cz80::IncRR<rr>>;
    t[0x0B | (rr << 4)] = &Op<&Cz80::DecRR<rr>>;
    t[0x09 | (rr << 4)] = &Op<&Cz80::AddHLRR<rr>>;
    t[0x07 | (rr << 3)] = &Op<&Cz80::RotA<rr>>;
  });
  t[0x27] = &Op<&Cz80::DaaOp>;
  t[0x2F] = &Op<&Cz80::Cpl>;
  t[0x37] = &Op<&Cz80::Scf>;
  t[0x3F] = &Op<&Cz80::Ccf>;
}

}  // namespace sim
