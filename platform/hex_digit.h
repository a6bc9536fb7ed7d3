#pragma once
// The value of one hexadecimal digit character, for every reader of hex text
// in the core (class identifiers, Intel HEX records, key maps): header-only,
// so the shared runtime and the static platform library both use it.
#include <cstdint>

namespace platform {

// 0-15 for '0'-'9', 'A'-'F' and 'a'-'f'; -1 for any other character.
constexpr int HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace platform
