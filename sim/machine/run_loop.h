#pragma once
// The inner loop of a machine run and what it reads: the published
// breakpoint list and the target it steps. The machine session
// (machine_session.h) owns the thread that calls it; this file knows no
// thread, no lock and no host. A target that can run many steps at once
// (the Simulator, through Cz80::Run) is run in slices; others are stepped.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/cpu/breakpoint_map.h"
#include "sim/cpu/cz80.h"

// An enabled breakpoint as the run loop tests it.
namespace sim {

struct ActiveBreakpoint {
  uint8_t page = 0;
  uint16_t address = 0;
  uint8_t ram = 0;  // 1 RAM, 0 flash
  friend bool operator==(const ActiveBreakpoint&, const ActiveBreakpoint&) = default;
};

// The enabled-breakpoint list: edited by the user-interface thread while the
// machine runs, read by the stepping thread before every step. Writers
// publish a new list and bump a generation; the reader keeps its own copy
// and re-copies only when the generation moved, so the per-step cost is one
// relaxed load and it never sees a list in the middle of a change.
class BreakpointList {
 public:
  void Publish(std::vector<ActiveBreakpoint> list);
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  std::vector<ActiveBreakpoint> Copy() const;

 private:
  mutable std::mutex m_;
  std::vector<ActiveBreakpoint> list_;
  std::atomic<uint64_t> generation_{0};
};

// What the run loop needs of the machine it steps (the Simulator).
class RunTarget {
 public:
  virtual ~RunTarget() = default;
  // One machine step; 0 when the CPU met an invalid instruction.
  virtual int32_t Step() = 0;
  virtual uint16_t GetPC() = 0;
  // Page and RAM flag of the bank the address lies in.
  virtual uint8_t GetPage(uint16_t address, uint8_t& ram) = 0;
  // Address at which the last (failing) instruction began.
  virtual uint16_t GetInstructionAddress() = 0;
  virtual bool IsCableLinkOn() = 0;
  virtual void PollCable() = 0;
  // Runs many steps at once, exactly as repeated Steps would, until `limits`
  // stop it (see Cz80::Run). A target that cannot (a test's fake machine)
  // keeps CanRunMany false and is stepped one step at a time.
  virtual bool CanRunMany() const { return false; }
  virtual Cz80::RunResult RunMany(const Cz80::RunLimits& limits);
};

// Why a run or a job left the machine where it is.
enum class StopReason : uint8_t {
  kNone,                // never ran
  kBreakpoint,          // an enabled (or Step Over's temporary) breakpoint at the PC
  kWatchPoint,          // a watch prompt answered Yes
  kInvalidInstruction,  // the CPU met an invalid instruction
  kUserStop,            // Stop
  kStepDone,            // a single step (Step, or Step Over of no call)
};

// The stepping thread's view of the breakpoints: its own copy of the
// published list plus an optional temporary breakpoint for one run. As a
// BreakpointMap it is what Cz80::Run tests before every instruction (one bit
// per Z80 address that some breakpoint names; a marked address is confirmed
// against the page and store of the bank the PC lies in).
class BreakpointCheck final : public BreakpointMap {
 public:
  explicit BreakpointCheck(const BreakpointList* list = nullptr) : list_(list) {}
  void SetList(const BreakpointList* list) {
    list_ = list;
    generation_ = ~uint64_t{0};
  }
  void SetTemporary(std::optional<ActiveBreakpoint> bp) {
    temporary_ = bp;
    Rebuild();
  }
  // True when an enabled breakpoint names the PC (its address, and the page
  // and store of the bank the PC lies in).
  bool AtBreakpoint(RunTarget& target);
  // Before a run of many steps: takes a newly published list and names the
  // target whose banks Confirm asks about. A list published during that run
  // counts from the next one.
  void Prepare(RunTarget& target);
  bool Confirm(uint16_t address) override;

 private:
  // A step whose PC has no bit (nearly every step) costs one load and one
  // test, however many breakpoints are enabled.
  void Rebuild();
  void Refresh();
  bool Matches(RunTarget& target, uint16_t pc);

  const BreakpointList* list_;
  std::vector<ActiveBreakpoint> active_;
  uint64_t generation_ = ~uint64_t{0};
  std::optional<ActiveBreakpoint> temporary_;
  bool any_ = false;
  RunTarget* target_ = nullptr;  // Confirm's target (Prepare)
};

// How a call of RunUntilStop ended (kSlicesDone: the slices it was given
// ran out, nothing else happened).
enum class RunEnd : uint8_t { kBreakpoint, kInvalidInstruction, kInterrupted, kSlicesDone };

// The cable is polled after every kCablePollSteps + 1 steps of run time.
inline constexpr uint32_t kCablePollSteps = 200;
// The longest slice of a run of many steps (about 0.05 ms of host time at
// full speed; at most two HALT steps, 2 ms, while the machine sleeps).
inline constexpr int32_t kRunSliceTStates = 100000;

// Interrupt bits outside `mask` wait for up to `steps` steps of a call before
// they end it; the bits in `mask` end it at once. Lets a run make progress
// between batches of work that keep arriving.
struct RunQuota {
  uint32_t mask = ~0u;
  uint32_t steps = 0;
};

// Steps `target` until a breakpoint names the PC (checked before each step,
// so none runs), the CPU meets an invalid instruction, or `interrupt` is
// non-zero (see RunQuota). `stepCount` carries the cable-poll count from one
// run to the next. A target that CanRunMany runs in slices of at most
// kRunSliceTStates (with the cable link on, never past the next cable poll);
// the CPU then reads `interrupt` at its timer events, at the end of each
// slice and after every slow memory access (a watch prompt), so a stop or a
// job from another thread waits at most one slice, and a newly published
// breakpoint list counts from the next slice. Held-off bits (RunQuota) make
// the loop step one step at a time until the quota is spent. With `slices`
// non-zero the call also ends after that many slices (a target stepped one
// step at a time counts kStepsPerSlice steps a slice), so its caller gets
// the thread back now and then while nothing else ends the run.
inline constexpr uint32_t kStepsPerSlice = 1000;
RunEnd RunUntilStop(RunTarget& target, BreakpointCheck& breakpoints, const std::atomic<uint32_t>& interrupt,
                    uint32_t& stepCount, RunQuota quota = {}, uint32_t slices = 0);

// "Invalid Z80 instruction at address : 0x1234" for the failing address.
std::string InvalidInstructionText(uint16_t address);

}  // namespace sim
