// Intel HEX records into page images, on the one record reader
// (platform/hex_records.h). A record is applied only once it has been read
// whole and its checksum holds, so a failure never leaves half a record.
#include <array>

#include "platform/hex_records.h"
#include "tools/padhex/padhex.h"

namespace padhex {

namespace {

enum RecordType : uint8_t {
  kData = 0x00,
  kEnd = 0x01,
  kPage = 0x02,
  kStartSegment = 0x03,  // ends reading, like the end record
  kLinearPage = 0x04,    // read as a page record
};

// Padhex's view of the records: numbered from 1 in the order they are
// found, every fault an error of that record.
class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> text) : in_(text) {}

  // Counts the record and moves behind its ':'; false at the end of the text.
  bool NextRecord() {
    ++line_;
    return in_.SeekRecord();
  }
  platform::Result ReadHead(platform::HexRecordHead& head) { return Check(in_.ReadHead(&head)); }
  platform::Result ReadHexBytes(uint8_t* out, size_t n) { return Check(in_.ReadData(std::span(out, n))); }
  // The checksum byte makes the sum of the whole record 0 modulo 256.
  platform::Result CheckSum() {
    if (auto r = Check(in_.ReadChecksum()); !r.ok()) return r;
    if (!in_.SumHolds()) return Fail(msg::kBadLrc);
    return {};
  }

  platform::Result Fail(const char* message) const { return platform::Result::Fail(message, int(line_)); }

 private:
  platform::Result Check(bool read) const {
    if (read) return {};
    return Fail(in_.fault() == platform::HexRecordReader::Fault::kCutShort ? msg::kEndOfFileInRecord
                                                                           : msg::kBadHexDigit);
  }

  platform::HexRecordReader in_;
  unsigned line_ = 0;
};

platform::Result ReadDataRecord(RecordReader& in, uint8_t count, uint16_t address, unsigned page,
                      HexImage& image) {
  std::array<uint8_t, platform::HexRecordReader::kMaxData> data;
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

// Always two bytes, whatever the count says; the page number is judged
// before the checksum is read.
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
    platform::HexRecordHead head;
    if (auto r = in.ReadHead(head); !r.ok()) return r;
    switch (head.type) {
      case kData:
        if (auto r = ReadDataRecord(in, head.count, head.address, page, image); !r.ok()) return r;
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
