// The ED page: the 58 documented extended instructions. Every other ED slot
// (including the chip's duplicates of NEG, RETN and IM) stays invalid.
#include "sim/cpu/cz80_ops.h"

namespace sim {

using z80detail::ForEach;

// Carries out the ED instructions: port access through C, 16-bit arithmetic and loads, interrupt
// and refresh register moves, nibble rotates and block operations. InstallED puts the handlers
// into the ED table, from where they are called with PC already past the opcode. Each handler
// leaves its T-states in m_instrTStates; the block forms do so through EndBlock, which also
// decides whether the instruction runs again.
template <int r>
void Cz80::InRC() {
  // The port number is read from C before the result is stored, so r = C works too.
  m_reg[r] = InPort(m_reg[C]);
  SetFlags8(m_reg[r], 0, kFlagS | kFlagZ, kFlagH | kFlagN, 0);
  SetParityOverflow8(m_reg[r], 0, 0, 1);
  m_instrTStates = 12;
}

template <int r>
void Cz80::OutCR() {
  OutPort(m_reg[r], m_reg[C]);
  m_instrTStates = 12;
}

template <int rr>
void Cz80::SbcHL() {
  // Signed 32-bit copies keep the borrow visible and hold the old operands for the flag calls,
  // even when rr is HL itself. With HL = 0x1000, BC = 1 and carry clear, r is 0x0FFF and the half
  // is 0 - 1 = -1, a borrow out of bit 11.
  const int32_t a = Pair(H), b = RR<rr>(), c = m_reg[F] & kFlagC;
  const int32_t r = a - b - c;
  SetFlags16(r, (a & 0xFFF) - (b & 0xFFF) - c, kFlagS | kFlagZ | kFlagH | kFlagC, kFlagN, kFlagN);
  SetParityOverflow16(r, a, b, 0);
  SetPair(H, static_cast<uint16_t>(r));
  m_instrTStates = 15;
}

template <int rr>
void Cz80::AdcHL() {
  const int32_t a = Pair(H), b = RR<rr>(), c = m_reg[F] & kFlagC;
  const int32_t r = a + b + c;
  SetFlags16(r, (a & 0xFFF) + (b & 0xFFF) + c, kFlagS | kFlagZ | kFlagH | kFlagC, kFlagN, 0);
  SetParityOverflow16(r, a, b, 0);
  SetPair(H, static_cast<uint16_t>(r));
  m_instrTStates = 15;
}

template <int rr>
void Cz80::LdNnRR() {
  // Imm16 also moves PC past the two address bytes, so the next instruction starts in the right
  // place.
  WriteWord(Imm16(), RR<rr>());
  m_instrTStates = 20;
}

template <int rr>
void Cz80::LdRRInd() {
  SetRR<rr>(ReadWord(Imm16()));
  m_instrTStates = 20;
}

// 0 - A computed like SUB, so H is the borrow out of bit 4.
void Cz80::Neg() {
  // A = 0x80 is the one value whose negation does not fit: it stays 0x80 and P/V is forced on. A =
  // 0x01 gives -1 for both result and half, and A becomes 0xFF.
  const int32_t a = m_reg[A];
  SetFlags8(-a, -(a & 0xF), kFlagS | kFlagZ | kFlagH | kFlagC, kFlagN | kFlagPV,
            static_cast<uint8_t>(kFlagN | (a == 0x80 ? kFlagPV : 0)));
  m_reg[A] = static_cast<uint8_t>(-a);
  m_instrTStates = 8;
}

void Cz80::Retn() {
  m_PC = Pop();
  m_instrTStates = 14;
}

void Cz80::Reti() {
  m_PC = Pop();
  m_instrTStates = 14;
}

template <int mode>
void Cz80::Im() {
  m_IM = mode;
  m_instrTStates = 8;
}

void Cz80::LdIA() {
  m_I = m_reg[A];
  m_instrTStates = 9;
}

// R has already counted this instruction's two fetches, so R reads back as A.
void Cz80::LdRA() {
  SetR(m_reg[A]);
  m_instrTStates = 9;
}

void Cz80::LdAI() {
  m_reg[A] = m_I;
  // P/V reports m_IFF1, which lets a program read whether maskable interrupts are enabled.
  SetFlags8(m_reg[A], 0, kFlagS | kFlagZ, kFlagH | kFlagN | kFlagPV, m_IFF1 ? kFlagPV : 0);
  m_instrTStates = 9;
}

void Cz80::LdAR() {
  m_reg[A] = GetR();
  SetFlags8(m_reg[A], 0, kFlagS | kFlagZ, kFlagH | kFlagN | kFlagPV, m_IFF1 ? kFlagPV : 0);
  m_instrTStates = 9;
}

void Cz80::Rrd() {
  const uint16_t hl = Pair(H);
  // Both old values are taken first because each result mixes nibbles of the two. With A = 0x12
  // and memory 0x34, memory becomes 0x23 and A becomes 0x14.
  const uint8_t m = ReadByte(hl), a = m_reg[A];
  WriteByte(static_cast<uint8_t>((a << 4) | (m >> 4)), hl);
  m_reg[A] = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
  SetFlags8(m_reg[A], 0, kFlagS | kFlagZ, kFlagH | kFlagN, 0);
  SetParityOverflow8(m_reg[A], 0, 0, 1);
  m_instrTStates = 18;
}

void Cz80::Rld() {
  const uint16_t hl = Pair(H);
  // The opposite direction to Rrd: A = 0x12 and memory 0x34 give memory 0x42 and A = 0x13.
  const uint8_t m = ReadByte(hl), a = m_reg[A];
  WriteByte(static_cast<uint8_t>((m << 4) | (a & 0x0F)), hl);
  m_reg[A] = static_cast<uint8_t>((a & 0xF0) | (m >> 4));
  SetFlags8(m_reg[A], 0, kFlagS | kFlagZ, kFlagH | kFlagN, 0);
  SetParityOverflow8(m_reg[A], 0, 0, 1);
  m_instrTStates = 18;
}

// Block instructions do one iteration per step; a repeating form that is not
// done moves PC back onto itself so the next step fetches it again.
template <int dir, bool repeat>
void Cz80::Ldx() {
  // BC is decremented before it is tested, so a repeating form started with BC = 0 wraps to 0xFFFF
  // and moves 65536 bytes.
  const uint16_t hl = Pair(H), de = Pair(D), bc = static_cast<uint16_t>(Pair(B) - 1);
  WriteByte(ReadByte(hl), de);
  SetPair(H, static_cast<uint16_t>(hl + dir));
  SetPair(D, static_cast<uint16_t>(de + dir));
  SetPair(B, bc);
  SetFlags8(0, 0, 0, kFlagH | kFlagN | kFlagPV, bc ? kFlagPV : 0);
  EndBlock(repeat && bc);
}

template <int dir, bool repeat>
void Cz80::Cpx() {
  const uint16_t hl = Pair(H), bc = static_cast<uint16_t>(Pair(B) - 1);
  const int32_t a = m_reg[A], s = ReadByte(hl);
  // The comparison leaves A alone, and C is in neither mask. P/V tells whether BC still has a
  // count left.
  SetFlags8(a - s, (a & 0xF) - (s & 0xF), kFlagS | kFlagZ | kFlagH, kFlagN | kFlagPV,
            static_cast<uint8_t>(kFlagN | (bc ? kFlagPV : 0)));
  SetPair(H, static_cast<uint16_t>(hl + dir));
  SetPair(B, bc);
  // This reads the Z just computed, so it must follow SetFlags8. A match ends the repeat with HL
  // already one step beyond the matching byte.
  EndBlock(repeat && bc && !(m_reg[F] & kFlagZ));
}

template <int dir, bool repeat>
void Cz80::Inx() {
  const uint16_t hl = Pair(H);
  WriteByte(InPort(m_reg[C]), hl);
  // B counts down after the transfer; starting at 0 it wraps to 255, which makes 256 iterations
  // when repeating. Z is set once it reaches 0.
  const uint8_t b = --m_reg[B];
  SetPair(H, static_cast<uint16_t>(hl + dir));
  SetFlags8(0, 0, 0, kFlagZ | kFlagN, static_cast<uint8_t>(kFlagN | (b ? 0 : kFlagZ)));
  EndBlock(repeat && b);
}

template <int dir, bool repeat>
void Cz80::Outx() {
  const uint16_t hl = Pair(H);
  OutPort(ReadByte(hl), m_reg[C]);
  const uint8_t b = --m_reg[B];
  SetPair(H, static_cast<uint16_t>(hl + dir));
  SetFlags8(0, 0, 0, kFlagZ | kFlagN, static_cast<uint8_t>(kFlagN | (b ? 0 : kFlagZ)));
  EndBlock(repeat && b);
}

void Cz80::InstallED() {
  Handler* t = s_handlers[kED];
  ForEach<0, 8>([&]<int r>() {
    // Slot 6 of m_reg is F, so the r = 6 forms get no handler.
    if constexpr (r != 6) {
      t[0x40 | (r << 3)] = &Op<&Cz80::InRC<r>>;
      t[0x41 | (r << 3)] = &Op<&Cz80::OutCR<r>>;
    }
  });
  ForEach<0, 4>([&]<int rr>() {
    t[0x42 | (rr << 4)] = &Op<&Cz80::SbcHL<rr>>;
    t[0x4A | (rr << 4)] = &Op<&Cz80::AdcHL<rr>>;
    t[0x43 | (rr << 4)] = &Op<&Cz80::LdNnRR<rr>>;
    t[0x4B | (rr << 4)] = &Op<&Cz80::LdRRInd<rr>>;
  });
  t[0x44] = &Op<&Cz80::Neg>;
  t[0x45] = &Op<&Cz80::Retn>;
  t[0x4D] = &Op<&Cz80::Reti>;
  t[0x46] = &Op<&Cz80::Im<0>>;
  t[0x56] = &Op<&Cz80::Im<1>>;
  t[0x5E] = &Op<&Cz80::Im<2>>;
  t[0x47] = &Op<&Cz80::LdIA>;
  t[0x4F] = &Op<&Cz80::LdRA>;
  t[0x57] = &Op<&Cz80::LdAI>;
  t[0x5F] = &Op<&Cz80::LdAR>;
  t[0x67] = &Op<&Cz80::Rrd>;
  t[0x6F] = &Op<&Cz80::Rld>;
  t[0xA0] = &Op<&Cz80::Ldx<1, false>>;
  t[0xA1] = &Op<&Cz80::Cpx<1, false>>;
  t[0xA2] = &Op<&Cz80::Inx<1, false>>;
  t[0xA3] = &Op<&Cz80::Outx<1, false>>;
  t[0xA8] = &Op<&Cz80::Ldx<-1, false>>;
  t[0xA9] = &Op<&Cz80::Cpx<-1, false>>;
  t[0xAA] = &Op<&Cz80::Inx<-1, false>>;
  t[0xAB] = &Op<&Cz80::Outx<-1, false>>;
  t[0xB0] = &Op<&Cz80::Ldx<1, true>>;
  t[0xB1] = &Op<&Cz80::Cpx<1, true>>;
  t[0xB2] = &Op<&Cz80::Inx<1, true>>;
  t[0xB3] = &Op<&Cz80::Outx<1, true>>;
  t[0xB8] = &Op<&Cz80::Ldx<-1, true>>;
  t[0xB9] = &Op<&Cz80::Cpx<-1, true>>;
  t[0xBA] = &Op<&Cz80::Inx<-1, true>>;
  t[0xBB] = &Op<&Cz80::Outx<-1, true>>;
}

}  // namespace sim
