// Simulator::Run: many machine steps per call, through Cz80::Run.
#include <algorithm>

#include "sim/machine/simulator.h"

namespace sim {

namespace {

// T-states until a running timer fires (its counter), else `limit`.
int32_t UntilFires(const CCycleTimer& timer, int32_t limit) {
  if (!timer.m_bEnabled) return limit;
  return std::clamp(timer.GetCounter(), 1, limit);
}

}  // namespace

Cz80::RunResult Simulator::Run(const Cz80::RunLimits& limits) {
  Cz80::RunResult total;
  int32_t left = std::max(limits.tstates, 0);
  for (;;) {
    // What Step does before every instruction, here before every CPU run.
    if (m_pGateArray->IsResetRequested()) m_cpu.Reset();

    Cz80::RunResult r;
    ITraceRecorder* trace = m_pTrace;
    const bool tracing = trace && trace->IsEnabled();
    TraceTap* const tap = tracing ? trace->RunTap() : nullptr;
    if (tracing && !tap) [[unlikely]] {
      // A recorder that sees every step: instruction by instruction, as Step.
      if (limits.StopAsked()) {
        r.stop = Cz80::RunStop::kStopped;
      } else if (limits.breakpoints && limits.breakpoints->IsMarked(m_cpu.m_PC) &&
                 limits.breakpoints->Confirm(m_cpu.m_PC)) {
        r.stop = Cz80::RunStop::kBreakpoint;
      } else {
        int32_t valid;
        TraceStep(valid);
        r.stop = valid ? Cz80::RunStop::kBudget : Cz80::RunStop::kInvalid;
        r.tstates = static_cast<int32_t>(m_cpu.GetInstrTStates());
        r.instructions = 1;
      }
    } else {
      // The CPU runs up to the next timer event, so each timer fires after
      // the instruction that runs it out, as with single steps; a trace's
      // tap records inside that run.
      Cz80::RunLimits slice = limits;
      slice.tstates = UntilFires(m_playTimer, UntilFires(m_refreshTimer, std::max(left, 1)));
      slice.trace = tap;
      r = m_cpu.Run(slice);
    }

    total.tstates += r.tstates;
    total.instructions += r.instructions;
    m_refreshTimer.CountDown(r.tstates);
    if (m_refreshTimer.m_bFired && m_refreshTimer.m_bEnabled) OnTimer(0);
    m_playTimer.CountDown(r.tstates);
    if (m_playTimer.m_bFired && m_playTimer.m_bEnabled) OnTimer(1);

    left -= r.tstates;
    if (r.stop != Cz80::RunStop::kBudget || left <= 0) {
      total.stop = r.stop;
      return total;
    }
  }
}

}  // namespace sim
