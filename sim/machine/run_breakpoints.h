#pragma once
// Enabled breakpoints as Cz80::Run tests them: each address marked in the
// map, and a marked address confirmed against the breakpoints' pages and
// stores with the banks as the target maps them now (as the run thread's
// per-step test does). Belongs to the stepping thread; Set it from a copy of
// the published list.
#include <vector>

#include "sim/cpu/breakpoint_map.h"
#include "sim/machine/run_thread.h"

class RunBreakpoints final : public BreakpointMap {
 public:
  explicit RunBreakpoints(RunTarget& target) : m_target(target) {}

  void Set(std::vector<ActiveBreakpoint> list);
  bool Empty() const { return m_list.empty(); }
  bool Confirm(uint16_t address) override;

 private:
  RunTarget& m_target;
  std::vector<ActiveBreakpoint> m_list;
};
