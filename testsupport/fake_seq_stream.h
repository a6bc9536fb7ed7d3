#pragma once
// An in-memory ISeqStream for tests of code that talks through a stream.
//
// Writes are recorded; reads are served from queued bytes. Each call may be
// scripted: answer E_PENDING (n times or for ever), move only a few bytes, or
// fail with any code. A transfer follows the stream contract: the first call
// of a transfer resets *pcb to 0, each call moves bytes to pv + *pcb, and the
// transfer ends with S_OK when all cb bytes moved or with a failure.
//
// With no script step left, Write takes everything and Read serves what is
// queued; a Read that finds too few bytes moves those and answers E_PENDING
// (the partner is silent), unless SetReadStarvedResult names a failure.
//
// Thread-safe: a test may queue replies from another thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "idl/seqstream.h"
#include "platform/unknown.h"

namespace testsupport {

class FakeSeqStream : public platform::ComObject<FakeSeqStream, ISeqStream> {
 public:
  // What one call does.
  struct Step {
    enum Kind { kPending, kFail, kLimit } kind = kPending;
    HRESULT hr = E_PENDING;  // kFail: the code
    int32_t bytes = 0;       // kLimit: move at most this many bytes this call
    int32_t repeat = 1;      // calls this step answers; -1 for ever
  };
  static Step Pending(int32_t times = 1) { return {Step::kPending, E_PENDING, 0, times}; }
  static Step PendingForever() { return Pending(-1); }
  static Step Fail(HRESULT hr, int32_t times = 1) { return {Step::kFail, hr, 0, times}; }
  // Moves at most `bytes` bytes; answers E_PENDING when that does not finish
  // the transfer.
  static Step Limit(int32_t bytes, int32_t times = 1) { return {Step::kLimit, S_OK, bytes, times}; }

  // --- scripting
  void QueueRead(std::span<const uint8_t> bytes);
  void QueueRead(std::initializer_list<uint8_t> bytes) { QueueRead(std::span<const uint8_t>(bytes.begin(), bytes.size())); }
  void ScriptRead(Step step);
  void ScriptWrite(Step step);
  // What a Read answers when the queued bytes run out (default E_PENDING).
  void SetReadStarvedResult(HRESULT hr);
  void SetAdvisePortResult(HRESULT hr);
  void SetCloseResult(HRESULT hr);
  // Called after each completed write transfer, outside the stream's lock, with
  // the bytes of the transfer; may queue a reply.
  void OnWrite(std::function<void(FakeSeqStream&, std::span<const uint8_t>)> handler);

  // --- what happened
  // Each completed write transfer.
  std::vector<std::vector<uint8_t>> Writes() const;
  // Every byte any write moved, in order, also of transfers that failed later.
  std::vector<uint8_t> WrittenBytes() const;
  // Queued bytes no Read has taken.
  size_t UnreadBytes() const;
  int32_t ReadCalls() const;
  int32_t WriteCalls() const;
  int32_t CloseCalls() const;
  std::vector<std::string> AdvisedPorts() const;

  // --- ISeqStream
  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcbRead) override;
  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten) override;
  HRESULT AdvisePort(const std::string& port) override;
  HRESULT Close() override;

 private:
  struct Direction {
    std::deque<Step> script;
    bool open = false;  // a transfer is open
    int32_t calls = 0;
  };
  // Takes the step for the next call (nullptr: none scripted).
  static bool NextStep(Direction& d, Step* out);
  // One call of a transfer; `move` moves n bytes at offset `done` and returns
  // how many it could.
  HRESULT Transfer(Direction& d, int32_t cb, int32_t* pcb,
                   const std::function<int32_t(int32_t done, int32_t n)>& move, HRESULT starved);

  mutable std::mutex m_;
  Direction read_, write_;
  std::deque<uint8_t> input_;
  std::vector<uint8_t> written_;
  std::vector<uint8_t> current_write_;
  std::vector<std::vector<uint8_t>> writes_;
  HRESULT starved_ = E_PENDING;
  HRESULT advise_result_ = S_OK;
  HRESULT close_result_ = S_OK;
  int32_t closes_ = 0;
  std::vector<std::string> ports_;
  std::function<void(FakeSeqStream&, std::span<const uint8_t>)> on_write_;
};

}  // namespace testsupport
