// Intel HEX records into page images. A record is applied only once it has been
// read whole and its checksum holds, so a failure never leaves half a record.
#include <array>

#include "platform/cursor.h"
#include "tools/padhex/padhex.h"

namespace padhex {

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

namespace {

enum RecordType : uint8_t {
  kData = 0x00,
  kEnd = 0x01,
  kPage = 0x02,
  kStartSegment = 0x03,  // ends reading, like the end record
  kLinearPage = 0x04,    // read as a page record
};

class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> text) : in_(text) {}

  // Counts the record and moves behind its ':'; false at the end of the text.
  bool NextRecord() {
    ++line_;
    sum_ = 0;
    while (!in_.at_end()) {
      if (in_.u8() == ':') return true;
    }
    return false;
  }

  // Two digit characters to a byte, added to the record's checksum.
  platform::Result ReadHexByte(uint8_t& out) {
    int digits[2];
    for (int& d : digits) {
      if (in_.at_end()) return Fail(msg::kEndOfFileInRecord);
      d = HexValue(in_.u8());
      if (d < 0) return Fail(msg::kBadHexDigit);
    }
    out = static_cast<uint8_t>(digits[0] << 4 | digits[1]);
    sum_ = static_cast<uint8_t>(sum_ + out);
    return {};
  }

  platform::Result ReadHexBytes(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (auto r = ReadHexByte(out[i]); !r.ok()) return r;
    }
    return {};
  }

  // The checksum byte makes the sum of the whole record 0 modulo 256.
  platform::Result CheckSum() {
    uint8_t checksum;
    if (auto r = ReadHexByte(checksum); !r.ok()) return r;
    if (sum_ != 0) return Fail(msg::kBadLrc);
    return {};
  }

  platform::Result Fail(const char* message) const { return platform::Result::Fail(message, int(line_)); }

 private:
  platform::ByteReader in_;
  unsigned line_ = 0;
  uint8_t sum_ = 0;
};

platform::Result ReadDataRecord(RecordReader& in, uint8_t count, uint16_t address, unsigned page,
                      HexImage& image) {
  std::array<uint8_t, 255> data;
  if (auto r = in.ReadHexBytes(data.data(), count); !r.ok()) return r;
  if (auto r = in.CheckSum(); !r.ok()) return r;
  if (count == 0) return {};
  // Bytes outside the bank window have no place in a page image.
  if (address < kWindowBase || address + count - 1u >= kWindowBase + kPageSize)
    return in.Fail(msg::kAddressOutOfRange);
  const uint32_t first = address - kWindowBase;
  for (unsigned i = 0; i < count; ++i) image.pages.at(page, first + i) = data[i];
  const uint32_t last = page * kPageSize + first + count - 1;
  if (!image.has_data || last > image.end()) {
    image.has_data = true;
    image.highest_page = static_cast<uint16_t>(page);
    image.end_offset = static_cast<uint16_t>(first + count - 1);
  }
  return {};
}

platform::Result ReadPageRecord(RecordReader& in, unsigned& page) {
  uint8_t data[2];
  if (auto r = in.ReadHexBytes(data, 2); !r.ok()) return r;
  if (data[1] >= kPageCount) return in.Fail(msg::kPageOutOfRange);
  if (auto r = in.CheckSum(); !r.ok()) return r;
  page = data[1];
  return {};
}

}  // namespace

platform::Result ReadHexFile(std::span<const uint8_t> text, HexImage& image) {
  RecordReader in(text);
  unsigned page = 0;
  bool ended = false;
  while (!ended && in.NextRecord()) {
    uint8_t head[4];
    if (auto r = in.ReadHexBytes(head, 4); !r.ok()) return r;
    const uint8_t count = head[0];
    const auto address = static_cast<uint16_t>(head[1] << 8 | head[2]);
    switch (head[3]) {
      case kData:
        if (auto r = ReadDataRecord(in, count, address, page, image); !r.ok()) return r;
        break;
      case kPage:
      case kLinearPage:
        if (auto r = ReadPageRecord(in, page); !r.ok()) return r;
        break;
      case kEnd:
      case kStartSegment:
        ended = true;
        break;
      default:
        return in.Fail(msg::kUnknownRecordType);
    }
  }
  if (!image.has_data) return platform::Result::Fail(msg::kNoData);
  return {};
}

}  // namespace padhex
