#pragma once
// Events and locks with the semantics the simulator's run protocol relies on.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// Auto-reset event: Set wakes one waiter (or the next one to wait) and the
// event resets itself when a wait is satisfied.
class AutoResetEvent {
 public:
  explicit AutoResetEvent(bool initially_set = false) : set_(initially_set) {}
  void Set();
  void Reset();
  // Waits up to timeout_ms (UINT32_MAX = forever); true if the event was set.
  // Waits in real time: the run protocol's handshakes are between real threads.
  bool Wait(uint32_t timeout_ms = UINT32_MAX);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_;
};

// Recursive lock with a scoped guard, for call locks that a thread may retake.
class CriticalSection {
 public:
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }
  bool TryLock() { return m_.try_lock(); }

 private:
  std::recursive_mutex m_;
};

class Guard {
 public:
  explicit Guard(CriticalSection& cs) : cs_(cs) { cs_.Lock(); }
  ~Guard() { cs_.Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  CriticalSection& cs_;
};

}  // namespace platform
