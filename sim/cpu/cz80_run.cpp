// Cz80: Step, Run and what happens at the end of an instruction (reset
// requests, EI's delay, T-states for the hardware, interrupts).
#include <algorithm>

#include "sim/cpu/cz80_ops.h"

namespace sim {

int32_t Cz80::Step() {
  m_bValid = 1;
  m_instrPC = m_PC;
  Execute();
  m_nAttention = 0;
  m_totalTStates += m_instrTStates;
  if (m_pHardware->m_bResetRequest) Reset();
  m_pHardware->AddTStates(static_cast<int32_t>(m_instrTStates));
  if (m_bEiDelay) {
    m_bEiDelay = 0;
  } else if (m_IFF1 && m_pHardware->IsInterruptPending()) {
    AcceptInterrupt();
  }
  return static_cast<int32_t>(m_bValid);
}

Cz80::RunResult Cz80::Run(const RunLimits& limits) {
  // Far beyond any slice, and small enough that no sum overflows an int32.
  constexpr int32_t kMaxBudget = 1 << 30;
  m_bValid = 1;
  m_bInRun = true;
  m_tRan = m_tSynced = m_tTotalFrom = 0;
  m_tBudget = std::clamp(limits.tstates, 0, kMaxBudget);
  if (m_pHardware->m_bResetRequest) m_nAttention = 1;
  m_pLimits = &limits;
  RefreshDeadlineNow();
  if (limits.trace) limits.trace->Begin(*m_pHardware);
  RunResult result;
  if (limits.StopAsked())
    result.stop = RunStop::kStopped;
  else if (limits.trace)
    result = limits.breakpoints ? RunLoop<true, true>(limits) : RunLoop<false, true>(limits);
  else
    result = limits.breakpoints ? RunLoop<true, false>(limits) : RunLoop<false, false>(limits);
  SyncHardware();
  m_bInRun = false;
  m_pLimits = nullptr;
  m_totalTStates += static_cast<uint32_t>(m_tRan - m_tTotalFrom);
  result.tstates = static_cast<int32_t>(m_tRan);
  if (limits.trace) limits.trace->Flush();
  return result;
}

// One pass per instruction, in Step's order: the trace record (as a traced
// step makes it, before the instruction), the instruction, the reset
// request, the T-states for the hardware (only when a timer is due), EI's
// delay, the interrupt line. Everything rare sits behind the one test of the
// T-states run against m_tLimit.
template <bool kBreakpoints, bool kTrace>
Cz80::RunResult Cz80::RunLoop(const RunLimits& limits) {
  BreakpointMap* const breakpoints = limits.breakpoints;
  TraceTap* const trace = limits.trace;
  RunResult result;
  for (;;) {
    if constexpr (kBreakpoints) {
      if (breakpoints->IsMarked(m_PC) && breakpoints->Confirm(m_PC)) [[unlikely]] {
        result.stop = RunStop::kBreakpoint;
        break;
      }
    }
    if constexpr (kTrace) trace->Before(m_PC, *m_pHardware);
    Execute();
    ++result.instructions;
    m_tRan += m_instrTStates;
    uint32_t end = 0;
    if (m_tRan >= m_tLimit) [[unlikely]]
      end = EndOfInstruction();
    if (!(end & kNoInterrupt) && m_IFF1 && m_pHardware->IsInterruptPending()) AcceptInterrupt();
    if (end & kEndRun) [[unlikely]] {
      result.stop = !m_bValid ? RunStop::kInvalid : (end & kStop) ? RunStop::kStopped : RunStop::kBudget;
      break;
    }
  }
  return result;
}

// A reset request resets after the instruction, whose T-states then still
// reach the hardware but not the CPU's total (as in Step).
uint32_t Cz80::Attend() {
  m_nAttention = 0;
  uint32_t end = 0;
  if (m_pHardware->m_bResetRequest) {
    m_tRan -= m_instrTStates;
    SyncHardware();
    m_tRan += m_instrTStates;
    m_totalTStates += static_cast<uint32_t>(m_tRan - m_tTotalFrom);
    Reset();
    m_tTotalFrom = m_tRan;
    RefreshDeadlineNow();
  }
  if (m_bEiDelay) {
    m_bEiDelay = 0;
    end |= kNoInterrupt;
  }
  if (!m_bValid) end |= kEndRun;
  return end;
}

// A timer is due (the hardware gets everything so far, this instruction
// included), the budget is spent, or a slow access saw a stop request.
uint32_t Cz80::ReachLimit() {
  if (m_tRan >= m_tEventAt) SyncHardwareNow();
  RefreshDeadlineNow();
  if (m_pLimits->StopAsked()) return kEndRun | kStop;
  return m_tRan >= m_tBudget ? kEndRun : 0;
}

uint8_t Cz80::SlowRead(uint16_t address) {
  const uint8_t v = m_pHardware->ReadMemory(address);
  AfterSlowAccess();
  return v;
}

void Cz80::SlowWrite(uint8_t value, uint16_t address) {
  m_pHardware->WriteMemory(address, value);
  AfterSlowAccess();
}

uint16_t Cz80::SlowReadWord(uint16_t address) {
  const uint8_t lo = ReadByte(address);
  return static_cast<uint16_t>(lo | (ReadByte(static_cast<uint16_t>(address + 1)) << 8));
}

void Cz80::SlowWriteWord(uint16_t address, uint16_t value, bool highFirst) {
  const auto hi = static_cast<uint16_t>(address + 1);
  if (highFirst) WriteByte(static_cast<uint8_t>(value >> 8), hi);
  WriteByte(static_cast<uint8_t>(value), address);
  if (!highFirst) WriteByte(static_cast<uint8_t>(value >> 8), hi);
}

void Cz80::SyncHardwareNow() {
  const int64_t n = m_tRan - m_tSynced;
  m_tSynced = m_tRan;
  m_pHardware->AddTStates(static_cast<int32_t>(n));
}

void Cz80::RefreshDeadlineNow() {
  m_tEventAt = m_tSynced + std::max(1, m_pHardware->TStatesToNextEvent());
  m_tLimit = m_nAttention ? 0 : std::min(m_tEventAt, m_tBudget);
}

// An execution limit may ask for a reset during the fetch.
uint8_t Cz80::SlowFetch() {
  const uint8_t op = m_pHardware->FetchOpcode(m_PC);
  if (m_pHardware->m_bResetRequest) Attention();
  AfterSlowAccess();
  return op;
}

void Cz80::AcceptInterrupt() {
  m_IFF1 = 0;
  m_IFF2 = 0;
  switch (m_IM) {
    case 0:
      // No device drives the data bus, so nothing is executed or pushed;
      // interrupts stay off until the program's next EI.
      SyncHardware();
      m_pHardware->AddTStates(4);
      RefreshDeadline();
      return;
    case 1:
    case 2:
      if (m_bHalted) {
        ++m_PC;
        m_bHalted = 0;
        SyncHardware();
        m_pHardware->WakeUp();
        RefreshDeadline();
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

}  // namespace sim
