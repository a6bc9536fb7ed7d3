/*
 * Walks Intel HEX text with one forward cursor. SeekRecord or TakeColon starts a record through
 * BeginRecord, which clears the sum and fault; the field reads then go through ReadByte, which
 * adds to the sum, and Digit, which sets the fault.
 */
#include "platform/hex_records.h"

#include <algorithm>

namespace platform {

void HexRecordReader::BeginRecord() {
  record_start_ = pos_;
  ++pos_;  // the ':'
  sum_ = 0;
  fault_ = Fault::kNone;
}

bool HexRecordReader::SeekRecord() {
  const auto colon = std::find(text_.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, text_.size())),
                               text_.end(), uint8_t{':'});
  // With no ':' left the cursor rests at the end, and the sum and fault stay those of the previous
  // record.
  pos_ = static_cast<size_t>(colon - text_.begin());
  if (colon == text_.end()) return false;
  BeginRecord();
  return true;
}

bool HexRecordReader::TakeColon() {
  if (AtEnd() || text_[pos_] != ':') return false;
  BeginRecord();
  return true;
}

void HexRecordReader::SkipLineEnds() {
  while (!AtEnd() && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
}

// For ":00\n:01", the second record starts at 4, so one LF is counted and the line is 2; asking
// again counts nothing.
int HexRecordReader::RecordLine() {
  // Records only move forward, so each stretch of text is counted once.
  if (record_start_ > lines_counted_to_) {
    line_ += static_cast<int>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(lines_counted_to_),
                                         text_.begin() + static_cast<std::ptrdiff_t>(record_start_), uint8_t{'\n'}));
    lines_counted_to_ = record_start_;
  }
  return line_;
}

int HexRecordReader::Digit() {
  if (fault_ != Fault::kNone) return -1;
  if (AtEnd()) {
    fault_ = Fault::kCutShort;
    return -1;
  }
  // The character is consumed even when it proves to be no digit.
  const uint8_t c = text_[pos_++];
  const int value = HexDigitValue(c);
  if (value >= 0) return value;
  if (digits_ == Digits::kCharCode) return c;
  fault_ = Fault::kBadDigit;
  return -1;
}

// With kCharCode, "G0" gives 71 * 16 + 0 = 1136, stored as 112.
bool HexRecordReader::ReadByte(uint8_t* out) {
  const int hi = Digit();
  if (hi < 0) return false;
  const int lo = Digit();
  if (lo < 0) return false;
  // A character code in place of a digit keeps only the low 8 bits.
  *out = static_cast<uint8_t>(hi * 16 + lo);
  sum_ = static_cast<uint8_t>(sum_ + *out);
  return true;
}

bool HexRecordReader::ReadHead(HexRecordHead* head) {
  uint8_t count, hi, lo, type;
  // Short-circuiting keeps the reads in text order, and a failure leaves *head unchanged.
  if (!ReadByte(&count) || !ReadByte(&hi) || !ReadByte(&lo) || !ReadByte(&type)) return false;
  head->count = count;
  head->address = static_cast<uint16_t>(hi << 8 | lo);
  head->type = type;
  return true;
}

bool HexRecordReader::ReadData(std::span<uint8_t> out) {
  // Bytes read before a failure remain in out.
  for (uint8_t& b : out)
    if (!ReadByte(&b)) return false;
  return true;
}

}  // namespace platform
