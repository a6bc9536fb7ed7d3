/*
 * Converts identifiers between the Guid struct and registry-style text; parsing gathers sixteen
 * bytes in text order, then builds the integer fields high byte first, so the machine's byte order
 * does not matter.
 */
#include "platform/guid.h"

#include <cstdio>

#include "platform/hex_digit.h"

namespace platform {

std::string GuidToString(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

std::optional<Guid> GuidFromString(std::string_view t) {
  // Braces come off only as a pair; text with just one is 37 characters long and fails the next
  // check.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36) return std::nullopt;
  uint8_t bytes[16];
  size_t n = 0;
  for (size_t i = 0; i < t.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (t[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // Reading i + 1 stays in range because the groups between dashes have even lengths (8, 4, 4,
    // 4, 12), which also yields exactly 16 bytes.
    const int hi = HexDigitValue(static_cast<uint8_t>(t[i])), lo = HexDigitValue(static_cast<uint8_t>(t[i + 1]));
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  Guid g;
  g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  g.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
  return g;
}

}  // namespace platform
