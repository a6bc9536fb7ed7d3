#pragma once
// The one way binary data is read and written in this project: a bounds-checked
// little-endian cursor. A read past the end yields zeros and makes the cursor
// fail for good, so a parser can read a whole record and check ok() once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  ByteReader(const void* p, size_t n) : data_(static_cast<const uint8_t*>(p), n) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
  bool at_end() const { return pos_ >= data_.size(); }

  // True (and nothing consumed) when n more bytes are there; otherwise fails the cursor.
  bool need(size_t n) {
    if (!ok_ || n > data_.size() - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }

  uint8_t u8() { return need(1) ? data_[pos_++] : 0; }
  // The next byte without taking it; 0 at the end or after a failure.
  uint8_t peek() const { return ok_ && pos_ < data_.size() ? data_[pos_] : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
                 uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint16_t u16be() {
    if (!need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }

  // A view of the next n bytes (empty on failure).
  std::span<const uint8_t> bytes(size_t n) {
    if (!need(n)) return {};
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  // Copies n bytes into out; zero-fills out on failure.
  bool read(void* out, size_t n) {
    auto s = bytes(n);
    if (s.size() != n) {
      std::memset(out, 0, n);
      return false;
    }
    if (n) std::memcpy(out, s.data(), n);
    return true;
  }
  std::string text(size_t n) {
    auto s = bytes(n);
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
  }
  bool skip(size_t n) { return bytes(n).size() == n; }
  std::span<const uint8_t> rest() {
    auto s = ok_ ? data_.subspan(pos_) : std::span<const uint8_t>{};
    pos_ = data_.size();
    return s;
  }
  void fail() { ok_ = false; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(&out) {}

  ByteWriter& u8(uint8_t v) {
    buf().push_back(v);
    return *this;
  }
  ByteWriter& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  ByteWriter& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  ByteWriter& u16be(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
  ByteWriter& bytes(std::span<const uint8_t> s) {
    buf().insert(buf().end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& bytes(const void* p, size_t n) {
    return bytes(std::span<const uint8_t>(static_cast<const uint8_t*>(p), n));
  }
  ByteWriter& text(std::string_view s) { return bytes(s.data(), s.size()); }
  ByteWriter& fill(uint8_t v, size_t n) {
    buf().insert(buf().end(), n, v);
    return *this;
  }
  // Overwrites a 16-bit value at an earlier offset (length fields known later).
  void patch_u16(size_t at, uint16_t v) {
    buf().at(at) = uint8_t(v);
    buf().at(at + 1) = uint8_t(v >> 8);
  }

  size_t size() const { return out_ ? out_->size() : own_.size(); }
  const std::vector<uint8_t>& data() const { return out_ ? *out_ : own_; }
  std::vector<uint8_t> take() { return std::move(buf()); }

 private:
  std::vector<uint8_t>& buf() { return out_ ? *out_ : own_; }
  std::vector<uint8_t>* out_ = nullptr;
  std::vector<uint8_t> own_;
};

}  // namespace platform
