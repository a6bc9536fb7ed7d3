// Unprefixed loads, stack operations and exchanges. None touches the flags.
#include "sim/cpu/cz80_ops.h"

namespace sim {

using z80detail::ForEach;

// The template arguments are the opcode's register fields, used directly as indexes into m_reg.
// InstallLoads never passes 6, which stands for the byte at HL.
template <int d, int s>
void Cz80::LdRR() {
  m_reg[d] = m_reg[s];
  m_instrTStates = 4;
}

template <int d>
void Cz80::LdRN() {
  m_reg[d] = Imm8();
  m_instrTStates = 7;
}

template <int d>
void Cz80::LdRHL() {
  m_reg[d] = ReadByte(Pair(H));
  m_instrTStates = 7;
}

template <int s>
void Cz80::LdHLR() {
  WriteByte(m_reg[s], Pair(H));
  m_instrTStates = 7;
}

void Cz80::LdHLN() {
  // The order in which the two arguments are evaluated doesn't matter, because fetching the
  // immediate leaves H and L alone.
  WriteByte(Imm8(), Pair(H));
  m_instrTStates = 10;
}

template <int rr>
void Cz80::LdAInd() {
  m_reg[A] = ReadByte(RR<rr>());
  m_instrTStates = 7;
}

template <int rr>
void Cz80::LdIndA() {
  WriteByte(m_reg[A], RR<rr>());
  m_instrTStates = 7;
}

void Cz80::LdANn() {
  m_reg[A] = ReadByte(Imm16());
  m_instrTStates = 13;
}

void Cz80::LdNnA() {
  WriteByte(m_reg[A], Imm16());
  m_instrTStates = 13;
}

// Unlike in PushRR and PopRR, rr 3 is SP here, through SetRR.
template <int rr>
void Cz80::LdRRNn() {
  SetRR<rr>(Imm16());
  m_instrTStates = 10;
}

void Cz80::LdHLInd() {
  SetPair(H, ReadWord(Imm16()));
  m_instrTStates = 16;
}

void Cz80::LdIndHL() {
  WriteWord(Imm16(), Pair(H));
  m_instrTStates = 16;
}

void Cz80::LdSPHL() {
  m_SP = Pair(H);
  m_instrTStates = 6;
}

// rr 3 is AF here: A is the high byte, F the low.
template <int rr>
void Cz80::PushRR() {
  Push(rr == 3 ? static_cast<uint16_t>((m_reg[A] << 8) | m_reg[F]) : RR<rr>());
  m_instrTStates = 11;
}

template <int rr>
void Cz80::PopRR() {
  const uint16_t v = Pop();
  if constexpr (rr == 3) {
    m_reg[A] = static_cast<uint8_t>(v >> 8);
    // F is replaced whole, bits 5 and 3 included, so PUSH AF followed by POP AF restores it
    // exactly.
    m_reg[F] = static_cast<uint8_t>(v);
  } else {
    SetRR<rr>(v);
  }
  m_instrTStates = 10;
}

void Cz80::ExDEHL() {
  std::swap(m_reg[D], m_reg[H]);
  std::swap(m_reg[E], m_reg[L]);
  m_instrTStates = 4;
}

void Cz80::ExAF() {
  std::swap(m_reg[A], m_altReg[A]);
  std::swap(m_reg[F], m_altReg[F]);
  m_instrTStates = 4;
}

void Cz80::Exx() {
  // Relies on B to L having consecutive indexes; A and F stay put, as ExAF swaps them.
  for (int r = B; r <= L; ++r) std::swap(m_reg[r], m_altReg[r]);
  m_instrTStates = 4;
}

void Cz80::ExSPHL() {
  // Each stack byte is read before it is overwritten, low byte first. SP itself doesn't move.
  uint8_t v = ReadByte(m_SP);
  WriteByte(m_reg[L], m_SP);
  m_reg[L] = v;
  // The cast wraps the address: with SP at 0xFFFF the high byte is at 0x0000.
  const uint16_t hi = static_cast<uint16_t>(m_SP + 1);
  v = ReadByte(hi);
  WriteByte(m_reg[H], hi);
  m_reg[H] = v;
  m_instrTStates = 19;
}

void Cz80::InstallLoads() {
  Handler* t = s_handlers[kMain];
  // Opcode 0x7E gives d 7 and s 6, so LdRHL<7> loads A from (HL). 0x76 has 6 in both fields and
  // matches no branch, which leaves that slot to Halt.
  ForEach<0x40, 64>([&]<int op>() {
    constexpr int d = (op >> 3) & 7, s = op & 7;
    if constexpr (d != 6 && s != 6) t[op] = &Op<&Cz80::LdRR<d, s>>;
    else if constexpr (d != 6 && s == 6) t[op] = &Op<&Cz80::LdRHL<d>>;
    else if constexpr (d == 6 && s != 6) t[op] = &Op<&Cz80::LdHLR<s>>;
  });
  // Field 6 would be opcode 0x36, which LdHLN takes below.
  ForEach<0, 8>([&]<int r>() {
    if constexpr (r != 6) t[0x06 | (r << 3)] = &Op<&Cz80::LdRN<r>>;
  });
  t[0x36] = &Op<&Cz80::LdHLN>;
  t[0x0A] = &Op<&Cz80::LdAInd<0>>;
  t[0x1A] = &Op<&Cz80::LdAInd<1>>;
  t[0x02] = &Op<&Cz80::LdIndA<0>>;
  t[0x12] = &Op<&Cz80::LdIndA<1>>;
  t[0x3A] = &Op<&Cz80::LdANn>;
  t[0x32] = &Op<&Cz80::LdNnA>;
  // With rr 3, 0x31 loads SP while 0xF5 and 0xF1 push and pop AF.
  ForEach<0, 4>([&]<int rr>() {
    t[0x01 | (rr << 4)] = &Op<&Cz80::LdRRNn<rr>>;
    t[0xC5 | (rr << 4)] = &Op<&Cz80::PushRR<rr>>;
    t[0xC1 | (rr << 4)] = &Op<&Cz80::PopRR<rr>>;
  });
  t[0x2A] = &Op<&Cz80::LdHLInd>;
  t[0x22] = &Op<&Cz80::LdIndHL>;
  t[0xF9] = &Op<&Cz80::LdSPHL>;
  t[0xEB] = &Op<&Cz80::ExDEHL>;
  t[0x08] = &Op<&Cz80::ExAF>;
  t[0xD9] = &Op<&Cz80::Exx>;
  t[0xE3] = &Op<&Cz80::ExSPHL>;
}

}  // namespace sim
