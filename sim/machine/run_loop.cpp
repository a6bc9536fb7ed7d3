#include "sim/machine/run_loop.h"

#include <algorithm>
#include <cstdio>

#include "sim/cpu/cz80.h"

namespace sim {

void BreakpointList::Publish(std::vector<ActiveBreakpoint> list) {
  std::lock_guard lock(m_);
  list_ = std::move(list);
  generation_.fetch_add(1, std::memory_order_release);
}

std::vector<ActiveBreakpoint> BreakpointList::Copy() const {
  std::lock_guard lock(m_);
  return list_;
}

Cz80::RunResult RunTarget::RunMany(const Cz80::RunLimits&) {
  // Only called for a target that CanRunMany, which overrides this.
  return {Cz80::RunStop::kStopped, 0, 0};
}

void BreakpointCheck::Rebuild() {
  Clear();
  for (const auto& bp : active_) Mark(bp.address);
  if (temporary_) Mark(temporary_->address);
  any_ = !active_.empty() || temporary_.has_value();
}

void BreakpointCheck::Refresh() {
  if (!list_) return;
  const uint64_t gen = list_->Generation();
  if (gen != generation_) [[unlikely]] {
    active_ = list_->Copy();
    generation_ = gen;
    Rebuild();
  }
}

bool BreakpointCheck::Matches(RunTarget& target, uint16_t pc) {
  uint8_t ram = 0;
  const uint8_t page = target.GetPage(pc, ram);
  auto matches = [&](const ActiveBreakpoint& bp) { return bp.address == pc && bp.page == page && bp.ram == ram; };
  for (const auto& bp : active_)
    if (matches(bp)) return true;
  return temporary_ && matches(*temporary_);
}

bool BreakpointCheck::AtBreakpoint(RunTarget& target) {
  Refresh();
  if (!any_) return false;
  const uint16_t pc = target.GetPC();
  if (!IsMarked(pc)) [[likely]]
    return false;
  return Matches(target, pc);
}

void BreakpointCheck::Prepare(RunTarget& target) {
  Refresh();
  target_ = &target;
}

bool BreakpointCheck::Confirm(uint16_t address) { return target_ && Matches(*target_, address); }

namespace {

// One step of a run: none when a breakpoint names the PC, and an invalid
// instruction ends it too.
std::optional<RunEnd> GuardedStep(RunTarget& target, BreakpointCheck& breakpoints, uint32_t& stepCount) {
  if (breakpoints.AtBreakpoint(target)) return RunEnd::kBreakpoint;
  const uint32_t count = ++stepCount;
  const int32_t result = target.Step();
  if (count > kCablePollSteps) {
    stepCount = 0;
    if (target.IsCableLinkOn()) target.PollCable();
  }
  if (result == 0) [[unlikely]]
    return RunEnd::kInvalidInstruction;
  return std::nullopt;
}

// True when interrupt `bits` end the call; otherwise the next step is one
// the quota holds them off for.
bool EndsCall(uint32_t bits, RunQuota& quota) {
  if (quota.steps == 0 || (bits & quota.mask) != 0) return true;
  --quota.steps;
  return false;
}

RunEnd StepByStep(RunTarget& target, BreakpointCheck& breakpoints, const std::atomic<uint32_t>& interrupt,
                  uint32_t& stepCount, RunQuota quota, uint32_t slices) {
  uint64_t steps_left = slices ? uint64_t{slices} * kStepsPerSlice : ~uint64_t{0};
  for (;;) {
    if (const uint32_t bits = interrupt.load(std::memory_order_relaxed); bits != 0) [[unlikely]]
      if (EndsCall(bits, quota)) return RunEnd::kInterrupted;
    if (const auto end = GuardedStep(target, breakpoints, stepCount)) return *end;
    if (--steps_left == 0) return RunEnd::kSlicesDone;
  }
}

}  // namespace

RunEnd RunUntilStop(RunTarget& target, BreakpointCheck& breakpoints, const std::atomic<uint32_t>& interrupt,
                    uint32_t& stepCount, RunQuota quota, uint32_t slices) {
  if (!target.CanRunMany()) return StepByStep(target, breakpoints, interrupt, stepCount, quota, slices);
  constexpr uint32_t kPollEvery = kCablePollSteps + 1;
  for (uint32_t slice_count = 0;; ++slice_count) {
    if (slices != 0 && slice_count == slices) return RunEnd::kSlicesDone;
    if (const uint32_t bits = interrupt.load(std::memory_order_relaxed); bits != 0) [[unlikely]] {
      // Bits held off by the quota would stop the CPU at once: these steps
      // go one at a time, as the quota counts them.
      if (EndsCall(bits, quota)) return RunEnd::kInterrupted;
      if (const auto end = GuardedStep(target, breakpoints, stepCount)) return *end;
      continue;
    }
    breakpoints.Prepare(target);
    // Every instruction takes at least 4 T-states, so with the cable link on
    // a slice of 4 T-states per step left before the poll never runs past it.
    const bool cable = target.IsCableLinkOn();
    const int32_t slice =
        cable ? static_cast<int32_t>(4 * (kPollEvery - std::min(stepCount, kCablePollSteps))) : kRunSliceTStates;
    const Cz80::RunResult r = target.RunMany({.tstates = slice, .interrupt = &interrupt, .breakpoints = &breakpoints});
    stepCount += r.instructions;
    if (stepCount >= kPollEvery) {
      if (cable && stepCount == kPollEvery) target.PollCable();
      stepCount %= kPollEvery;
    }
    switch (r.stop) {
      case Cz80::RunStop::kBreakpoint:
        return RunEnd::kBreakpoint;
      case Cz80::RunStop::kInvalid:
        return RunEnd::kInvalidInstruction;
      case Cz80::RunStop::kStopped:  // the interrupt word: the loop's top decides
      case Cz80::RunStop::kBudget:
        break;
    }
  }
}

std::string InvalidInstructionText(uint16_t address) {
  char addr[8];
  std::snprintf(addr, sizeof addr, "0x%04X", address);
  return std::string(Cz80::kInvalidInstructionText) + addr;
}

}  // namespace sim
