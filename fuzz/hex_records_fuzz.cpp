// The one Intel HEX record reader, under every way the formats drive it. The
// first byte picks how digits read (strict or as character codes), how
// records are found (the next ':' or right here) and how many data bytes a
// record is read with (its count or a fixed two, as a page record's); the
// rest is the text. Whatever the text, no read goes past its end, the
// position only moves forward, a record read whole spans exactly its digits,
// its bytes are the digits' values and the sum is theirs, and a failed read
// stays failed until the next record begins.
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "platform/hex_records.h"

namespace {

using platform::HexRecordReader;

// What two characters read as, the way the reader was asked to read them;
// -1 when a strict read must fail on them.
int Expected(uint8_t hi, uint8_t lo, bool strict) {
  auto digit = [&](uint8_t c) {
    const int v = platform::HexDigitValue(c);
    return v >= 0 || strict ? v : int(c);
  };
  const int h = digit(hi), l = digit(lo);
  if (h < 0 || l < 0) return -1;
  return (h * 16 + l) & 0xFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const bool strict = (mode & 1) == 0, seek = (mode & 2) != 0, pageSized = (mode & 4) != 0;
  const std::span<const uint8_t> text(data + 1, size - 1);
  HexRecordReader in(text, strict ? HexRecordReader::Digits::kStrict : HexRecordReader::Digits::kCharCode);
  int lastLine = 1;
  for (int records = 0; records < 4096; ++records) {
    const size_t before = in.Pos();
    if (!(seek ? in.SeekRecord() : in.TakeColon())) {
      FUZZ_CHECK(seek ? in.AtEnd() : in.Pos() == before);
      break;
    }
    const size_t colon = in.Pos() - 1;
    FUZZ_CHECK(colon >= before && text[colon] == ':');
    const int line = in.RecordLine();
    FUZZ_CHECK(line >= lastLine);
    lastLine = line;

    platform::HexRecordHead head;
    uint8_t bytes[HexRecordReader::kMaxData];
    bool whole = in.ReadHead(&head);
    const size_t n = pageSized ? 2 : head.count;
    whole = whole && in.ReadData(std::span(bytes, n)) && in.ReadChecksum();
    FUZZ_CHECK(in.Pos() <= text.size());
    if (whole) {
      // The record spans ':' and its digits, no more, and reads as they say.
      FUZZ_CHECK(in.Pos() == colon + 1 + 2 * (4 + n + 1));
      FUZZ_CHECK(in.fault() == HexRecordReader::Fault::kNone);
      uint8_t sum = 0;
      for (size_t i = 0; i < 4 + n + 1; ++i) {
        const int v = Expected(text[colon + 1 + 2 * i], text[colon + 2 + 2 * i], strict);
        FUZZ_CHECK(v >= 0);
        if (i == 0) FUZZ_CHECK(v == head.count);
        if (i == 3) FUZZ_CHECK(v == head.type);
        if (i >= 4 && i < 4 + n) FUZZ_CHECK(v == bytes[i - 4]);
        sum = uint8_t(sum + v);
      }
      FUZZ_CHECK(in.SumHolds() == (sum == 0));
    } else {
      // A failed read names its cause and every read after it fails too.
      FUZZ_CHECK(in.fault() != HexRecordReader::Fault::kNone);
      FUZZ_CHECK(in.fault() != HexRecordReader::Fault::kBadDigit || strict);
      const size_t at = in.Pos();
      uint8_t b;
      FUZZ_CHECK(!in.ReadByte(&b) && in.Pos() == at);
      if (!seek) break;  // a record cut short or garbled ends a text read in place
    }
    in.SkipLineEnds();
  }
  return 0;
}
