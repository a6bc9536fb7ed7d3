/*
 * One flag under a mutex is the event, so several Sets before a wait satisfy just one wait.
 */
#include "platform/sync.h"

#include <chrono>

namespace platform {

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(m_);
    set_ = true;
  }
  cv_.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard lock(m_);
  set_ = false;
}

bool AutoResetEvent::Wait(uint32_t timeout_ms) {
  std::unique_lock lock(m_);
  if (timeout_ms == UINT32_MAX) {
    // The predicate covers spurious wakeups and a Set that came before the wait.
    cv_.wait(lock, [&] { return set_; });
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return set_; })) {
    return false;
  }
  set_ = false;
  return true;
}

}  // namespace platform
