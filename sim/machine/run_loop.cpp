#include "sim/machine/run_loop.h"

#include <cstdio>

#include "sim/cpu/cz80.h"

void BreakpointList::Publish(std::vector<ActiveBreakpoint> list) {
  std::lock_guard lock(m_);
  list_ = std::move(list);
  generation_.fetch_add(1, std::memory_order_release);
}

std::vector<ActiveBreakpoint> BreakpointList::Copy() const {
  std::lock_guard lock(m_);
  return list_;
}

bool BreakpointCheck::AtBreakpoint(RunTarget& target) {
  if (list_) {
    const uint64_t gen = list_->Generation();
    if (gen != generation_) {
      active_ = list_->Copy();
      generation_ = gen;
    }
  }
  if (active_.empty() && !temporary_) return false;
  const uint16_t pc = target.GetPC();
  auto matches = [&](const ActiveBreakpoint& bp) {
    if (bp.address != pc) return false;
    uint8_t ram = 0;
    const uint8_t page = target.GetPage(pc, ram);
    return page == bp.page && ram == bp.ram;
  };
  for (const auto& bp : active_)
    if (matches(bp)) return true;
  return temporary_ && matches(*temporary_);
}

RunEnd RunUntilStop(RunTarget& target, BreakpointCheck& breakpoints, const std::atomic<uint32_t>& interrupt,
                    uint32_t& stepCount) {
  for (;;) {
    if (interrupt.load(std::memory_order_relaxed) != 0) [[unlikely]]
      return RunEnd::kInterrupted;
    if (breakpoints.AtBreakpoint(target)) return RunEnd::kBreakpoint;
    const uint32_t count = ++stepCount;
    const int32_t result = target.Step();
    if (count > kCablePollSteps) {
      stepCount = 0;
      if (target.IsCableLinkOn()) target.PollCable();
    }
    if (result == 0) [[unlikely]]
      return RunEnd::kInvalidInstruction;
  }
}

std::string InvalidInstructionText(uint16_t address) {
  char addr[8];
  std::snprintf(addr, sizeof addr, "0x%04X", address);
  return std::string(Cz80::kInvalidInstructionText) + addr;
}
