#pragma once
// Special characters of the calculator's character sets spelled as words
// between underscores ("_theta_", "_pi_"), and the translation of
// application-variable names between that text and the calculator's bytes.
//
// Each row of the table names one special character. Only the character set
// of application-variable names (the third set) is carried: its code is 0
// where that set has no such character, and such a row translates nothing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qwlink {

struct CharEscape {
  const char* name;   // "_theta_"
  uint8_t app_code;   // the character in the application-variable set, or 0
};

// The 169 rows, in table order (the first row of a code names it).
std::span<const CharEscape> CharEscapeTable();

// Name text to calculator bytes: every "_word_" found in the table with a
// code becomes that byte; anything else is copied as it stands.
std::string AppNameToBytes(std::string_view text);

// Calculator bytes to name text: bytes 32-126 are kept, any other byte is
// spelled by the first row with its code, or kept when no row has it.
std::string AppBytesToName(std::span<const uint8_t> bytes);

}  // namespace qwlink
