#pragma once
// The one clock of the whole system. Every time limit, pause and delay goes
// through it, so tests swap in FakeClock and minute-long waits take no real time.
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

// Advances only when slept on or told to; thread-safe.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalTime start = {2000, 1, 1, 0, 0, 0}) : start_(start) {}
  double MonotonicSeconds() override;
  uint32_t TickCountMs() override;
  // Advances the clock by max(ms, 1) milliseconds, so busy polls that sleep 0
  // between tries still reach their limits.
  void SleepMs(uint32_t ms) override;
  LocalTime Now() override;

  void Advance(uint64_t ms) { now_ms_.fetch_add(ms); }
  uint64_t ElapsedMs() const { return now_ms_.load(); }
  uint64_t SleepCalls() const { return sleeps_.load(); }

 private:
  LocalTime start_;
  std::atomic<uint64_t> now_ms_{0};
  std::atomic<uint64_t> sleeps_{0};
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
