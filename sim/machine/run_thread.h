#pragma once
// Calcdbg's second thread: it runs the simulated machine at full speed while
// the user-interface thread stays responsive. The two meet through the running
// flag, an auto-reset run event, and the stop notice the run thread posts when
// it stops.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync.h"

// An enabled breakpoint as the run thread tests it.
struct ActiveBreakpoint {
  uint8_t page = 0;
  uint16_t address = 0;
  uint8_t ram = 0;  // 1 RAM, 0 flash
  friend bool operator==(const ActiveBreakpoint&, const ActiveBreakpoint&) = default;
};

// The enabled-breakpoint list: edited by the user-interface thread while the
// machine runs, read by the run thread before every step. Writers publish a new
// list and bump a generation; the run thread keeps its own copy and re-copies
// only when the generation moved, so the per-step cost is one relaxed load and
// it never sees a list in the middle of a change.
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

// What the run thread needs of the machine it steps (the Simulator).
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
};

// How the run thread reaches the user: a message box of its own and the
// posted stop notice (WM_SIM_STOPPED on the old platform).
class RunHost {
 public:
  virtual ~RunHost() = default;
  virtual void ShowRunMessage(const std::string& text) = 0;
  virtual void PostStopped() = 0;
};

// String-table text 32843.
inline constexpr const char* kInvalidInstructionText = "Invalid Z80 instruction at address : ";

class Z80thread {
 public:
  explicit Z80thread(RunHost& host);
  ~Z80thread();  // asks the thread to quit and joins it
  Z80thread(const Z80thread&) = delete;
  Z80thread& operator=(const Z80thread&) = delete;

  // Starts the thread; it clears the running flag and waits for the run event.
  void Start();
  // Points the thread at a machine and its breakpoint list. Only while stopped.
  void SetTarget(RunTarget* target, const BreakpointList* breakpoints);

  // Start: running flag := 1, then the run event.
  void Go();
  // Stop request from any thread: clears the running flag. From another thread
  // it then waits (up to timeout_ms) until the run thread has left Step and
  // is waiting again; true once it has.
  bool Stop(uint32_t timeout_ms = 5000);
  // Ends the thread and joins it.
  void Quit();

  bool CheckBreakpoint();
  bool IsWaiting() const { return waiting_.load(std::memory_order_acquire); }
  uint32_t StepCount() const { return step_count_.load(std::memory_order_relaxed); }

  std::atomic<int32_t> m_bRunning{0};
  // Test hook: called on the run thread after a run ended by itself and
  // before the thread reports itself waiting.
  std::function<void()> m_afterSelfStop;

 private:
  void Run();

  RunHost& host_;
  RunTarget* m_pSimulator = nullptr;
  const BreakpointList* breakpoints_ = nullptr;
  std::vector<ActiveBreakpoint> active_;
  uint64_t active_generation_ = ~uint64_t{0};

  platform::AutoResetEvent run_event_;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> waiting_{true};
  std::mutex wait_m_;
  std::condition_variable wait_cv_;
  // Survives from one run to the next, so the cable is polled every 201 steps
  // of run time.
  std::atomic<uint32_t> step_count_{0};
};
