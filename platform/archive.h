#pragma once
// A binary archive in the manner of the old framework's: one object stores or
// loads, and each class's Serialize writes its fields in a fixed order. Little
// endian; a load that runs out of bytes throws ArchiveError, which the caller
// turns into a message and leaves the machine as it was.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cursor.h"

namespace platform {

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Archive {
 public:
  // A storing archive that collects bytes.
  Archive() : storing_(true), writer_(out_) {}
  // A loading archive over bytes the caller keeps alive.
  explicit Archive(std::span<const uint8_t> in) : storing_(false), reader_(in) {}
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsStoring() const { return storing_; }
  bool IsLoading() const { return !storing_; }
  const std::vector<uint8_t>& Bytes() const { return out_; }
  // Loading: bytes not consumed yet.
  size_t Remaining() const { return reader_.remaining(); }

  void Write(const void* p, size_t n) { writer_.bytes(p, n); }
  void Read(void* p, size_t n) {
    if (!reader_.read(p, n)) throw ArchiveError("unexpected end of file");
  }

  Archive& operator<<(uint8_t v) { writer_.u8(v); return *this; }
  Archive& operator<<(int8_t v) { writer_.u8(static_cast<uint8_t>(v)); return *this; }
  Archive& operator<<(uint16_t v) { writer_.u16(v); return *this; }
  Archive& operator<<(int16_t v) { writer_.u16(static_cast<uint16_t>(v)); return *this; }
  Archive& operator<<(uint32_t v) { writer_.u32(v); return *this; }
  Archive& operator<<(int32_t v) { writer_.i32(v); return *this; }

  Archive& operator>>(uint8_t& v) { v = Check(reader_.u8()); return *this; }
  Archive& operator>>(int8_t& v) { v = static_cast<int8_t>(Check(reader_.u8())); return *this; }
  Archive& operator>>(uint16_t& v) { v = Check(reader_.u16()); return *this; }
  Archive& operator>>(int16_t& v) { v = static_cast<int16_t>(Check(reader_.u16())); return *this; }
  Archive& operator>>(uint32_t& v) { v = Check(reader_.u32()); return *this; }
  Archive& operator>>(int32_t& v) { v = Check(reader_.i32()); return *this; }

  // Stores or loads one field, whichever this archive does.
  template <class T>
  Archive& Field(T& v) {
    if (storing_) *this << v; else *this >> v;
    return *this;
  }

 private:
  template <class T>
  T Check(T v) {
    if (!reader_.ok()) throw ArchiveError("unexpected end of file");
    return v;
  }

  bool storing_;
  std::vector<uint8_t> out_;
  ByteWriter writer_;
  ByteReader reader_;
};

}  // namespace platform
