#include "sim/machine/run_loop.h"

#include <algorithm>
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

void BreakpointCheck::Rebuild() {
  std::fill(addresses_.begin(), addresses_.end(), 0);
  auto mark = [&](uint16_t a) { addresses_[a >> 6] |= uint64_t{1} << (a & 63); };
  for (const auto& bp : active_) mark(bp.address);
  if (temporary_) mark(temporary_->address);
  any_ = !active_.empty() || temporary_.has_value();
}

bool BreakpointCheck::AtBreakpoint(RunTarget& target) {
  if (list_) {
    const uint64_t gen = list_->Generation();
    if (gen != generation_) [[unlikely]] {
      active_ = list_->Copy();
      generation_ = gen;
      Rebuild();
    }
  }
  if (!any_) return false;
  const uint16_t pc = target.GetPC();
  if (!Marked(pc)) [[likely]]
    return false;
  uint8_t ram = 0;
  const uint8_t page = target.GetPage(pc, ram);
  auto matches = [&](const ActiveBreakpoint& bp) { return bp.address == pc && bp.page == page && bp.ram == ram; };
  for (const auto& bp : active_)
    if (matches(bp)) return true;
  return temporary_ && matches(*temporary_);
}

RunEnd RunUntilStop(RunTarget& target, BreakpointCheck& breakpoints, const std::atomic<uint32_t>& interrupt,
                    uint32_t& stepCount, RunQuota quota) {
  for (;;) {
    if (const uint32_t bits = interrupt.load(std::memory_order_relaxed); bits != 0) [[unlikely]] {
      if (quota.steps == 0 || (bits & quota.mask) != 0) return RunEnd::kInterrupted;
      --quota.steps;
    }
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
