// The CB page: rotates and shifts, BIT, RES and SET on r and (HL).
// CB 30-37 (the undocumented shift) stay invalid.
#include "sim/cpu/cz80_ops.h"

namespace sim {

using z80detail::ForEach;

// Carries out the CB rotates, shifts and bit operations, each in a register form and an (HL) form.
// Register forms change m_reg directly, while (HL) forms go through ReadByte and WriteByte and
// cost more T-states. InstallCB fills the table slots with these handlers, their operands fixed by
// the opcode's bits.
template <int op, int r>
void Cz80::CbRotR() {
  m_reg[r] = Rot<op>(m_reg[r]);
  m_instrTStates = 8;
}

template <int op>
void Cz80::CbRotHL() {
  const uint16_t a = Pair(H);
  WriteByte(Rot<op>(ReadByte(a)), a);
  m_instrTStates = 15;
}

template <int b, int r>
void Cz80::CbBitR() {
  Bit(b, m_reg[r]);
  m_instrTStates = 8;
}

template <int b>
void Cz80::CbBitHL() {
  Bit(b, ReadByte(Pair(H)));
  m_instrTStates = 12;
}

template <int b, int r, bool set>
void Cz80::CbSetResR() {
  if constexpr (set) m_reg[r] |= static_cast<uint8_t>(1 << b);
  else m_reg[r] &= static_cast<uint8_t>(~(1 << b));
  m_instrTStates = 8;
}

template <int b, bool set>
void Cz80::CbSetResHL() {
  const uint16_t a = Pair(H);
  const uint8_t v = ReadByte(a);
  WriteByte(static_cast<uint8_t>(set ? (v | (1 << b)) : (v & ~(1 << b))), a);
  m_instrTStates = 15;
}

void Cz80::InstallCB() {
  Handler* t = s_handlers[kCB];
  ForEach<0, 256>([&]<int op>() {
    // 0xDE is 11 011 110 in binary: group 3, y 3 and r 6 select CbSetResHL with b = 3 and set =
    // true. Field value 6 must not reach a register form, because m_reg[6] holds F.
    constexpr int group = op >> 6, y = (op >> 3) & 7, r = op & 7;
    if constexpr (group == 0) {
      if constexpr (y == 6) {
        // the undocumented shift: left invalid
      } else if constexpr (r == 6) {
        t[op] = &Op<&Cz80::CbRotHL<y>>;
      } else {
        t[op] = &Op<&Cz80::CbRotR<y, r>>;
      }
    } else if constexpr (group == 1) {
      if constexpr (r == 6) t[op] = &Op<&Cz80::CbBitHL<y>>;
      else t[op] = &Op<&Cz80::CbBitR<y, r>>;
    } else {
      constexpr bool set = group == 3;
      if constexpr (r == 6) t[op] = &Op<&Cz80::CbSetResHL<y, set>>;
      else t[op] = &Op<&Cz80::CbSetResR<y, r, set>>;
    }
  });
}

}  // namespace sim
