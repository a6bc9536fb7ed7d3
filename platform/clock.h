#pragma once
// The one clock of the whole system. Every time limit, pause and delay goes
// through it, so tests swap in a fake clock (testsupport/fake_clock.h) and
// minute-long waits take no real time.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

struct LocalTime {
  int year = 1970, month = 1, day = 1;  // month 1-12
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary fixed point; never goes backwards.
  virtual double MonotonicSeconds() = 0;
  // Milliseconds since an arbitrary fixed point, wrapping at 2^32 like a tick count.
  virtual uint32_t TickCountMs() = 0;
  // Sleep(0) yields.
  virtual void SleepMs(uint32_t ms) = 0;
  virtual LocalTime Now() = 0;
};

// The clock in force; the system clock unless a test installed another.
Clock& GetClock();
// Installs `c` (nullptr restores the system clock). Tests call this before
// starting threads and restore it at the end.
void SetClock(Clock* c);

class SystemClock final : public Clock {
 public:
  double MonotonicSeconds() override;
  uint32_t TickCountMs() override;
  void SleepMs(uint32_t ms) override;
  LocalTime Now() override;
};

// Installs a clock for the lifetime of the guard.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) { SetClock(&c); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace platform
