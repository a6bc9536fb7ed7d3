/*
 * Plays the far end of a byte stream from memory. Read and Write both check their pointers, take
 * the lock and hand the call to Transfer, which keeps the open flag, the caller's count and the
 * script for one direction. They differ in the function that moves the bytes: Read drains the
 * input queue, Write appends to the records. The two directions have separate scripts and open
 * flags but share one mutex, which is released before the write handler runs.
 */
#include "testsupport/fake_seq_stream.h"

#include <algorithm>

namespace testsupport {

void FakeSeqStream::QueueRead(std::span<const uint8_t> bytes) {
  std::lock_guard lock(m_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void FakeSeqStream::ScriptRead(Step step) {
  std::lock_guard lock(m_);
  read_.script.push_back(step);
}

void FakeSeqStream::ScriptWrite(Step step) {
  std::lock_guard lock(m_);
  write_.script.push_back(step);
}

void FakeSeqStream::SetReadStarvedResult(HRESULT hr) {
  std::lock_guard lock(m_);
  starved_ = hr;
}

void FakeSeqStream::SetAdvisePortResult(HRESULT hr) {
  std::lock_guard lock(m_);
  advise_result_ = hr;
}

void FakeSeqStream::SetCloseResult(HRESULT hr) {
  std::lock_guard lock(m_);
  close_result_ = hr;
}

void FakeSeqStream::OnWrite(std::function<void(FakeSeqStream&, std::span<const uint8_t>)> handler) {
  std::lock_guard lock(m_);
  on_write_ = std::move(handler);
}

std::vector<std::vector<uint8_t>> FakeSeqStream::Writes() const {
  std::lock_guard lock(m_);
  return writes_;
}

std::vector<uint8_t> FakeSeqStream::WrittenBytes() const {
  std::lock_guard lock(m_);
  return written_;
}

size_t FakeSeqStream::UnreadBytes() const {
  std::lock_guard lock(m_);
  return input_.size();
}

int32_t FakeSeqStream::ReadCalls() const {
  std::lock_guard lock(m_);
  return read_.calls;
}

int32_t FakeSeqStream::WriteCalls() const {
  std::lock_guard lock(m_);
  return write_.calls;
}

int32_t FakeSeqStream::CloseCalls() const {
  std::lock_guard lock(m_);
  return closes_;
}

std::vector<std::string> FakeSeqStream::AdvisedPorts() const {
  std::lock_guard lock(m_);
  return ports_;
}

bool FakeSeqStream::NextStep(Direction& d, Step* out) {
  if (d.script.empty()) return false;
  Step& s = d.script.front();
  *out = s;
  // Only a positive repeat counts down: 2 answers two calls and is then removed. A step with -1
  // stays at the front, so steps queued behind it are not reached.
  if (s.repeat > 0 && --s.repeat == 0) d.script.pop_front();
  return true;
}

// The caller must hold m_. The open flag survives E_PENDING, which is how the next call knows to
// continue from *pcb instead of resetting it.
HRESULT FakeSeqStream::Transfer(Direction& d, int32_t cb, int32_t* pcb,
                                const std::function<int32_t(int32_t, int32_t)>& move, HRESULT starved) {
  ++d.calls;
  if (!d.open) {
    // A zero or negative length opens no transfer, leaves *pcb untouched and uses up no script
    // step, though the call is still counted.
    if (cb <= 0) return cb == 0 ? S_OK : E_INVALIDARG;
    d.open = true;
    *pcb = 0;
  }
  // A count the caller mangled ends the transfer rather than overrun pv.
  if (*pcb < 0 || *pcb > cb) {
    d.open = false;
    return E_INVALIDARG;
  }
  Step step;
  int32_t limit = cb - *pcb;
  if (NextStep(d, &step)) {
    // Pending moves nothing and leaves the transfer open with its count as it was.
    if (step.kind == Step::kPending) return E_PENDING;
    if (step.kind == Step::kFail) {
      d.open = false;
      return step.hr;
    }
    // A step can only lower the limit: with cb 5 and 3 bytes done, Limit(3) still allows just 2.
    // Negative sizes count as 0.
    limit = std::min(limit, std::max(step.bytes, 0));
  }
  const int32_t moved = move(*pcb, limit);
  *pcb += moved;
  if (*pcb == cb) {
    d.open = false;
    return S_OK;
  }
  // Coming up short of the limit means the source ran dry. A scripted limit that was fully met is
  // not starvation, so it pends even when a failure code is set.
  if (moved < limit && FAILED(starved) && starved != E_PENDING) {
    d.open = false;
    return starved;
  }
  return E_PENDING;
}

HRESULT FakeSeqStream::Read(uint8_t* pv, int32_t cb, int32_t* pcbRead) {
  if (!pv || !pcbRead) return E_POINTER;
  std::lock_guard lock(m_);
  return Transfer(
      read_, cb, pcbRead,
      [&](int32_t done, int32_t n) {
        const int32_t take = std::min<int32_t>(n, static_cast<int32_t>(input_.size()));
        std::copy_n(input_.begin(), take, pv + done);
        input_.erase(input_.begin(), input_.begin() + take);
        return take;
      },
      starved_);
}

HRESULT FakeSeqStream::Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten) {
  if (!pv || !pcbWritten) return E_POINTER;
  std::vector<uint8_t> finished;
  std::function<void(FakeSeqStream&, std::span<const uint8_t>)> handler;
  HRESULT hr;
  {
    std::lock_guard lock(m_);
    // A transfer that failed may have left bytes here; they must not lead the next packet.
    if (!write_.open) current_write_.clear();
    hr = Transfer(
        write_, cb, pcbWritten,
        [&](int32_t done, int32_t n) {
          written_.insert(written_.end(), pv + done, pv + done + n);
          current_write_.insert(current_write_.end(), pv + done, pv + done + n);
          return n;
        },
        S_OK);
    // A zero-length write also returns S_OK but was no transfer, so it is neither recorded nor
    // passed to the handler.
    if (hr == S_OK && cb > 0) {
      writes_.push_back(current_write_);
      finished = std::move(current_write_);
      current_write_.clear();
      handler = on_write_;
    }
  }
  // The handler may call QueueRead, which locks m_ again; the mutex is not recursive, so calling
  // it under the lock would deadlock.
  if (handler) handler(*this, finished);
  return hr;
}

HRESULT FakeSeqStream::AdvisePort(const std::string& port) {
  std::lock_guard lock(m_);
  ports_.push_back(port);
  return advise_result_;
}

HRESULT FakeSeqStream::Close() {
  std::lock_guard lock(m_);
  ++closes_;
  // Abandons half-done transfers, so the next call in either direction starts from 0. Scripts and
  // queued bytes are kept.
  read_.open = write_.open = false;
  return close_result_;
}

}  // namespace testsupport
