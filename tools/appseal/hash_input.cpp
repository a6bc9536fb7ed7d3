#include "tools/appseal/hash_input.h"

#include <md5.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/cursor.h"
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
    remaining -= excluded;
  }
  uint8_t buffer[kChunk];
  while (remaining > 0) {
    const std::size_t want = remaining < int64_t(kChunk) ? std::size_t(remaining) : kChunk;
    if (std::fread(buffer, 1, want, in) != want) CannotRead(path);
    MD5Update(ctx, buffer, want);
    remaining -= int64_t(want);
  }
}

// Reads the fields of one record after its ':'. A record cut short or a field
// that is not hex would put made-up bytes into the digest, so both are errors.
class HexRecords {
 public:
  HexRecords(std::FILE* in, const std::string& path, uint64_t textLength)
      : in_(in), path_(path), left_(textLength) {}

  bool NextRecord() {
    for (int c; (c = Get()) != EOF;) {
      if (c == ':') {
        ++record_;
        return true;
      }
    }
    if (std::ferror(in_)) CannotRead(path_);
    return false;
  }

  uint8_t Byte() {
    const int hi = Digit();
    return uint8_t(hi << 4 | Digit());
  }

 private:
  // The text ends at its announced length, before anything that follows it.
  int Get() {
    if (left_ == 0) return EOF;
    --left_;
    return std::getc(in_);
  }

  int Digit() {
    const int c = Get();
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c == EOF) {
      if (std::ferror(in_)) CannotRead(path_);
      Fail("appseal: " + path_ + ": record " + std::to_string(record_) + " is cut short\n");
    }
    Fail("appseal: " + path_ + ": record " + std::to_string(record_) +
         " holds a character that is not a hex digit\n");
  }

  std::FILE* in_;
  const std::string& path_;
  uint64_t left_;
  uint32_t record_ = 0;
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
  HexRecords records(in, path, SkipFlashHeader(in, path));
  std::vector<uint8_t> data;
  // Every record is looked at, even after an end record; a checksum is read
  // past but not verified.
  while (records.NextRecord()) {
    const uint8_t count = records.Byte();
    records.Byte();  // address, high and low: data goes in file order
    records.Byte();
    const uint8_t type = records.Byte();
    if (type == 0x00) {
      data.resize(count);
      for (uint8_t& b : data) b = records.Byte();
      MD5Update(ctx, data.data(), data.size());
    }
  }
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
