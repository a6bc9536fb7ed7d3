/*
 * Runs a simulated machine on a second thread, one step at a time, until a breakpoint, an invalid
 * instruction or a cleared running flag ends the run. Go wakes the thread through the run event;
 * Stop clears the flag and waits for waiting_, which the thread sets once it has left the stepping
 * loop.
 */
#include "sim/machine/run_thread.h"

#include <cstdio>

void BreakpointList::Publish(std::vector<ActiveBreakpoint> list) {
  std::lock_guard lock(m_);
  list_ = std::move(list);
  generation_.fetch_add(1, std::memory_order_release);
}

std::vector<ActiveBreakpoint> BreakpointList::Copy() const {
  std::lock_guard lock(m_);
  return list_;
}

Z80thread::Z80thread(RunHost& host) : host_(host) {}

Z80thread::~Z80thread() { Quit(); }

void Z80thread::Start() {
  if (thread_.joinable()) return;
  m_bRunning.store(0);
  thread_ = std::thread([this] { Run(); });
}

void Z80thread::SetTarget(RunTarget* target, const BreakpointList* breakpoints) {
  m_pSimulator = target;
  breakpoints_ = breakpoints;
  // All ones differs from the list's initial generation 0, so the next check copies the new list.
  active_generation_ = ~uint64_t{0};
}

void Z80thread::Go() {
  {
    // Cleared before the flag and the event, so a Stop right after Go cannot take the previous
    // run's true for its answer.
    std::lock_guard lock(wait_m_);
    waiting_.store(false, std::memory_order_release);
  }
  m_bRunning.store(1, std::memory_order_release);
  run_event_.Set();
}

bool Z80thread::Stop(uint32_t timeout_ms) {
  m_bRunning.store(0, std::memory_order_release);
  // The run thread would wait here for itself until the timeout.
  if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) return true;
  std::unique_lock lock(wait_m_);
  return wait_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return waiting_.load(std::memory_order_acquire); });
}

void Z80thread::Quit() {
  if (!thread_.joinable()) return;
  quit_.store(true);
  m_bRunning.store(0);
  run_event_.Set();
  if (std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

bool Z80thread::CheckBreakpoint() {
  if (!breakpoints_ || !m_pSimulator) return false;
  // Read before Copy: a list published in between is merely copied again next time, whereas the
  // reverse order could miss it.
  const uint64_t gen = breakpoints_->Generation();
  if (gen != active_generation_) {
    active_ = breakpoints_->Copy();
    active_generation_ = gen;
  }
  if (active_.empty()) return false;
  const uint16_t pc = m_pSimulator->GetPC();
  for (const auto& bp : active_) {
    if (bp.address != pc) continue;
    uint8_t ram = 0;
    // Banks share addresses, so a breakpoint on page 3 at 0x4000 matches only while page 3 of the
    // same store is mapped there.
    const uint8_t page = m_pSimulator->GetPage(pc, ram);
    if (page == bp.page && ram == bp.ram) return true;
  }
  return false;
}

void Z80thread::Run() {
  for (;;) {
    run_event_.Wait();
    if (quit_.load()) break;
    while (m_bRunning.load(std::memory_order_acquire) && m_pSimulator) {
      if (CheckBreakpoint()) break;
      const uint32_t count = step_count_.load(std::memory_order_relaxed) + 1;
      step_count_.store(count, std::memory_order_relaxed);
      if (m_pSimulator->Step() == 0) {
        char text[80];
        std::snprintf(text, sizeof text, "%s0x%04X", kInvalidInstructionText,
                      m_pSimulator->GetInstructionAddress());
        host_.ShowRunMessage(text);
        m_bRunning.store(0, std::memory_order_release);
      }
      // The 201st step gets here and restarts the count, even with the link off.
      if (count > 200) {
        step_count_.store(0, std::memory_order_relaxed);
        if (m_pSimulator->IsCableLinkOn()) m_pSimulator->PollCable();
      }
    }
    m_bRunning.store(0, std::memory_order_release);
    if (m_afterSelfStop) m_afterSelfStop();
    {
      // Setting it under the lock keeps Stop from missing the notification between its test and
      // its sleep.
      std::lock_guard lock(wait_m_);
      waiting_.store(true, std::memory_order_release);
    }
    wait_cv_.notify_all();
    host_.PostStopped();
  }
  std::lock_guard lock(wait_m_);
  waiting_.store(true, std::memory_order_release);
  wait_cv_.notify_all();
}
