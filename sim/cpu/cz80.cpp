// Cz80: construction, the step, interrupts, reset, the state-file section and
// the prefix dispatchers. The instruction handlers live in cz80_*.cpp.
#include "sim/cpu/cz80.h"

#include <cstdio>

#include "sim/cpu/cz80_ops.h"

Cz80::Cz80() {
  for (auto& page : m_handlers)
    for (auto& h : page) h = &Cz80::InvalidOpcode;
  InstallLoads();
  InstallAlu();
  InstallFlow();
  InstallCB();
  InstallED();
  InstallIndex();
  m_handlers[kMain][0xCB] = &Cz80::PrefixCB;
  m_handlers[kMain][0xDD] = &Cz80::PrefixDD;
  m_handlers[kMain][0xED] = &Cz80::PrefixED;
  m_handlers[kMain][0xFD] = &Cz80::PrefixFD;
  m_handlers[kDD][0xCB] = &Cz80::PrefixDDCB;
  m_handlers[kFD][0xCB] = &Cz80::PrefixFDCB;
}

// R counts opcode fetches: one per unprefixed instruction, one more for the
// byte after a prefix (DD CB d op also counts two), and it advances as each
// is fetched, so LD A,R sees its own increments and LD R,A is not undone.
int32_t Cz80::Step() {
  m_bValid = 1;
  m_instrPC = m_PC;
  const uint8_t op = m_pHardware->FetchOpcode(m_PC);
  m_instr[0] = op;
  ++m_PC;
  m_rInc = 1;
  IncR();
  Dispatch(kMain, op);

  m_totalTStates += m_instrTStates;
  if (m_pHardware->IsResetRequested()) Reset();
  m_pHardware->AddTStates(static_cast<int32_t>(m_instrTStates));
  if (m_bEiDelay) {
    m_bEiDelay = 0;
  } else if (m_IFF1 && m_pHardware->IsInterruptPending()) {
    AcceptInterrupt();
  }
  return static_cast<int32_t>(m_bValid);
}

void Cz80::AcceptInterrupt() {
  m_IFF1 = 0;
  m_IFF2 = 0;
  switch (m_IM) {
    case 0:
      // No device drives the data bus, so nothing is executed or pushed;
      // interrupts stay off until the program's next EI.
      m_pHardware->AddTStates(4);
      return;
    case 1:
    case 2:
      if (m_bHalted) {
        ++m_PC;
        m_bHalted = 0;
        m_pHardware->WakeUp();
      }
      Push(m_PC);
      m_PC = (m_IM == 1) ? 0x0038 : ReadWord(static_cast<uint16_t>(m_I << 8));
      return;
    default:
      // Only a loaded state file can hold another mode.
      if (m_pMessageHost) m_pMessageHost->ShowMessage(kInvalidModeText);
      return;
  }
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
  m_I = m_R = 0;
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

void Cz80::PrefixCB() {
  m_instr[1] = Imm8();
  m_rInc = 2;
  IncR();
  Dispatch(kCB, m_instr[1]);
}

void Cz80::PrefixED() {
  m_instr[1] = Imm8();
  m_rInc = 2;
  IncR();
  Dispatch(kED, m_instr[1]);
}

void Cz80::PrefixDD() {
  m_instr[1] = Imm8();
  m_rInc = 2;
  IncR();
  Dispatch(kDD, m_instr[1]);
}

void Cz80::PrefixFD() {
  m_instr[1] = Imm8();
  m_rInc = 2;
  IncR();
  Dispatch(kFD, m_instr[1]);
}

// d and the fourth byte are operand reads, not opcode fetches: R is not touched.
void Cz80::PrefixDDCB() {
  m_instr[2] = Imm8();
  m_instr[3] = Imm8();
  Dispatch(kDDCB, m_instr[3]);
}

void Cz80::PrefixFDCB() {
  m_instr[2] = Imm8();
  m_instr[3] = Imm8();
  Dispatch(kFDCB, m_instr[3]);
}

// The instruction never ran, so no time is charged for it.
void Cz80::InvalidOpcode() {
  m_bValid = 0;
  m_instrTStates = 0;
}
