#pragma once
// The only way link code reads from and writes to its stream: the stream's
// Read and Write repeated while they answer E_PENDING, under a time limit.
// Limits count on the monotonic clock of platform/clock.h.
#include <cstdint>

#include "idl/seqstream.h"

namespace qwlink {

// Times a wait in seconds since its start.
class LinkTimer {
 public:
  LinkTimer();
  double ElapsedSeconds() const;
  // True once more than `seconds` have passed; a limit of 0 never passes.
  bool Exceeded(uint32_t seconds) const { return seconds != 0 && ElapsedSeconds() > seconds; }

 private:
  double start_;
};

// Reads exactly `count` bytes into `buffer`. *done receives the bytes moved.
// A stream that answers success with fewer bytes than asked counts as a
// time-out (LINK_E_READ_TIMEOUT); so does a wait beyond `limit_s` seconds
// (0 waits without end). Other stream failures come back unchanged.
HRESULT ReadWithTimeout(ISeqStream* stream, uint8_t* buffer, int32_t count, int32_t* done, uint32_t limit_s);
// The same for writing; its time-out is LINK_E_WRITE_TIMEOUT.
HRESULT WriteWithTimeout(ISeqStream* stream, uint8_t* buffer, int32_t count, int32_t* done, uint32_t limit_s);

}  // namespace qwlink
