#pragma once
// A scripted calculator for link tests: an ISeqStream that checks what the
// host writes against an ordered script of exact bytes and offers the bytes
// the script says the calculator answers, with faults on demand.
//
// Items are taken in order. Writes must match the next expected bytes (a
// packet may arrive in several writes). Replies become readable only when
// every expected write before them has arrived; until then, and after the
// script ends, reads answer E_PENDING like a silent calculator. All times run
// on platform::GetClock(), so a FakeClock makes minute-long waits instant.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "idl/seqstream.h"
#include "platform/clock.h"
#include "platform/unknown.h"
#include "testsupport/fake_clock.h"

namespace qwlink::testing {

// "23 56 00 00" -> {0x23, 0x56, 0x00, 0x00}; blanks are ignored.
inline std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(uint8_t(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::ostringstream s;
  static const char* digits = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s << ' ';
    s << digits[bytes[i] >> 4] << digits[bytes[i] & 15];
  }
  return s.str();
}

inline double NowMs() { return platform::GetClock().MonotonicSeconds() * 1000.0; }

class ScriptedPeer final : public platform::ComObject<ScriptedPeer, ISeqStream> {
 public:
  struct WriteRecord {
    std::vector<uint8_t> bytes;
    double at_ms;
  };

  // The host must write exactly these bytes next.
  ScriptedPeer& Expect(std::vector<uint8_t> bytes) { return Add({Kind::Expect, std::move(bytes)}); }
  // The calculator sends these bytes, `after_ms` after the host first looks for them.
  ScriptedPeer& Reply(std::vector<uint8_t> bytes, uint32_t after_ms = 0) {
    Item i{Kind::Reply, std::move(bytes)};
    i.after_ms = after_ms;
    return Add(std::move(i));
  }
  // A faulty stream: the next read ends with S_OK after only these bytes.
  ScriptedPeer& ShortRead(std::vector<uint8_t> bytes) { return Add({Kind::ShortRead, std::move(bytes)}); }
  // The next read or write fails with `hr`.
  ScriptedPeer& FailRead(HRESULT hr) { return Add({Kind::FailRead, {}, hr}); }
  ScriptedPeer& FailWrite(HRESULT hr) { return Add({Kind::FailWrite, {}, hr}); }
  // From here on every write stays pending.
  ScriptedPeer& StallWrites() { return Add({Kind::StallWrites, {}}); }

  // Every item used (a stall stays in force for good) and nothing unexpected written.
  bool Finished() const {
    for (size_t i = next_; i < items_.size(); ++i)
      if (!items_[i].used && items_[i].kind != Kind::StallWrites) return false;
    return problems_.empty();
  }
  std::string Report() const {
    std::string r = problems_;
    if (next_ < items_.size()) r += "script stopped at item " + std::to_string(next_) + " of " + std::to_string(items_.size()) + "\n";
    return r;
  }
  const std::vector<WriteRecord>& Writes() const { return writes_; }
  std::vector<uint8_t> Written() const {
    std::vector<uint8_t> all;
    for (const auto& w : writes_) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return all;
  }
  int ReadCalls() const { return read_calls_; }

  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcb) override {
    ++read_calls_;
    if (!pv || !pcb || cb < 0 || *pcb < 0 || *pcb > cb) return E_INVALIDARG;
    while (*pcb < cb) {
      Item* item = Current();
      if (!item || item->kind == Kind::Expect || item->kind == Kind::FailWrite || item->kind == Kind::StallWrites)
        return E_PENDING;
      if (item->kind == Kind::FailRead) {
        ++next_;
        return item->hr;
      }
      if (item->kind == Kind::ShortRead) {
        const size_t n = std::min(item->bytes.size(), size_t(cb - *pcb));
        std::memcpy(pv + *pcb, item->bytes.data(), n);
        *pcb += static_cast<int32_t>(n);
        ++next_;
        return S_OK;
      }
      if (item->first_look_ms < 0) item->first_look_ms = NowMs();
      if (NowMs() < item->first_look_ms + item->after_ms) return E_PENDING;
      const size_t n = std::min(item->bytes.size() - item->pos, size_t(cb - *pcb));
      std::memcpy(pv + *pcb, item->bytes.data() + item->pos, n);
      item->pos += n;
      *pcb += static_cast<int32_t>(n);
      if (item->pos == item->bytes.size()) ++next_;
    }
    return S_OK;
  }

  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcb) override {
    if (!pv || !pcb || cb < 0) return E_INVALIDARG;
    Item* item = NextForWrite();
    if (item && item->kind == Kind::StallWrites) return E_PENDING;
    if (item && item->kind == Kind::FailWrite) {
      Consume(item);
      return item->hr;
    }
    std::vector<uint8_t> bytes(pv, pv + cb);
    writes_.push_back({bytes, NowMs()});
    if (!item) {
      problems_ += "unexpected write: " + ToHex(bytes) + "\n";
      return E_FAIL;
    }
    const size_t left = item->bytes.size() - item->pos;
    if (bytes.size() > left || !std::equal(bytes.begin(), bytes.end(), item->bytes.begin() + item->pos)) {
      problems_ += "wrote " + ToHex(bytes) + ", expected " +
                   ToHex(std::vector<uint8_t>(item->bytes.begin() + item->pos, item->bytes.end())) + "\n";
      return E_FAIL;
    }
    item->pos += bytes.size();
    if (item->pos == item->bytes.size()) Consume(item);
    *pcb = cb;
    return S_OK;
  }

  HRESULT AdvisePort(const std::string&) override { return S_OK; }
  HRESULT Close() override { return S_OK; }

 private:
  enum class Kind { Expect, Reply, ShortRead, FailRead, FailWrite, StallWrites };
  struct Item {
    Kind kind;
    std::vector<uint8_t> bytes;
    HRESULT hr = S_OK;
    uint32_t after_ms = 0;
    size_t pos = 0;
    double first_look_ms = -1;
    bool used = false;
  };

  ScriptedPeer& Add(Item i) {
    items_.push_back(std::move(i));
    return *this;
  }
  // The first item not yet used; items a write used ahead of pending replies
  // are passed over.
  Item* Current() {
    while (next_ < items_.size() && items_[next_].used) ++next_;
    return next_ < items_.size() ? &items_[next_] : nullptr;
  }
  // A host may write before reading what the calculator already sent, so
  // writes look past unread replies (but not past anything else).
  Item* NextForWrite() {
    for (size_t i = next_; i < items_.size(); ++i) {
      Item& it = items_[i];
      if (it.used) continue;
      if (it.kind == Kind::Reply) continue;
      if (it.kind == Kind::Expect || it.kind == Kind::FailWrite || it.kind == Kind::StallWrites) return &it;
      return nullptr;
    }
    return nullptr;
  }
  void Consume(Item* item) {
    item->used = true;
    Current();
  }

  std::deque<Item> items_;
  size_t next_ = 0;
  std::string problems_;
  std::vector<WriteRecord> writes_;
  int read_calls_ = 0;
};

// A fake clock installed for a test's lifetime.
struct FakeClockScope {
  platform::FakeClock clock;
  platform::ScopedClock scope{clock};
};

}  // namespace qwlink::testing
