#pragma once
// The calculator's Z80. It executes the documented instruction set, one
// instruction per Step or many per Run, counts T-states, and reaches memory,
// ports, the interrupt line and the reset line only through GatearrayBase.
//
// Dispatch is through seven static tables of 256 plain function pointers (one
// per opcode page). Handlers are member templates on the opcode fields they
// serve (register, pair, bit, condition, index register), so one source
// handler covers a whole row of like opcodes while each table slot gets a
// handler with its operands fixed at compile time; Op<> turns each into a
// plain function the table can call without a member-pointer adjustment.
//
// Memory goes through the gate array's direct windows (DirectBank) when the
// byte allows it and through its virtual calls otherwise, so watch points,
// monitor marks, flash commands and execution limits keep their slow path.
//
// Run executes instructions in a loop until a T-state budget is spent, a
// breakpoint address comes up, the keep-running flag drops or an instruction
// is invalid, recording the traced ones into a TraceTap when given one. The
// loop is chosen once per call, so a run without breakpoints or trace tests
// neither. Inside Run the hardware learns of T-states only when a timer
// is due (TStatesToNextEvent), before each port access, interrupt
// acceptance or reset, and when Run returns; outside Run (Step) after every
// instruction.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/archive.h"
#include "sim/cpu/breakpoint_map.h"
#include "sim/cpu/trace_tap.h"
#include "sim/hardware/gatearray_base.h"

// Where the CPU's rare user-visible messages go. The front end installs one;
// tests install a recorder. Without one the message is dropped.
namespace sim {

class CpuMessageHost {
 public:
  virtual ~CpuMessageHost() = default;
  virtual void ShowMessage(std::string_view text) = 0;
};

class Cz80 {
 public:
  using Handler = void (*)(Cz80&);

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

  // Why Run returned.
  enum class RunStop : int32_t {
    kBudget,      // the T-state budget is spent
    kStopped,     // a stop was asked for (see RunLimits)
    kBreakpoint,  // PC is on a confirmed breakpoint; its instruction has not run
    kInvalid,     // the last instruction was invalid (as Step returning 0)
  };
  struct RunLimits {
    // Run stops after the instruction that brings the T-states run in this
    // call to at least this many (each instruction exactly as Step runs it).
    int32_t tstates = 0;
    // The ways to ask for a stop: keepRunning reading 0, interrupt reading
    // non-zero (null: not asked that way). Both are read (acquire) when Run
    // starts, at every timer event, at the end of the budget and after every
    // memory access that took the slow path (a watch prompt answered Yes
    // asks there); Run stops before the next instruction once asked. A stop
    // from another thread therefore takes effect within the budget or the
    // next timer event.
    const std::atomic<int32_t>* keepRunning = nullptr;
    const std::atomic<uint32_t>* interrupt = nullptr;
    bool StopAsked() const {
      return (keepRunning && !keepRunning->load(std::memory_order_acquire)) ||
             (interrupt && interrupt->load(std::memory_order_acquire) != 0);
    }
    // Tested before every instruction; null has none.
    BreakpointMap* breakpoints = nullptr;
    // Records every instruction it traces before it runs (after the
    // breakpoint test) and is flushed before Run returns; null traces none.
    TraceTap* trace = nullptr;
  };
  struct RunResult {
    RunStop stop = RunStop::kBudget;
    int32_t tstates = 0;        // T-states run (also those of an instruction a reset cut short)
    uint32_t instructions = 0;  // instructions run (an invalid one counts)
  };
  // Runs instructions as repeated Steps would, with the same registers,
  // memory, T-states and interrupts, until a limit stops it. The hardware
  // has all T-states when it returns.
  RunResult Run(const RunLimits& limits);
  uint32_t GetInstrTStates() const { return m_instrTStates; }
  // CPU reset; also resets the hardware.
  void Reset();
  // The CPU section of the state file. A load that fails part-way throws
  // platform::ArchiveError and leaves the registers as they were.
  void Serialize(platform::Archive& ar);

  // "Invalid Z80 instruction at address : 0x1234" for the last instruction.
  std::string InvalidInstructionMessage() const;

  // Bus forwarders. Addresses are 16 bits, so anything past 0xFFFF wraps.
  // Memory takes the direct window when the byte's flag allows it.
  uint8_t ReadByte(uint16_t address) {
    const uint8_t* p = Place(m_pHardware->m_readBank, address);
    if ((Load(p + DirectBank::kFlagOffset) & DirectBank::kReadMask) == 0) [[likely]]
      return Load(p);
    return SlowRead(address);
  }
  void WriteByte(uint8_t value, uint16_t address) {
    const uint32_t bank = static_cast<uint32_t>(address) >> 14;
    uint8_t* p = Place(m_pHardware->m_writeBank, address);
    if ((Load(p + DirectBank::kFlagOffset) & DirectBank::kWriteMask) == 0 &&
        std::atomic_ref<int32_t>(*m_pHardware->m_pWritten[bank]).load(std::memory_order_relaxed)) [[likely]] {
      std::atomic_ref<uint8_t>(*p).store(value, std::memory_order_relaxed);
      return;
    }
    SlowWrite(value, address);
  }
  uint8_t FetchOpcodeAtPC() {
    const uint8_t* p = Place(m_pHardware->m_fetchBank, m_PC);
    if ((Load(p + DirectBank::kFlagOffset) & DirectBank::kReadMask) == 0) [[likely]]
      return Load(p);
    return SlowFetch();
  }
  // Ports: inside Run the hardware first gets the T-states run so far (a
  // port may read or reprogram a timer) and names its next event afterwards.
  uint8_t InPort(uint8_t port) {
    SyncHardware();
    const uint8_t v = m_pHardware->InPort(port);
    RefreshDeadline();
    return v;
  }
  void OutPort(uint8_t value, uint8_t port) {
    SyncHardware();
    m_pHardware->OutPort(port, value);
    RefreshDeadline();
  }

  // Flag routines shared by the handlers (results and halves are computed
  // without truncation; see the definitions in cz80_flags.h).
  void SetFlags8(int32_t result, int32_t half, uint8_t compute, uint8_t forcedMask, uint8_t forced);
  void SetFlags16(int32_t result, int32_t half, uint8_t compute, uint8_t forcedMask, uint8_t forced);
  void SetParityOverflow8(int32_t result, int32_t a, int32_t b, int32_t parityMode);
  void SetParityOverflow16(int32_t result, int32_t a, int32_t b, int32_t parityMode);
  int32_t ParityOfA() const;

  // Introspection for tests and tools: does a table slot hold an instruction?
  bool IsValidSlot(int page, uint8_t code) const;

  // R: bit 7 is only ever written (LD R,A); the low seven bits count opcode
  // fetches. The counter runs over all eight bits and is masked when read.
  uint8_t GetR() const { return static_cast<uint8_t>((m_rHigh & 0x80) | (m_rCount & 0x7F)); }
  void SetR(uint8_t r) {
    m_rHigh = static_cast<uint8_t>(r & 0x80);
    m_rCount = r;
  }

  // ---- register file (the CPU view and the state file use these directly) ----
  uint8_t m_reg[8] = {};     // B C D E H L F A
  uint8_t m_altReg[8] = {};  // B' C' D' E' H' L' F' A'
  uint8_t m_I = 0;
  uint8_t m_IFF1 = 0;
  uint16_t m_IX = 0, m_IY = 0, m_SP = 0, m_PC = 0;
  uint8_t m_IM = 0;
  uint32_t m_totalTStates = 0;
  uint32_t m_IFF2 = 0;     // cleared at reset and on interrupt; no instruction uses it
  uint32_t m_spare = 0;    // exists only as a field of the state file
  uint32_t m_bHalted = 0;  // 1 while waiting in a HALT (PC on the HALT opcode)

  // ---- the current (after a step: the last) instruction ----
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
  // Something for the end of this instruction besides the interrupt test:
  // EI's delay, an invalid opcode, a reset request. Cleared there.
  uint8_t m_nAttention = 0;
  uint8_t m_rCount = 0;  // R's low seven bits (see GetR)
  uint8_t m_rHigh = 0;   // R's bit 7
  uint8_t m_nDisp = 0;   // d of DD CB d op / FD CB d op

  // T-state bookkeeping inside Run, all counted from the start of the call:
  // run so far, given to the hardware so far, when its next event is due,
  // the budget, and the lesser of those two (the one test per instruction).
  bool m_bInRun = false;
  int64_t m_tRan = 0;
  int64_t m_tSynced = 0;
  int64_t m_tEventAt = 0;
  int64_t m_tBudget = 0;
  int64_t m_tLimit = 0;
  int64_t m_tTotalFrom = 0;  // m_tRan when m_totalTStates last took it in

  static Handler s_handlers[kPages][256];
  static void InstallAll();
  // The table entry of a member handler.
  template <void (Cz80::*M)()>
  static void Op(Cz80& cpu) {
    (cpu.*M)();
  }

  template <bool kBreakpoints, bool kTrace>
  RunResult RunLoop(const RunLimits& limits);
  // m_instrPC is set by Step, and inside Run only by an invalid opcode (the
  // one instruction whose address anyone asks for).
  void Execute() {
    const uint8_t op = FetchOpcodeAtPC();
    ++m_PC;
    ++m_rCount;
    s_handlers[kMain][op](*this);
  }
  // The end of an instruction inside Run: Attend handles m_nAttention and
  // answers kEndRun and/or kNoInterrupt; ReachLimit answers whether the
  // budget is spent.
  // Both are reached through one test per instruction: anything that needs
  // Attend also zeroes m_tLimit (Attention).
  static constexpr uint32_t kEndRun = 1, kNoInterrupt = 2, kStop = 4;
  void Attention() {
    m_nAttention = 1;
    m_tLimit = 0;
  }
  uint32_t EndOfInstruction() {
    const uint32_t end = m_nAttention ? Attend() : 0;
    return end | ReachLimit();
  }
  uint32_t Attend();
  uint32_t ReachLimit();
  void AcceptInterrupt();
  // Inside Run: the hardware gets the T-states run since the last sync.
  void SyncHardware() {
    if (m_bInRun && m_tRan != m_tSynced) SyncHardwareNow();
  }
  void SyncHardwareNow();
  void RefreshDeadline() {
    if (m_bInRun) RefreshDeadlineNow();
  }
  void RefreshDeadlineNow();
  // Out of line and cold, so that the direct path around them stays lean.
  [[gnu::cold, gnu::noinline]] uint8_t SlowFetch();
  [[gnu::cold, gnu::noinline]] uint8_t SlowRead(uint16_t address);
  [[gnu::cold, gnu::noinline]] void SlowWrite(uint8_t value, uint16_t address);
  // Byte by byte: low byte first, or high byte first (a push).
  [[gnu::cold, gnu::noinline]] uint16_t SlowReadWord(uint16_t address);
  [[gnu::cold, gnu::noinline]] void SlowWriteWord(uint16_t address, uint16_t value, bool highFirst);
  // After a slow access inside Run: a stop requested there (a watch prompt)
  // ends Run after this instruction.
  void AfterSlowAccess() {
    if (m_pLimits && m_pLimits->StopAsked()) m_tLimit = 0;
  }
  const RunLimits* m_pLimits = nullptr;  // inside Run only

  static uint8_t Load(const uint8_t* p) { return std::atomic_ref<uint8_t>(*const_cast<uint8_t*>(p)).load(std::memory_order_relaxed); }
  void Dispatch(int page, uint8_t code) { s_handlers[page][code](*this); }
  uint8_t& Fl() { return m_reg[F]; }

  // Operand fetch at PC.
  uint8_t Imm8() { return ReadByte(m_PC++); }
  uint16_t Imm16() {
    const uint16_t v = ReadWord(m_PC);
    m_PC = static_cast<uint16_t>(m_PC + 2);
    return v;
  }
  // Words: both bytes through one window when they lie in the same bank and
  // neither flag asks for more; otherwise byte by byte, low byte first.
  uint16_t ReadWord(uint16_t a) {
    if ((a & 0x3FFFu) != 0x3FFF) {
      const uint8_t* p = Place(m_pHardware->m_readBank, a);
      if (BothPlain(p, DirectBank::kReadMask)) [[likely]]
        return static_cast<uint16_t>(Load(p) | (Load(p + 1) << 8));
    }
    return SlowReadWord(a);
  }
  void WriteWord(uint16_t a, uint16_t v) {
    if (!WriteWordDirect(a, v)) SlowWriteWord(a, v, false);
  }
  // The high byte goes first, as the chip pushes.
  void Push(uint16_t v) {
    const uint16_t sp = static_cast<uint16_t>(m_SP - 2);
    m_SP = sp;
    if (!WriteWordDirect(sp, v)) SlowWriteWord(sp, v, true);
  }
  uint16_t Pop() {
    uint16_t v = ReadWord(m_SP);
    m_SP = static_cast<uint16_t>(m_SP + 2);
    return v;
  }
  // Where `address` lies through its bank's window (a closed window's place
  // is never read, only its flag, which is clear).
  static uint8_t* Place(const DirectBank* banks, uint16_t address) {
    const uint32_t a = address;
    return reinterpret_cast<uint8_t*>(banks[a >> 14].base + a);
  }
  static bool BothPlain(const uint8_t* p, uint8_t mask) {
    return ((Load(p + DirectBank::kFlagOffset) | Load(p + DirectBank::kFlagOffset + 1)) & mask) == 0;
  }
  bool WriteWordDirect(uint16_t a, uint16_t v) {
    if ((a & 0x3FFFu) == 0x3FFF) return false;
    const uint32_t bank = static_cast<uint32_t>(a) >> 14;
    uint8_t* p = Place(m_pHardware->m_writeBank, a);
    if (!BothPlain(p, DirectBank::kWriteMask) ||
        !std::atomic_ref<int32_t>(*m_pHardware->m_pWritten[bank]).load(std::memory_order_relaxed)) [[unlikely]]
      return false;
    std::atomic_ref<uint8_t>(p[0]).store(static_cast<uint8_t>(v), std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(p[1]).store(static_cast<uint8_t>(v >> 8), std::memory_order_relaxed);
    return true;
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
  static void InstallLoads();
  static void InstallAlu();
  static void InstallFlow();
  static void InstallCB();
  static void InstallED();
  static void InstallIndex();

  // Prefix dispatchers and the invalid-instruction handler.
  void PrefixCB();
  void PrefixED();
  void PrefixDD();
  void PrefixFD();
  void PrefixDDCB();
  void PrefixFDCB();
  // An invalid opcode `length` bytes into its instruction.
  template <int length>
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
  template <uint16_t Cz80::*XY> static void InstallIndexPage(int page, int cbPage);
};

}  // namespace sim

#include "sim/cpu/cz80_flags.h"
