#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "link/text/char_escapes.h"

namespace qwlink {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(CharEscapes, TableRows) {
  const auto table = CharEscapeTable();
  EXPECT_EQ(table.size(), 169u);
  std::set<std::string> names;
  size_t coded = 0;
  for (const CharEscape& row : table) {
    const std::string name = row.name;
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_GE(name.size(), 3u);
    EXPECT_EQ(name.front(), '_');
    EXPECT_EQ(name.back(), '_');
    if (row.app_code) ++coded;
  }
  EXPECT_EQ(coded, 113u);
}

TEST(CharEscapes, NameTextToBytes) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"PLAIN", B("PLAIN")},
      {"A_theta_B", {0x41, 0xC1, 0x42}},
      {"_pi_X", {0xC4, 'X'}},
      {"X_10_", {'X', 0xFD}},
      {"E_`_", B("E_`_")},                       // no such row: copied
      {"_E`_", {0x93}},                          // the grave-accent rows
      {"A_x_B", B("A_x_B")},                     // not a row
      {"A__theta_", {'A', '_', 0xC1}},           // the closing '_' opens the next word
      {"A_theta", B("A_theta")},                 // never closed
      {"A_/_B", B("A_/_B")},                     // a row without a code in this set
      {"_theta__theta_", {0xC1, 0xC1}},
  };
  for (const Case& c : cases) EXPECT_EQ(B(AppNameToBytes(c.text)), c.bytes) << c.text;
}

TEST(CharEscapes, BytesToNameTextTakesTheFirstRowOfACode) {
  EXPECT_EQ(AppBytesToName(Bytes{0x41, 0xC1, 0x42}), "A_theta_B");
  EXPECT_EQ(AppBytesToName(Bytes{0xDD}), "_^3_");      // before "_cubed_"
  EXPECT_EQ(AppBytesToName(Bytes{0xBC}), "_beta_");    // before "_ss_"
  EXPECT_EQ(AppBytesToName(Bytes{0x8B}), "_A`_");
  EXPECT_EQ(AppBytesToName(Bytes{0x01, 0xFF}), std::string("\x01\xFF"));  // no row: kept
  // Every coded row reads back as the first row of its code, and that one
  // translates to the same byte.
  for (const CharEscape& row : CharEscapeTable()) {
    if (!row.app_code) continue;
    const std::string text = AppBytesToName(Bytes{row.app_code});
    EXPECT_EQ(B(AppNameToBytes(text)), Bytes{row.app_code}) << row.name;
  }
}

}  // namespace
}  // namespace qwlink
