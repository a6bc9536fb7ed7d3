/*
 * Turns Intel HEX text into a list of data records, each tagged with its flash page, without
 * touching a machine. ReadFlashImageFile loads the bytes and hands them to ParseFlashImage, which
 * skips an optional header, pulls lines from LineReader and checks each record before acting on
 * it. The current page carries over from a page record to the data records after it, so their
 * order matters. Records gather in a local list that reaches the caller only on success; a failure
 * leaves the caller's list empty.
 */
#include "sim/machine/flash_image.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/files.h"
#include "platform/hex_records.h"

namespace sim {

namespace {

constexpr size_t kFlashHeaderSize = 78;
constexpr std::string_view kFlashSignature = "**QWFL**";
constexpr uint32_t kWindowSize = 0x4000;

class LineReader {
 public:
  explicit LineReader(std::span<const uint8_t> text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // One line without its end; false at the end of the text.
  bool Next(std::string_view* line) {
    if (AtEnd()) return false;
    size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n') ++end;
    size_t stop = end;
    // The test against pos_ keeps an empty line from looking at the byte before its own start.
    if (stop > pos_ && text_[stop - 1] == '\r') --stop;
    *line = std::string_view(reinterpret_cast<const char*>(text_.data()) + pos_, stop - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  std::span<const uint8_t> text_;
  size_t pos_ = 0;
  int number_ = 0;
};

platform::Result Fail(int line, const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "Intel HEX line %d: %s", line, what);
  return platform::Result::Fail(text);
}

}  // namespace

platform::Result ParseFlashImage(std::span<const uint8_t> file, std::vector<FlashRecord>* records) {
  records->clear();
  std::span<const uint8_t> text = file;
  if (file.size() >= kFlashSignature.size() &&
      std::string_view(reinterpret_cast<const char*>(file.data()), kFlashSignature.size()) ==
          kFlashSignature) {
    if (file.size() < kFlashHeaderSize) return Fail(0, "the file header is cut short");
    text = file.subspan(kFlashHeaderSize);
  }

  std::vector<FlashRecord> out;
  LineReader lines(text);
  std::string_view line;
  uint16_t page = 0;
  while (lines.Next(&line)) {
    const int n = lines.Number();
    if (line.empty()) continue;
    if (line[0] != ':') return Fail(n, "a record must begin with ':'");
    // The shortest record is a colon and ten digits: count, two address bytes, type and checksum.
    if (line.size() < 11 || (line.size() - 1) % 2 != 0) return Fail(n, "the record is cut short");
    // The line is the record: a bad digit anywhere in it comes first, then
    // a count that does not fit the line, then the checksum.
    const std::string_view digits = line.substr(1);
    if (std::any_of(digits.begin(), digits.end(),
                    [](char c) { return platform::HexDigitValue(static_cast<uint8_t>(c)) < 0; }))
      return Fail(n, "a character is not a hexadecimal digit");
    // Only digits, in pairs, at least the head's 4 bytes and a checksum: the
    // reads below cannot fail, only the count and the sum can be wrong.
    platform::HexRecordReader record(std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    record.TakeColon();
    platform::HexRecordHead head;
    record.ReadHead(&head);
    // The 5 covers those head bytes and the checksum: a count of 16 needs 2 * 21 = 42 digits. This
    // must hold before ReadData takes head.count bytes from the line.
    if (digits.size() != 2 * (size_t{head.count} + 5)) return Fail(n, "the byte count does not match the record");
    uint8_t data[platform::HexRecordReader::kMaxData];
    record.ReadData(std::span(data, head.count));
    record.ReadChecksum();
    if (!record.SumHolds()) return Fail(n, "wrong checksum");
    const size_t count = head.count;
    const uint16_t address = head.address;
    switch (head.type) {
      case 0x00: {
        const uint32_t window = address < kWindowSize ? 0 : kWindowSize;
        // With page 5 current, address 0x0100 is refused and 0x4100 accepted; 0x8000 is refused
        // for every page.
        if (address >= 2 * kWindowSize || (window == 0 && page != 0))
          return Fail(n, "the address lies outside the page's window 0x4000-0x7FFF");
        // The end is exclusive: 16 bytes at 0x7FF0 end at 0x8000 and fit, 17 do not. The sum is a
        // size_t, so it cannot wrap at 16 bits.
        if (address + count > window + kWindowSize) return Fail(n, "the record runs past the end of its page");
        out.push_back({page, address, std::vector<uint8_t>(data, data + count), n});
        break;
      }
      case 0x01:
        *records = std::move(out);
        return platform::Result::Ok();
      case 0x02:
        if (count != 2) return Fail(n, "a page record holds two bytes");
        // High byte first: 0x01, 0x02 selects page 0x0102.
        page = static_cast<uint16_t>(data[0] << 8 | data[1]);
        break;
      case 0x03:
        break;
      default:
        return Fail(n, "unknown record type");
    }
  }
  *records = std::move(out);
  return platform::Result::Ok();
}

platform::Result ReadFlashImageFile(const std::string& path, std::vector<FlashRecord>* records) {
  std::vector<uint8_t> bytes;
  platform::Result st = platform::ReadWholeFile(path, platform::UserFile::kOsImage, &bytes);
  if (!st.ok()) {
    // ParseFlashImage, which otherwise empties the list, has not run on this path.
    records->clear();
    return st;
  }
  if (platform::Result parsed = ParseFlashImage(bytes, records); !parsed.ok())
    return platform::Result::Fail("\"" + path + "\": " + parsed.message());
  return platform::Result::Ok();
}

}  // namespace sim
