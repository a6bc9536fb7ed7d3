// Cz80: construction, reset, the state-file section and the prefix
// dispatchers. Step and Run live in cz80_run.cpp, the instruction handlers in
// the other cz80_*.cpp.
#include "sim/cpu/cz80.h"

#include <cstdio>
#include <mutex>

#include "sim/cpu/cz80_ops.h"

namespace sim {

Cz80::Handler Cz80::s_handlers[kPages][256];

Cz80::Cz80() {
  static std::once_flag installed;
  std::call_once(installed, &Cz80::InstallAll);
}

void Cz80::InstallAll() {
  // Every unprefixed opcode is an instruction or a prefix; an invalid one on
  // a prefixed page has read two bytes, on a DD CB / FD CB page four.
  for (int page = kED; page < kPages; ++page)
    for (auto& h : s_handlers[page])
      h = page >= kDDCB ? &Op<&Cz80::InvalidOpcode<4>> : &Op<&Cz80::InvalidOpcode<2>>;
  InstallLoads();
  InstallAlu();
  InstallFlow();
  InstallCB();
  InstallED();
  InstallIndex();
  s_handlers[kMain][0xCB] = &Op<&Cz80::PrefixCB>;
  s_handlers[kMain][0xDD] = &Op<&Cz80::PrefixDD>;
  s_handlers[kMain][0xED] = &Op<&Cz80::PrefixED>;
  s_handlers[kMain][0xFD] = &Op<&Cz80::PrefixFD>;
  s_handlers[kDD][0xCB] = &Op<&Cz80::PrefixDDCB>;
  s_handlers[kFD][0xCB] = &Op<&Cz80::PrefixFDCB>;
}

bool Cz80::IsValidSlot(int page, uint8_t code) const {
  const Handler h = s_handlers[page][code];
  return h != &Op<&Cz80::InvalidOpcode<2>> && h != &Op<&Cz80::InvalidOpcode<4>>;
}

void Cz80::Reset() {
  m_bKeyPolled.store(1, std::memory_order_relaxed);
  m_bDisplayOffSeen.store(1, std::memory_order_relaxed);
  m_IFF2 = 0;
  m_spare = 0;
  m_IFF1 = 0;
  m_bHalted = 0;
  m_bEiDelay = 0;
  for (int i = 0; i < 8; ++i) m_reg[i] = m_altReg[i] = 0;
  m_I = 0;
  SetR(0);
  m_IX = m_IY = m_SP = m_PC = 0;
  m_totalTStates = 0;
  m_IM = 0;
  m_pHardware->Reset();
}

void Cz80::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << m_IFF1 << m_IFF2;
    for (uint8_t v : m_altReg) ar << v;
    ar << m_IX << m_IY << m_IM << m_spare << m_bHalted << m_PC;
    for (uint8_t v : m_reg) ar << v;
    ar << m_I << m_SP << m_totalTStates;
    return;
  }
  // Read everything first so that a short file changes nothing.
  uint8_t iff1, im, i, alt[8], reg[8];
  uint16_t ix, iy, pc, sp;
  uint32_t iff2, spare, halted, total;
  ar >> iff1 >> iff2;
  for (uint8_t& v : alt) ar >> v;
  ar >> ix >> iy >> im >> spare >> halted >> pc;
  for (uint8_t& v : reg) ar >> v;
  ar >> i >> sp >> total;
  m_IFF1 = iff1;
  m_IFF2 = iff2;
  for (int k = 0; k < 8; ++k) {
    m_altReg[k] = alt[k];
    m_reg[k] = reg[k];
  }
  m_IX = ix;
  m_IY = iy;
  m_IM = im;
  m_spare = spare;
  m_bHalted = halted;
  m_PC = pc;
  m_I = i;
  m_SP = sp;
  m_totalTStates = total;
  m_bEiDelay = 0;
}

std::string Cz80::InvalidInstructionMessage() const {
  char addr[8];
  std::snprintf(addr, sizeof addr, "0x%04X", static_cast<unsigned>(m_instrPC));
  return std::string(kInvalidInstructionText) + addr;
}

// R counts opcode fetches: one per unprefixed instruction, one more for the
// byte after a prefix (DD CB d op also counts two), and it advances as each
// is fetched, so LD A,R sees its own increments and LD R,A is not undone.
void Cz80::PrefixCB() {
  const uint8_t op = Imm8();
  ++m_rCount;
  Dispatch(kCB, op);
}

void Cz80::PrefixED() {
  const uint8_t op = Imm8();
  ++m_rCount;
  Dispatch(kED, op);
}

void Cz80::PrefixDD() {
  const uint8_t op = Imm8();
  ++m_rCount;
  Dispatch(kDD, op);
}

void Cz80::PrefixFD() {
  const uint8_t op = Imm8();
  ++m_rCount;
  Dispatch(kFD, op);
}

// d and the fourth byte are operand reads, not opcode fetches: R is not touched.
void Cz80::PrefixDDCB() {
  m_nDisp = Imm8();
  const uint8_t op = Imm8();
  Dispatch(kDDCB, op);
}

void Cz80::PrefixFDCB() {
  m_nDisp = Imm8();
  const uint8_t op = Imm8();
  Dispatch(kFDCB, op);
}

// The instruction never ran, so no time is charged for it.
template <int length>
void Cz80::InvalidOpcode() {
  m_bValid = 0;
  m_instrPC = static_cast<uint16_t>(m_PC - length);
  Attention();
  m_instrTStates = 0;
}

}  // namespace sim
