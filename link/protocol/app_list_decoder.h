#pragma once
// The calculator's list of installed applications: its answer to the list
// request is the applications' headers one after another, a sequence of
// tagged fields
//   T (tag byte), F (field id in the high 4 bits, size code C in the low 4),
//   then the field's bytes
// where C 0-12 is the byte count and C 13, 14, 15 says that 1, 2 or 3 (when
// a field is passed over) or 1, 2 or 4 (when it is entered as a container)
// length bytes follow, high byte first. DecodeAppList turns such bytes into
// one AppRecord per application. It is a pure function: every read is
// bounded by the input, so truncated or hostile bytes end the list early and
// never read past it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qwlink {

struct AppRecord {
  uint32_t timeStamp = 0;
  uint16_t programID = 0;
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  std::string shortName;  // at most kMaxShortName characters, zero bytes left out

  bool operator==(const AppRecord&) const = default;
};

// A short name keeps this many characters; longer name fields are cut.
inline constexpr size_t kMaxShortName = 11;
// The most records one list yields; further applications are left out.
inline constexpr size_t kMaxAppRecords = 1024;

// Appends the records found in `bytes` to `out` (in the order of the bytes).
// A record is emitted when it has a name and a time stamp, or a major
// version; decoding ends at the first 0xFF tag or the end of the bytes.
void DecodeAppList(std::span<const uint8_t> bytes, std::vector<AppRecord>& out);

}  // namespace qwlink
