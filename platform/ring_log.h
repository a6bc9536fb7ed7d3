#pragma once
// A log of the newest N entries, written one at a time and read oldest first:
// the shape of the debugger's logs (link bytes, executed instructions). The
// writer fills AtWrite() and then calls Advance(); First/Next and Snapshot
// give exactly the entries advanced past, oldest first. Not synchronised:
// the owner holds its own lock around every call.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

template <class Entry, uint32_t N>
class RingLog {
 public:
  static constexpr uint32_t kEntries = N;

  explicit RingLog(const Entry& fill = Entry{}) : entries_(N, fill) {}

  // The entry the next Advance completes.
  Entry& AtWrite() { return entries_[write_]; }
  void Advance() {
    if (++write_ >= N) {
      write_ = 0;
      wrapped_ = true;
    }
  }
  // As AtWrite() = e; Advance() for each entry in turn.
  void Append(std::span<const Entry> entries) {
    while (!entries.empty()) {
      const size_t n = std::min<size_t>(entries.size(), N - write_);
      std::copy_n(entries.begin(), n, entries_.begin() + write_);
      entries = entries.subspan(n);
      Pass(n);
    }
  }
  // As `n` Advances with nothing written: for a writer that kept only the
  // newest of more than N entries, and Appends those N next.
  void Pass(uint64_t n) {
    if (write_ + n >= N) wrapped_ = true;
    write_ = static_cast<uint32_t>((write_ + n) % N);
  }

  std::optional<Entry> First() {
    if (wrapped_) {
      read_ = write_ + 1 >= N ? 0 : write_ + 1;
      return entries_[write_];
    }
    if (write_ == 0) return std::nullopt;
    read_ = 1;
    return entries_[0];
  }
  std::optional<Entry> Next() {
    if (read_ >= N) read_ = 0;
    if (read_ == write_) return std::nullopt;
    return entries_[read_++];
  }
  std::vector<Entry> Snapshot() const {
    std::vector<Entry> out;
    const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(write_);
    if (wrapped_) {
      out.reserve(N);
      out.insert(out.end(), at, entries_.end());
    }
    out.insert(out.end(), entries_.begin(), at);
    return out;
  }

  // Empties the log; `clear` is applied to every entry.
  template <class F>
  void Reset(F&& clear) {
    std::for_each(entries_.begin(), entries_.end(), clear);
    write_ = read_ = 0;
    wrapped_ = false;
  }

  uint32_t WriteIndex() const { return write_; }
  bool Wrapped() const { return wrapped_; }

 private:
  std::vector<Entry> entries_;
  uint32_t write_ = 0;
  uint32_t read_ = 0;
  bool wrapped_ = false;
};

}  // namespace platform
