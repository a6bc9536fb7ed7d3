// The DD and FD pages and their CB sub-pages: the documented IX and IY
// instructions, each handler written once and installed for both registers.
// DD or FD before anything else, the IXH/IXL/IYH/IYL forms and the DD CB / FD
// CB forms that also copy into a register all stay invalid.
#include "sim/cpu/cz80_ops.h"

namespace sim {

using z80detail::ForEach;

template <uint16_t Cz80::*XY, int rr>
void Cz80::AddXY() {
  const uint16_t other = (rr == 2) ? this->*XY : RR<rr>();
  this->*XY = Add16(this->*XY, other);
  m_instrTStates = 15;
}

template <uint16_t Cz80::*XY>
void Cz80::LdXYNn() {
  this->*XY = Imm16();
  m_instrTStates = 14;
}

template <uint16_t Cz80::*XY>
void Cz80::LdNnXY() {
  WriteWord(Imm16(), this->*XY);
  m_instrTStates = 20;
}

template <uint16_t Cz80::*XY>
void Cz80::LdXYInd() {
  this->*XY = ReadWord(Imm16());
  m_instrTStates = 20;
}

template <uint16_t Cz80::*XY>
void Cz80::IncXY() {
  ++(this->*XY);
  m_instrTStates = 10;
}

template <uint16_t Cz80::*XY>
void Cz80::DecXY() {
  --(this->*XY);
  m_instrTStates = 10;
}

template <uint16_t Cz80::*XY>
void Cz80::IncXYd() {
  const uint16_t a = IndexAddr(this->*XY);
  WriteByte(Inc8(ReadByte(a)), a);
  m_instrTStates = 23;
}

template <uint16_t Cz80::*XY>
void Cz80::DecXYd() {
  const uint16_t a = IndexAddr(this->*XY);
  WriteByte(Dec8(ReadByte(a)), a);
  m_instrTStates = 23;
}

template <uint16_t Cz80::*XY>
void Cz80::LdXYdN() {
  const uint16_t a = IndexAddr(this->*XY);
  WriteByte(Imm8(), a);
  m_instrTStates = 19;
}

// LD A,(IY+0x33) is how the calculator's operating system reads the keypad
// state; key presses wait for this signal to know the OS has seen their key.
template <uint16_t Cz80::*XY, int r>
void Cz80::LdRXYd() {
  const uint8_t d = Imm8();
  if constexpr (XY == &Cz80::m_IY && r == A) {
    if (d == 0x33) {
      m_bKeyPolled.store(1, std::memory_order_relaxed);
      m_pHardware->m_keyEvent.Set();
    }
  }
  m_reg[r] = ReadByte(static_cast<uint16_t>(this->*XY + static_cast<int8_t>(d)));
  m_instrTStates = 19;
}

template <uint16_t Cz80::*XY, int r>
void Cz80::LdXYdR() {
  WriteByte(m_reg[r], IndexAddr(this->*XY));
  m_instrTStates = 19;
}

template <uint16_t Cz80::*XY, int op>
void Cz80::AluXYd() {
  Alu<op>(ReadByte(IndexAddr(this->*XY)));
  m_instrTStates = 19;
}

template <uint16_t Cz80::*XY>
void Cz80::PopXY() {
  this->*XY = Pop();
  m_instrTStates = 14;
}

template <uint16_t Cz80::*XY>
void Cz80::PushXY() {
  Push(this->*XY);
  m_instrTStates = 15;
}

template <uint16_t Cz80::*XY>
void Cz80::ExSPXY() {
  uint16_t xy = this->*XY;
  const uint8_t lo = ReadByte(m_SP);
  WriteByte(static_cast<uint8_t>(xy), m_SP);
  const uint16_t hiAddr = static_cast<uint16_t>(m_SP + 1);
  const uint8_t hi = ReadByte(hiAddr);
  WriteByte(static_cast<uint8_t>(xy >> 8), hiAddr);
  this->*XY = static_cast<uint16_t>(lo | (hi << 8));
  m_instrTStates = 23;
}

template <uint16_t Cz80::*XY>
void Cz80::JpXY() {
  m_PC = this->*XY;
  m_instrTStates = 8;
}

template <uint16_t Cz80::*XY>
void Cz80::LdSPXY() {
  m_SP = this->*XY;
  m_instrTStates = 10;
}

// DD CB d op: d was read into m_nDisp by the dispatcher.
template <uint16_t Cz80::*XY, int op>
void Cz80::XYCbRot() {
  const uint16_t a = static_cast<uint16_t>(this->*XY + static_cast<int8_t>(m_nDisp));
  WriteByte(Rot<op>(ReadByte(a)), a);
  m_instrTStates = 23;
}

template <uint16_t Cz80::*XY, int b>
void Cz80::XYCbBit() {
  Bit(b, ReadByte(static_cast<uint16_t>(this->*XY + static_cast<int8_t>(m_nDisp))));
  m_instrTStates = 20;
}

template <uint16_t Cz80::*XY, int b, bool set>
void Cz80::XYCbSetRes() {
  const uint16_t a = static_cast<uint16_t>(this->*XY + static_cast<int8_t>(m_nDisp));
  const uint8_t v = ReadByte(a);
  WriteByte(static_cast<uint8_t>(set ? (v | (1 << b)) : (v & ~(1 << b))), a);
  m_instrTStates = 23;
}

template <uint16_t Cz80::*XY>
void Cz80::InstallIndexPage(int page, int cbPage) {
  Handler* t = s_handlers[page];
  ForEach<0, 4>([&]<int rr>() { t[0x09 | (rr << 4)] = &Op<&Cz80::AddXY<XY, rr>>; });
  t[0x21] = &Op<&Cz80::LdXYNn<XY>>;
  t[0x22] = &Op<&Cz80::LdNnXY<XY>>;
  t[0x2A] = &Op<&Cz80::LdXYInd<XY>>;
  t[0x23] = &Op<&Cz80::IncXY<XY>>;
  t[0x2B] = &Op<&Cz80::DecXY<XY>>;
  t[0x34] = &Op<&Cz80::IncXYd<XY>>;
  t[0x35] = &Op<&Cz80::DecXYd<XY>>;
  t[0x36] = &Op<&Cz80::LdXYdN<XY>>;
  ForEach<0, 8>([&]<int k>() {
    if constexpr (k != 6) {
      t[0x46 | (k << 3)] = &Op<&Cz80::LdRXYd<XY, k>>;
      t[0x70 | k] = &Op<&Cz80::LdXYdR<XY, k>>;
    }
    t[0x86 | (k << 3)] = &Op<&Cz80::AluXYd<XY, k>>;
  });
  t[0xE1] = &Op<&Cz80::PopXY<XY>>;
  t[0xE5] = &Op<&Cz80::PushXY<XY>>;
  t[0xE3] = &Op<&Cz80::ExSPXY<XY>>;
  t[0xE9] = &Op<&Cz80::JpXY<XY>>;
  t[0xF9] = &Op<&Cz80::LdSPXY<XY>>;

  // Only the fourth bytes with register field 6 are documented.
  Handler* cb = s_handlers[cbPage];
  ForEach<0, 8>([&]<int y>() {
    if constexpr (y != 6) cb[0x06 | (y << 3)] = &Op<&Cz80::XYCbRot<XY, y>>;
    cb[0x46 | (y << 3)] = &Op<&Cz80::XYCbBit<XY, y>>;
    cb[0x86 | (y << 3)] = &Op<&Cz80::XYCbSetRes<XY, y, false>>;
    cb[0xC6 | (y << 3)] = &Op<&Cz80::XYCbSetRes<XY, y, true>>;
  });
}

void Cz80::InstallIndex() {
  InstallIndexPage<&Cz80::m_IX>(kDD, kDDCB);
  InstallIndexPage<&Cz80::m_IY>(kFD, kFDCB);
}

}  // namespace sim
