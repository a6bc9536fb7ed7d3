#include "tools/appseal/hash_input.h"

#include <md5.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/cursor.h"
#include "platform/hex_records.h"
#include "tools/appseal/appseal_error.h"

namespace appseal {
namespace {

constexpr std::size_t kChunk = 1024;

[[noreturn]] void CannotRead(const std::string& path) {
  Fail("appseal: cannot read " + path + "\n");
}

void HashBinary(std::FILE* in, MD5_CTX* ctx, bool exclude, int32_t excludeLength,
                const std::string& path) {
  if (std::fseek(in, 0, SEEK_END) != 0) CannotRead(path);
  const long end = std::ftell(in);
  if (end < 0 || std::fseek(in, 0, SEEK_SET) != 0) CannotRead(path);
  int64_t remaining = end;
  if (exclude) {
    const int64_t excluded = int64_t(excludeLength) + 1;
    if (excluded > remaining) {
      Fail("appseal: " + path + " has " + std::to_string(remaining) +
           " bytes, fewer than the " + std::to_string(excluded) + " that -x leaves out\n");
    }
    if (excluded == remaining) {
      Fail("appseal: " + path + " has " + std::to_string(remaining) +
           " bytes, all of them left out by -x: nothing to sign\n");
    }
    remaining -= excluded;
  }
  // A signature over no bytes at all would pass for a signed application.
  if (remaining == 0) Fail("appseal: " + path + " is empty: nothing to sign\n");
  uint8_t buffer[kChunk];
  while (remaining > 0) {
    const std::size_t want = remaining < int64_t(kChunk) ? std::size_t(remaining) : kChunk;
    if (std::fread(buffer, 1, want, in) != want) CannotRead(path);
    MD5Update(ctx, buffer, want);
    remaining -= int64_t(want);
  }
}

// The HEX text of the input, read in pieces: once a record is found, the
// window holds the whole of it from its ':' (or the rest of the text, when
// that is shorter), so the one record reader reads it as from memory.
class HexText {
 public:
  HexText(std::FILE* in, const std::string& path, uint64_t textLength)
      : in_(in), path_(path), left_(textLength) {}

  // Moves to the next ':'; false at the end of the text.
  bool NextRecord() {
    for (;;) {
      const auto colon = std::find(window_.begin() + std::ptrdiff_t(pos_), window_.end(), uint8_t{':'});
      pos_ = std::size_t(colon - window_.begin());
      if (colon != window_.end()) break;
      if (!Fill()) {
        if (failed_) CannotRead(path_);
        return false;
      }
    }
    // The whole record, or all there is of it.
    while (window_.size() - pos_ < platform::HexRecordReader::kMaxRecordText && Fill()) {
    }
    return true;
  }
  // From the current record's ':' to the end of what has been read.
  std::span<const uint8_t> Record() const { return std::span(window_).subspan(pos_); }
  void Advance(std::size_t n) { pos_ += n; }
  // The text ended early because the stream failed.
  bool Failed() const { return failed_; }

 private:
  // Drops what lies behind the current position and reads more; false when
  // the text has ended (at its announced length, before anything after it).
  bool Fill() {
    window_.erase(window_.begin(), window_.begin() + std::ptrdiff_t(pos_));
    pos_ = 0;
    if (left_ == 0 || ended_) return false;
    const std::size_t want = left_ < kChunk ? std::size_t(left_) : kChunk;
    const std::size_t had = window_.size();
    window_.resize(had + want);
    const std::size_t got = std::fread(window_.data() + had, 1, want, in_);
    window_.resize(had + got);
    left_ -= got;
    if (got < want) {
      ended_ = true;
      failed_ = std::ferror(in_) != 0;
    }
    return got > 0;
  }

  std::FILE* in_;
  const std::string& path_;
  uint64_t left_;
  std::vector<uint8_t> window_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

constexpr char kFlashSignature[] = "**QWFL**";
constexpr std::size_t kFlashHeaderSize = 78;
constexpr std::size_t kTextLengthOffset = 74;

// Length of the HEX text to scan. A flash-application header is passed over
// as a whole, and the text ends where the header says: its binary fields and
// the sum behind the text may hold a ':' that is no record.
uint64_t SkipFlashHeader(std::FILE* in, const std::string& path) {
  uint8_t header[kFlashHeaderSize];
  const std::size_t got = std::fread(header, 1, sizeof header, in);
  if (std::ferror(in)) CannotRead(path);
  if (got < 8 || std::memcmp(header, kFlashSignature, 8) != 0) {
    if (std::fseek(in, 0, SEEK_SET) != 0) CannotRead(path);
    return std::numeric_limits<uint64_t>::max();
  }
  platform::ByteReader reader(header, got);
  reader.skip(kTextLengthOffset);
  const uint32_t textLength = reader.u32();
  if (!reader.ok()) Fail("appseal: " + path + ": the flash-application header is cut short\n");
  return textLength;
}

void HashHex(std::FILE* in, MD5_CTX* ctx, const std::string& path) {
  HexText text(in, path, SkipFlashHeader(in, path));
  uint64_t hashed = 0;
  uint8_t data[platform::HexRecordReader::kMaxData];
  // Every record is looked at, even after an end record; a checksum is
  // passed over with the text up to the next ':', not verified. A record cut
  // short or a field that is not hex would put made-up bytes into the
  // digest, so both are errors.
  for (uint32_t record = 1; text.NextRecord(); ++record) {
    platform::HexRecordReader reader(text.Record());
    reader.TakeColon();
    platform::HexRecordHead head;
    const bool read = reader.ReadHead(&head) && (head.type != 0x00 || reader.ReadData(std::span(data, head.count)));
    if (!read) {
      const std::string where = "appseal: " + path + ": record " + std::to_string(record);
      if (reader.fault() == platform::HexRecordReader::Fault::kBadDigit)
        Fail(where + " holds a character that is not a hex digit\n");
      if (text.Failed()) CannotRead(path);
      Fail(where + " is cut short\n");
    }
    // Data goes in file order, whatever its address.
    if (head.type == 0x00) {
      MD5Update(ctx, data, head.count);
      hashed += head.count;
    }
    text.Advance(reader.Pos());
  }
  // Plain text, or records without data: there is nothing to sign.
  if (hashed == 0) Fail("appseal: " + path + " has no data records to sign\n");
}

}  // namespace

InputMode ChooseInputMode(std::string_view path) {
  if (path.find(".bin") != std::string_view::npos) return InputMode::Binary;
  if (path.find(".hex") != std::string_view::npos) return InputMode::IntelHex;
  return InputMode::Binary;
}

Digest HashInput(std::FILE* in, InputMode mode, bool exclude, int32_t excludeLength,
                 const std::string& path) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  if (mode == InputMode::Binary) {
    HashBinary(in, &ctx, exclude, excludeLength, path);
  } else {
    HashHex(in, &ctx, path);
  }
  Digest digest{};
  MD5Final(digest.data(), &ctx);
  return digest;
}

}  // namespace appseal
