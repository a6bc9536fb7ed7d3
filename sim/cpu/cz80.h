#pragma once
// The calculator's Z80. It executes the documented instruction set, one
// instruction per Step, counts T-states, and reaches memory, ports, the
// interrupt line and the reset line only through GatearrayBase.
//
// Dispatch is through seven per-instance tables of 256 member handlers (one
// per opcode page). Handlers are templates on the opcode fields they serve
// (register, pair, bit, condition, index register), so one source handler
// covers a whole row of like opcodes while each table slot gets a handler
// with its operands fixed at compile time.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/archive.h"
#include "sim/hardware/gatearray_base.h"

// Where the CPU's rare user-visible messages go. The front end installs one;
// tests install a recorder. Without one the message is dropped.
class CpuMessageHost {
 public:
  virtual ~CpuMessageHost() = default;
  virtual void ShowMessage(std::string_view text) = 0;
};

class Cz80 {
 public:
  using Handler = void (Cz80::*)();

  // Opcode pages, in table order.
  enum Page : int { kMain = 0, kED = 1, kCB = 2, kDD = 3, kFD = 4, kDDCB = 5, kFDCB = 6 };
  static constexpr int kPages = 7;

  // Register indices into m_reg / m_altReg: the 3-bit register field of an
  // opcode, with F in the slot that the instruction set uses for (HL).
  enum Reg : int { B = 0, C = 1, D = 2, E = 3, H = 4, L = 5, F = 6, A = 7 };

  // Flag bits of F. Bits 5 and 3 are never computed.
  static constexpr uint8_t kFlagS = 0x80, kFlagZ = 0x40, kFlagH = 0x10, kFlagPV = 0x04,
                           kFlagN = 0x02, kFlagC = 0x01;

  // The stop notice's text; the address follows as "0x%04X".
  static constexpr std::string_view kInvalidInstructionText = "Invalid Z80 instruction at address : ";
  static constexpr std::string_view kInvalidModeText = "Invalid interrupt mode value";

  // T-states of one HALT step, and of one while the HALT-fast switch is on.
  static constexpr uint32_t kHaltTStates = 50000, kHaltFastTStates = 4;

  Cz80();
  Cz80(const Cz80&) = delete;
  Cz80& operator=(const Cz80&) = delete;

  // Executes one instruction and then, if due, accepts an interrupt.
  // 1 = the instruction was valid; 0 = its opcode was invalid (the caller
  // stops the machine and shows InvalidInstructionMessage()).
  int32_t Step();
  uint32_t GetInstrTStates() const { return m_instrTStates; }
  // CPU reset; also resets the hardware.
  void Reset();
  // The CPU section of the state file. A load that fails part-way throws
  // platform::ArchiveError and leaves the registers as they were.
  void Serialize(platform::Archive& ar);

  // "Invalid Z80 instruction at address : 0x1234" for the last instruction.
  std::string InvalidInstructionMessage() const;

  // Bus forwarders. Addresses are 16 bits, so anything past 0xFFFF wraps.
  uint8_t ReadByte(uint16_t address) { return m_pHardware->ReadMemory(address); }
  void WriteByte(uint8_t value, uint16_t address) { m_pHardware->WriteMemory(address, value); }
  uint8_t FetchOpcodeAtPC() { return m_pHardware->FetchOpcode(m_PC); }
  uint8_t InPort(uint8_t port) { return m_pHardware->InPort(port); }
  void OutPort(uint8_t value, uint8_t port) { m_pHardware->OutPort(port, value); }

  // Flag routines shared by the handlers (results and halves are computed
  // without truncation; see the definitions in cz80_flags.h).
  void SetFlags8(int32_t result, int32_t half, uint8_t compute, uint8_t forcedMask, uint8_t forced);
  void SetFlags16(int32_t result, int32_t half, uint8_t compute, uint8_t forcedMask, uint8_t forced);
  void SetParityOverflow8(int32_t result, int32_t a, int32_t b, int32_t parityMode);
  void SetParityOverflow16(int32_t result, int32_t a, int32_t b, int32_t parityMode);
  int32_t ParityOfA() const;

  // Introspection for tests and tools: does a table slot hold an instruction?
  bool IsValidSlot(int page, uint8_t code) const { return m_handlers[page][code] != &Cz80::InvalidOpcode; }

  // ---- register file (the CPU view and the state file use these directly) ----
  uint8_t m_reg[8] = {};     // B C D E H L F A
  uint8_t m_altReg[8] = {};  // B' C' D' E' H' L' F' A'
  uint8_t m_I = 0;
  uint8_t m_R = 0;
  uint8_t m_IFF1 = 0;
  uint16_t m_IX = 0, m_IY = 0, m_SP = 0, m_PC = 0;
  uint8_t m_IM = 0;
  uint32_t m_totalTStates = 0;
  uint32_t m_IFF2 = 0;     // cleared at reset and on interrupt; no instruction uses it
  uint32_t m_spare = 0;    // exists only as a field of the state file
  uint32_t m_bHalted = 0;  // 1 while waiting in a HALT (PC on the HALT opcode)

  // ---- the current (after a step: the last) instruction ----
  uint8_t m_instr[4] = {};  // opcode; byte after a prefix; DD/FD CB: [2] = d, [3] = op
  uint8_t m_rInc = 1;       // R increment: 1, or 2 once a prefix was read
  uint32_t m_bValid = 1;
  uint16_t m_instrPC = 0;
  uint32_t m_instrTStates = 0;

  GatearrayBase* m_pHardware = nullptr;  // set by the owner; not owned
  CpuMessageHost* m_pMessageHost = nullptr;

  // ---- shared flags and counters (touched by other threads) ----
  uint32_t m_delayCount = 0;                 // edited by the Tools delay command; never read here
  std::atomic<uint8_t> m_bKeyPolled{1};      // set when the OS polls the keypad
  std::atomic<uint8_t> m_bDisplayOffSeen{1};  // set by the LCD when the OS turns the display off
  std::atomic<uint8_t> m_bHaltFast{0};       // HALT counts 4 T-states and does not sleep

 private:
  // EI holds off maskable interrupts until the instruction after it has run.
  uint8_t m_bEiDelay = 0;

  Handler m_handlers[kPages][256];

  void AcceptInterrupt();
  // Through a local: GCC's bounds sanitizer miscomputes the subscript when it
  // sits inside the pointer-to-member call expression.
  void Dispatch(int page, uint8_t code) {
    const Handler h = m_handlers[page][code];
    (this->*h)();
  }
  void IncR() { m_R = static_cast<uint8_t>((m_R & 0x80) | ((m_R + 1) & 0x7F)); }
  uint8_t& Fl() { return m_reg[F]; }

  // Operand fetch at PC.
  uint8_t Imm8() { return ReadByte(m_PC++); }
  uint16_t Imm16() {
    uint8_t lo = ReadByte(m_PC++);
    return static_cast<uint16_t>(lo | (ReadByte(m_PC++) << 8));
  }
  uint16_t ReadWord(uint16_t a) {
    uint8_t lo = ReadByte(a);
    return static_cast<uint16_t>(lo | (ReadByte(static_cast<uint16_t>(a + 1)) << 8));
  }
  void WriteWord(uint16_t a, uint16_t v) {
    WriteByte(static_cast<uint8_t>(v), a);
    WriteByte(static_cast<uint8_t>(v >> 8), static_cast<uint16_t>(a + 1));
  }
  void Push(uint16_t v) {
    WriteByte(static_cast<uint8_t>(v >> 8), --m_SP);
    WriteByte(static_cast<uint8_t>(v), --m_SP);
  }
  uint16_t Pop() {
    uint16_t v = ReadWord(m_SP);
    m_SP = static_cast<uint16_t>(m_SP + 2);
    return v;
  }

  // Register pairs by the rr field (3 = SP; PUSH/POP map 3 to AF themselves).
  uint16_t Pair(int hi) const { return static_cast<uint16_t>((m_reg[hi] << 8) | m_reg[hi + 1]); }
  void SetPair(int hi, uint16_t v) {
    m_reg[hi] = static_cast<uint8_t>(v >> 8);
    m_reg[hi + 1] = static_cast<uint8_t>(v);
  }
  template <int rr> uint16_t RR() const;
  template <int rr> void SetRR(uint16_t v);
  template <int cc> bool Cond() const;

  // Shared operation bodies.
  template <int op> void Alu(uint8_t s);
  uint8_t Inc8(uint8_t v);
  uint8_t Dec8(uint8_t v);
  template <int op> uint8_t Rot(uint8_t v);
  void Bit(int b, uint8_t v);
  uint16_t Add16(uint16_t a, uint16_t b);
  void Daa();
  // A block instruction that goes again steps back onto itself (21 T-states); else 16.
  void EndBlock(bool again) {
    if (again) m_PC = static_cast<uint16_t>(m_PC - 2);
    m_instrTStates = again ? 21 : 16;
  }

  // Page installers, one per source file.
  void InstallLoads();
  void InstallAlu();
  void InstallFlow();
  void InstallCB();
  void InstallED();
  void InstallIndex();

  // Prefix dispatchers and the invalid-instruction handler.
  void PrefixCB();
  void PrefixED();
  void PrefixDD();
  void PrefixFD();
  void PrefixDDCB();
  void PrefixFDCB();
  void InvalidOpcode();

  // ---- unprefixed handlers ----
  void Nop();
  template <int d, int s> void LdRR();
  template <int d> void LdRN();
  template <int d> void LdRHL();
  template <int s> void LdHLR();
  void LdHLN();
  template <int rr> void LdAInd();   // LD A,(BC) / LD A,(DE)
  template <int rr> void LdIndA();   // LD (BC),A / LD (DE),A
  void LdANn();
  void LdNnA();
  template <int rr> void LdRRNn();
  void LdHLInd();                    // LD HL,(nn)
  void LdIndHL();                    // LD (nn),HL
  void LdSPHL();
  template <int rr> void PushRR();
  template <int rr> void PopRR();
  void ExDEHL();
  void ExAF();
  void Exx();
  void ExSPHL();

  template <int op, int r> void AluR();
  template <int op> void AluN();
  template <int op> void AluHL();
  template <int r> void IncR8();
  template <int r> void DecR8();
  void IncHLInd();
  void DecHLInd();
  template <int rr> void IncRR();
  template <int rr> void DecRR();
  template <int rr> void AddHLRR();
  template <int op> void RotA();
  void DaaOp();
  void Cpl();
  void Scf();
  void Ccf();

  void JpNn();
  template <int cc> void JpCc();
  void JrE();
  template <int cc> void JrCc();
  void Djnz();
  void JpHL();
  void CallNn();
  template <int cc> void CallCc();
  void Ret();
  template <int cc> void RetCc();
  template <int p> void Rst();
  void InAN();
  void OutNA();
  void Halt();
  void Di();
  void Ei();

  // ---- CB ----
  template <int op, int r> void CbRotR();
  template <int op> void CbRotHL();
  template <int b, int r> void CbBitR();
  template <int b> void CbBitHL();
  template <int b, int r, bool set> void CbSetResR();
  template <int b, bool set> void CbSetResHL();

  // ---- ED ----
  template <int r> void InRC();
  template <int r> void OutCR();
  template <int rr> void SbcHL();
  template <int rr> void AdcHL();
  template <int rr> void LdNnRR();
  template <int rr> void LdRRInd();
  void Neg();
  void Retn();
  void Reti();
  template <int mode> void Im();
  void LdIA();
  void LdRA();
  void LdAI();
  void LdAR();
  void Rrd();
  void Rld();
  template <int dir, bool repeat> void Ldx();
  template <int dir, bool repeat> void Cpx();
  template <int dir, bool repeat> void Inx();
  template <int dir, bool repeat> void Outx();

  // ---- DD / FD (XY = &Cz80::m_IX or &Cz80::m_IY) ----
  uint16_t IndexAddr(uint16_t base) { return static_cast<uint16_t>(base + static_cast<int8_t>(Imm8())); }
  template <uint16_t Cz80::*XY, int rr> void AddXY();
  template <uint16_t Cz80::*XY> void LdXYNn();
  template <uint16_t Cz80::*XY> void LdNnXY();
  template <uint16_t Cz80::*XY> void LdXYInd();
  template <uint16_t Cz80::*XY> void IncXY();
  template <uint16_t Cz80::*XY> void DecXY();
  template <uint16_t Cz80::*XY> void IncXYd();
  template <uint16_t Cz80::*XY> void DecXYd();
  template <uint16_t Cz80::*XY> void LdXYdN();
  template <uint16_t Cz80::*XY, int r> void LdRXYd();
  template <uint16_t Cz80::*XY, int r> void LdXYdR();
  template <uint16_t Cz80::*XY, int op> void AluXYd();
  template <uint16_t Cz80::*XY> void PopXY();
  template <uint16_t Cz80::*XY> void PushXY();
  template <uint16_t Cz80::*XY> void ExSPXY();
  template <uint16_t Cz80::*XY> void JpXY();
  template <uint16_t Cz80::*XY> void LdSPXY();
  template <uint16_t Cz80::*XY, int op> void XYCbRot();
  template <uint16_t Cz80::*XY, int b> void XYCbBit();
  template <uint16_t Cz80::*XY, int b, bool set> void XYCbSetRes();
  template <uint16_t Cz80::*XY> void InstallIndexPage(int page, int cbPage);
};

#include "sim/cpu/cz80_flags.h"
