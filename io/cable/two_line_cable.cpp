#include "io/cable/cable.h"

#include "platform/clock.h"

namespace cable {

// Line values (transport.h): what the computer drives and what it reads.
namespace {
constexpr int32_t kRelease = 3;  // drive: both lines released; read: both idle
constexpr int32_t kPullForOne = 2;
constexpr int32_t kPullForZero = 1;
constexpr int32_t kBothLow = 0;  // read: the calculator acknowledges a bit
// Busy polls before the waits start sleeping a millisecond between reads: a
// calculator answers within microseconds, a missing one should not cost a
// core for 1.5 s.
constexpr uint32_t kSpinPolls = 64;
}  // namespace

template <class Pred>
TwoLineCable::Wait TwoLineCable::WaitLines(Pred want, int32_t limitMs, int32_t* value) {
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCountMs();
  for (uint32_t polls = 0;; ++polls) {
    const int32_t v = lines_.GetModemLines();
    if (v < 0) {
      error_ = lines_.LastError();
      return Wait::kFailed;
    }
    if (want(v)) {
      *value = v;
      return Wait::kMet;
    }
    if (clock.TickCountMs() - start >= static_cast<uint32_t>(limitMs < 0 ? 0 : limitMs)) {
      error_ = "The calculator did not answer on the link lines";
      return Wait::kTimedOut;
    }
    clock.SleepMs(polls < kSpinPolls ? 0 : 1);
  }
}

bool TwoLineCable::DriveOrFail(int32_t value) {
  if (lines_.SetControlLines(value)) return true;
  error_ = lines_.LastError();
  return false;
}

SendResult TwoLineCable::SendByte(uint8_t byte, int32_t firstWaitMs) {
  int32_t v = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (!DriveOrFail((byte >> bit) & 1 ? kPullForOne : kPullForZero)) return SendResult::kFailed;
    const Wait acked = WaitLines([](int32_t x) { return x == kBothLow; }, bit == 0 ? firstWaitMs : kLineWaitMs, &v);
    if (acked != Wait::kMet) {
      lines_.SetControlLines(kRelease);  // never leave a line pulled
      if (acked == Wait::kTimedOut && bit == 0) return SendResult::kNotStarted;
      return SendResult::kFailed;
    }
    if (!DriveOrFail(kRelease)) return SendResult::kFailed;
    if (WaitLines([](int32_t x) { return x == kRelease; }, kLineWaitMs, &v) != Wait::kMet) return SendResult::kFailed;
  }
  return SendResult::kSent;
}

bool TwoLineCable::ReceiveByte(uint8_t* byte, int32_t firstWaitMs, bool* broken) {
  *broken = false;
  int32_t v = 0;
  // Nothing under way: with no wait asked for, return at once.
  Wait w = WaitLines([](int32_t x) { return x != kRelease; }, firstWaitMs, &v);
  if (w == Wait::kTimedOut) return false;
  if (w == Wait::kFailed) {
    *broken = true;
    return false;
  }
  // A calculator starts a bit by pulling one line. Both lines low is no
  // calculator at all (an unplugged cable reads so): nothing is coming, and
  // waiting 1.5 s for an acknowledge nobody sends would stall every poll.
  if (v == kBothLow) return false;
  uint8_t value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (bit > 0) w = WaitLines([](int32_t x) { return x != kRelease; }, kLineWaitMs, &v);
    if (w == Wait::kMet) {
      const bool one = v == 1;  // the calculator pulled the DSR line
      if (one) value = static_cast<uint8_t>(value | (1u << bit));
      if (!DriveOrFail(one ? kPullForZero : kPullForOne)) {
        *broken = true;
        return false;
      }
      // The calculator lets go of its line once it sees the acknowledge.
      w = WaitLines([one](int32_t x) { return (x & (one ? 2 : 1)) != 0; }, kLineWaitMs, &v);
      if (!DriveOrFail(kRelease)) w = Wait::kFailed;
    }
    if (w != Wait::kMet) {
      lines_.SetControlLines(kRelease);
      *broken = true;
      return false;
    }
  }
  *byte = value;
  return true;
}

int32_t TwoLineCable::Receive(uint8_t* buf, int32_t n, int32_t firstWaitMs) {
  int32_t got = 0;
  bool broken = false;
  // Later bytes are taken only when they have started already.
  while (got < n && ReceiveByte(&buf[got], got == 0 ? firstWaitMs : 0, &broken)) ++got;
  if (broken) {
    if (error_.empty()) error_ = "A byte from the calculator broke off";
    return -1;
  }
  return got;
}

int32_t TwoLineCable::Send(const uint8_t* data, int32_t n, int32_t waitMs) {
  int32_t sent = 0;
  while (sent < n) {
    const SendResult r = SendByte(data[sent], waitMs);
    if (r == SendResult::kFailed) return -1;
    if (r == SendResult::kNotStarted) break;
    ++sent;
  }
  return sent;
}

bool TwoLineCable::Probe(int probeByte) {
  const int32_t v = lines_.GetModemLines();
  if (v < 0) {
    error_ = lines_.LastError();
    return false;
  }
  if (v != kRelease) {
    error_ = "No calculator at rest on the link lines";
    return false;
  }
  if (probeByte == kNoProbeByte) return true;
  return SendByte(static_cast<uint8_t>(probeByte), kLineWaitMs) == SendResult::kSent;
}

}  // namespace cable
