// Unprefixed jumps, calls, returns, port instructions and CPU control.
#include "platform/clock.h"
#include "sim/cpu/cz80_ops.h"

namespace sim {

using z80detail::ForEach;

void Cz80::Nop() { m_instrTStates = 4; }

void Cz80::JpNn() {
  m_PC = Imm16();
  m_instrTStates = 10;
}

template <int cc>
void Cz80::JpCc() {
  const uint16_t nn = Imm16();
  if (Cond<cc>()) m_PC = nn;
  m_instrTStates = 10;
}

void Cz80::JrE() {
  const int8_t e = static_cast<int8_t>(Imm8());
  m_PC = static_cast<uint16_t>(m_PC + e);
  m_instrTStates = 12;
}

template <int cc>
void Cz80::JrCc() {
  const int8_t e = static_cast<int8_t>(Imm8());
  if (Cond<cc>()) {
    m_PC = static_cast<uint16_t>(m_PC + e);
    m_instrTStates = 12;
  } else {
    m_instrTStates = 7;
  }
}

void Cz80::Djnz() {
  const int8_t e = static_cast<int8_t>(Imm8());
  if (--m_reg[B] != 0) {
    m_PC = static_cast<uint16_t>(m_PC + e);
    m_instrTStates = 13;
  } else {
    m_instrTStates = 8;
  }
}

void Cz80::JpHL() {
  m_PC = Pair(H);
  m_instrTStates = 4;
}

void Cz80::CallNn() {
  const uint16_t nn = Imm16();
  Push(m_PC);
  m_PC = nn;
  m_instrTStates = 17;
}

template <int cc>
void Cz80::CallCc() {
  const uint16_t nn = Imm16();
  if (Cond<cc>()) {
    Push(m_PC);
    m_PC = nn;
    m_instrTStates = 17;
  } else {
    m_instrTStates = 10;
  }
}

void Cz80::Ret() {
  m_PC = Pop();
  m_instrTStates = 10;
}

template <int cc>
void Cz80::RetCc() {
  if (Cond<cc>()) {
    m_PC = Pop();
    m_instrTStates = 11;
  } else {
    m_instrTStates = 5;
  }
}

template <int p>
void Cz80::Rst() {
  Push(m_PC);
  m_PC = p;
  m_instrTStates = 11;
}

// The port number is n alone; A does not form a high address byte.
void Cz80::InAN() {
  m_reg[A] = InPort(Imm8());
  m_instrTStates = 11;
}

void Cz80::OutNA() {
  OutPort(m_reg[A], Imm8());
  m_instrTStates = 11;
}

// PC goes back onto the HALT, so every later step runs it again until an
// interrupt in mode 1 or 2 steps past it. Each step stands for a long stretch
// of idle time, so the periodic interrupt comes within a few steps; the sleep
// keeps an idling calculator from spinning a host core.
void Cz80::Halt() {
  m_bHalted = 1;
  --m_PC;
  if (m_bHaltFast.load(std::memory_order_relaxed)) {
    m_instrTStates = kHaltFastTStates;
  } else {
    m_instrTStates = kHaltTStates;
    platform::GetClock().SleepMs(1);
  }
}

void Cz80::Di() {
  m_IFF1 = 0;
  m_instrTStates = 4;
}

// Interrupts become acceptable only after the next instruction, so that
// "EI / RET" at the end of a handler returns before the next interrupt.
void Cz80::Ei() {
  m_IFF1 = 1;
  m_bEiDelay = 1;
  Attention();
  m_instrTStates = 4;
}

void Cz80::InstallFlow() {
  Handler* t = s_handlers[kMain];
  t[0x00] = &Op<&Cz80::Nop>;
  t[0xC3] = &Op<&Cz80::JpNn>;
  t[0x18] = &Op<&Cz80::JrE>;
  t[0x10] = &Op<&Cz80::Djnz>;
  t[0xE9] = &Op<&Cz80::JpHL>;
  t[0xCD] = &Op<&Cz80::CallNn>;
  t[0xC9] = &Op<&Cz80::Ret>;
  ForEach<0, 8>([&]<int cc>() {
    t[0xC2 | (cc << 3)] = &Op<&Cz80::JpCc<cc>>;
    t[0xC4 | (cc << 3)] = &Op<&Cz80::CallCc<cc>>;
    t[0xC0 | (cc << 3)] = &Op<&Cz80::RetCc<cc>>;
    t[0xC7 | (cc << 3)] = &Op<&Cz80::Rst<cc * 8>>;
    if constexpr (cc < 4) t[0x20 | (cc << 3)] = &Op<&Cz80::JrCc<cc>>;
  });
  t[0xDB] = &Op<&Cz80::InAN>;
  t[0xD3] = &Op<&Cz80::OutNA>;
  t[0x76] = &Op<&Cz80::Halt>;
  t[0xF3] = &Op<&Cz80::Di>;
  t[0xFB] = &Op<&Cz80::Ei>;
}

}  // namespace sim
