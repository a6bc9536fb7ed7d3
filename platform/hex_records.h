#pragma once
// The one reader of Intel HEX records in this project. A record is ':' and
// then pairs of hexadecimal digits: the data count n, the address (high byte
// first), the type, n data bytes, and a checksum that brings the sum of all
// the record's bytes to 0 modulo 256.
//
// The formats built on it -- the simulator's operating-system images, the
// debugger's module loader, the link module's page images, Padhex's and
// Appseal's inputs -- agree on that much and differ in the rest: how a
// record is found (the next ':' anywhere, or right here), how many data
// bytes a type carries, whether the checksum is read at all, and what a bad
// record means to the user. So this reader takes one field at a time and
// reports instead of judging: each read says whether the text ran out or a
// character was no digit, and SumHolds() whether the bytes so far add to 0.
// The format's own layer orders those facts into its messages.
//
// Bounds: every character is read through one checked step, so nothing
// is read past the end of the text; a read that fails leaves the fault
// set until the next record begins (sticky, as in platform/cursor.h), and
// the reads after it fail too. No allocation; a record's data goes into the
// caller's buffer (at most 255 bytes: the count is one byte).
//
// Cost: one pass over the text; RecordLine() counts line ends only between
// the last record it was asked about and this one.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hex_digit.h"

namespace platform {

struct HexRecordHead {
  uint8_t count = 0;     // data bytes the record says it holds
  uint16_t address = 0;  // high byte first in the text
  uint8_t type = 0;
};

class HexRecordReader {
 public:
  static constexpr size_t kMaxData = 255;
  // The longest record: ':' and 2 digits for each of the count, address
  // (2), type, 255 data bytes and the checksum.
  static constexpr size_t kMaxRecordText = 1 + 2 * (4 + kMaxData + 1);

  // What a character that is no hexadecimal digit reads as.
  enum class Digits {
    kStrict,    // a fault (kBadDigit)
    kCharCode,  // its own character code in place of the digit's value, so a
                // malformed record normally fails its checksum instead
  };
  enum class Fault {
    kNone,
    kCutShort,  // the text ended inside a field
    kBadDigit,  // a character that is no digit (kStrict only)
  };

  explicit HexRecordReader(std::span<const uint8_t> text, Digits digits = Digits::kStrict)
      : text_(text), digits_(digits) {}

  // ---- finding records ----
  // Passes over everything up to the next ':' and takes it: a record begins.
  // False at the end of the text (no ':' left).
  bool SeekRecord();
  // Takes the next character when it is ':' (a record begins); false, with
  // nothing taken, at the end of the text or before any other character.
  bool TakeColon();
  // Passes over a run of CR and LF characters.
  void SkipLineEnds();
  bool AtEnd() const { return pos_ >= text_.size(); }
  size_t Pos() const { return pos_; }
  // The line of the current record's ':' (1 for the first line), counting LF.
  int RecordLine();

  // ---- the fields of the record just begun ----
  // Count, address and type; the record's sum starts with them.
  bool ReadHead(HexRecordHead* head);
  // out.size() data bytes (a format may read another number than the count says).
  bool ReadData(std::span<uint8_t> out);
  bool ReadByte(uint8_t* out);
  // The checksum byte, added to the sum.
  bool ReadChecksum() {
    uint8_t unused;
    return ReadByte(&unused);
  }
  // The bytes read since ReadHead began, the checksum included, add to 0.
  bool SumHolds() const { return sum_ == 0; }
  Fault fault() const { return fault_; }

 private:
  // One digit's value; -1 (and the fault set) when it cannot be read.
  int Digit();
  void BeginRecord();

  std::span<const uint8_t> text_;
  Digits digits_;
  size_t pos_ = 0;
  uint8_t sum_ = 0;
  Fault fault_ = Fault::kNone;
  size_t record_start_ = 0;  // the current record's ':'
  size_t lines_counted_to_ = 0;
  int line_ = 1;
};

}  // namespace platform
