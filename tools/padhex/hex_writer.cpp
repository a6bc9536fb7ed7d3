// Page images back to Intel HEX: every page opens with its page record and
// continues in 32-byte data records from 0x4000 on. Lines end in CR LF, the line
// end of the platform the files were first made on, which other tools expect.
#include <array>

#include "tools/padhex/padhex.h"

namespace padhex {

char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr unsigned kRecordBytes = 32;

enum class Emit { kData, kFlush, kEnd };

class RecordWriter {
 public:
  RecordWriter(std::string& out, uint16_t base) : out_(out), base_(base) {}

  void EmitRecordByte(Emit mode, uint8_t byte = 0) {
    switch (mode) {
      case Emit::kData:
        data_[count_++] = byte;
        if (count_ == kRecordBytes) WriteDataRecord();
        break;
      case Emit::kFlush:
        if (count_ > 0) WriteDataRecord();
        offset_ = 0;
        break;
      case Emit::kEnd:
        out_ += ":00000001FF";
        out_ += kLineEnd;
        break;
    }
  }

  void WritePageRecord(unsigned page) {
    out_ += ":02000002";
    AppendHex(page, 4);
    AppendHex((0xFCu - page) & 0xFF, 2);
    out_ += kLineEnd;
  }

 private:
  void AppendHex(unsigned value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out_ += HexDigit(value >> shift);
  }

  void WriteDataRecord() {
    const auto address = static_cast<uint16_t>(base_ + offset_);
    unsigned sum = count_ + (address >> 8) + (address & 0xFF);
    out_ += ':';
    AppendHex(count_, 2);
    AppendHex(address, 4);
    out_ += "00";
    for (unsigned i = 0; i < count_; ++i) {
      AppendHex(data_[i], 2);
      sum += data_[i];
    }
    AppendHex((0x100 - (sum & 0xFF)) & 0xFF, 2);
    out_ += kLineEnd;
    offset_ = static_cast<uint16_t>(offset_ + count_);
    count_ = 0;
  }

  std::string& out_;
  const uint16_t base_;
  uint16_t offset_ = 0;  // of the next record, from base_
  unsigned count_ = 0;
  std::array<uint8_t, kRecordBytes> data_{};
};

}  // namespace

std::string WriteHexFile(const HexImage& image) {
  std::string out;
  // 32 data bytes take a 77-character line.
  out.reserve((image.end() / kRecordBytes + 2 * kPageCount) * 77);
  RecordWriter writer(out, static_cast<uint16_t>(kWindowBase));
  for (unsigned page = 0; page <= image.highest_page; ++page) {
    writer.EmitRecordByte(Emit::kFlush);
    writer.WritePageRecord(page);
    const uint32_t last = page == image.highest_page ? image.end_offset : kPageSize - 1;
    for (uint32_t offset = 0; offset <= last; ++offset)
      writer.EmitRecordByte(Emit::kData, image.pages.at(page, offset));
  }
  writer.EmitRecordByte(Emit::kFlush);
  writer.EmitRecordByte(Emit::kEnd);
  return out;
}

}  // namespace padhex
