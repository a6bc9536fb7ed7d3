#include "link/protocol/timed_io.h"

#include "link/common/link_errors.h"
#include "platform/clock.h"

namespace qwlink {

LinkTimer::LinkTimer() : start_(platform::GetClock().MonotonicSeconds()) {}

double LinkTimer::ElapsedSeconds() const { return platform::GetClock().MonotonicSeconds() - start_; }

namespace {

using Transfer = HRESULT (ISeqStream::*)(uint8_t*, int32_t, int32_t*);

// The stream keeps the partial progress: every call repeats the whole request
// and passes back the count so far.
HRESULT TimedTransfer(ISeqStream* stream, Transfer transfer, uint8_t* buffer, int32_t count,
                      int32_t* done, uint32_t limit_s, HRESULT timeout) {
  if (!stream || !buffer || count <= 0 || !done) return E_INVALIDARG;
  *done = 0;
  LinkTimer timer;
  for (;;) {
    const HRESULT hr = (stream->*transfer)(buffer, count, done);
    const bool exceeded = timer.Exceeded(limit_s);
    platform::GetClock().SleepMs(0);
    if (hr != E_PENDING) {
      // A stream may not end a transfer with success before every byte moved;
      // taking that as complete would hand stale buffer bytes on as data.
      if (SUCCEEDED(hr) && *done != count) return timeout;
      return hr;
    }
    if (exceeded) return timeout;
  }
}

}  // namespace

HRESULT ReadWithTimeout(ISeqStream* stream, uint8_t* buffer, int32_t count, int32_t* done, uint32_t limit_s) {
  return TimedTransfer(stream, &ISeqStream::Read, buffer, count, done, limit_s, LINK_E_READ_TIMEOUT);
}

HRESULT WriteWithTimeout(ISeqStream* stream, uint8_t* buffer, int32_t count, int32_t* done, uint32_t limit_s) {
  return TimedTransfer(stream, &ISeqStream::Write, buffer, count, done, limit_s, LINK_E_WRITE_TIMEOUT);
}

}  // namespace qwlink
