#pragma once
// The test clock: advances only when slept on or told to, so minute-long
// waits cost no real time. Install it with platform::ScopedClock (or
// SetClock); every GetClock() caller, in loaded modules too, then sees it.
// Thread-safe.
#include <atomic>
#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace platform {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalTime start = {2000, 1, 1, 0, 0, 0}) : start_(start) {}
  double MonotonicSeconds() override { return static_cast<double>(now_ms_.load()) / 1000.0; }
  uint32_t TickCountMs() override { return static_cast<uint32_t>(now_ms_.load()); }
  // Advances the clock by max(ms, 1) milliseconds, so busy polls that sleep 0
  // between tries still reach their limits.
  void SleepMs(uint32_t ms) override {
    sleeps_.fetch_add(1);
    now_ms_.fetch_add(ms ? ms : 1);
  }
  LocalTime Now() override {
    std::tm tm{};
    tm.tm_year = start_.year - 1900;
    tm.tm_mon = start_.month - 1;
    tm.tm_mday = start_.day;
    tm.tm_hour = start_.hour;
    tm.tm_min = start_.minute;
    tm.tm_sec = start_.second + static_cast<int>(now_ms_.load() / 1000);
    std::time_t t = timegm(&tm);
    std::tm out{};
    gmtime_r(&t, &out);
    return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
  }

  void Advance(uint64_t ms) { now_ms_.fetch_add(ms); }
  uint64_t ElapsedMs() const { return now_ms_.load(); }
  uint64_t SleepCalls() const { return sleeps_.load(); }

 private:
  LocalTime start_;
  std::atomic<uint64_t> now_ms_{0};
  std::atomic<uint64_t> sleeps_{0};
};

}  // namespace platform
