#include <gtest/gtest.h>

#include <set>

#include "link/common/key_names.h"

namespace qwlink {
namespace {

using Codes = std::vector<uint16_t>;

TEST(KeyNames, GrammarCases) {
  struct Row {
    std::string text;
    Codes codes;
    bool ok;
  };
  const Row rows[] = {
      {"", {}, true},
      {"_enter", {0x05}, true},
      {"_ENTER", {0x05}, true},
      {"_Clear", {0x09}, true},
      {"_clear_enter", {0x09, 0x05}, true},
      {"2+3", {0x90, 0x80, 0x91}, true},
      {"a", {}, false},
      {"_vars_down_enter", {0x35, 0x04, 0x05}, true},
      {"A B", {0x9A, 0x9B}, true},
      {"AB", {0x9A, 0x9B}, true},
      {"   A  ", {0x9A}, true},
      {"Q _enter", {0xAA, 0x05}, true},
      {"_nosuch _enter", {}, false},        // a first unknown name stops everything
      {"_enter _nosuch", {0x05}, false},    // codes before the failure are kept
      {"_up\t_down", {0x03}, true},         // a control character ends the text
      {"_", {}, false},                     // an underscore alone names no key
      {"_l1_L2", {0xF3, 0xF4}, true},
      {"i e u v w", {0xEE, 0xEF, 0xF9, 0xFA, 0xFB}, true},
      {"I", {0xA2}, true},                  // case kept for one-character names
      {"{1,2}", {0xEC, 0x8F, 0x8B, 0x90, 0xED}, true},
      {"_cat D _down", {0x3E, 0x9D, 0x04}, true},
      {"_enter _vars_down_down_down_enter_down_down_enter_enter",
       {0x05, 0x35, 0x04, 0x04, 0x04, 0x05, 0x04, 0x04, 0x05, 0x05}, true},
      {"_abcdefghijklmnopq", {}, false},    // a run over 15 characters
      {"_enter2", {}, false},               // digits belong to the name
      {"_ENTER\xE9_up", {0x05}, true},      // a byte of 0x80 or above ends the text
      {"\xC3\xA9", {}, true},
      {"_\xFF", {}, false},                 // not part of a name: "_" alone
      {"\x7F" "A", {}, true},               // DEL is not printable
  };
  CKeyNameMap map;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Codes got;
    EXPECT_EQ(map.ParseKeyString(r.text, got), r.ok);
    EXPECT_EQ(got, r.codes);
    EXPECT_EQ(KeyStringToCodes(r.text), r.codes);
  }
}

TEST(KeyNames, ConversionKeepsItsBufferAndCount) {
  CKeyNameMap map;
  const uint16_t* codes = nullptr;
  ASSERT_EQ(map.KeyStringToCodes("_enter _nosuch", &codes), 1);
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(codes[0], 0x05);
  const uint16_t* none = nullptr;
  EXPECT_EQ(map.KeyStringToCodes("zz", &none), 0);
  EXPECT_EQ(none, nullptr);
}

TEST(KeyNames, TableAndReverseLookup) {
  auto table = KeyNameTable();
  EXPECT_EQ(table.size(), 153u);  // 152 named keys and the empty name
  std::set<std::string_view> names;
  for (const KeyNameEntry& e : table) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_LE(e.name.size(), 15u);
  }
  EXPECT_EQ(table.back().name, "");
  EXPECT_EQ(table.back().code, 0xFFFF);

  CKeyNameMap map;
  EXPECT_EQ(map.KeyNameToCode("_theta"), 0xCC);
  EXPECT_EQ(map.KeyNameToCode("Z"), 0xB3);
  EXPECT_EQ(map.KeyNameToCode("z"), 0);
  EXPECT_EQ(map.KeyCodeToName(0x80), "+");  // the later of several names
  EXPECT_EQ(map.KeyCodeToName(0x05), "_enter");
  EXPECT_EQ(map.KeyCodeToName(0x1234), "");

  std::string text = "x";
  const uint16_t codes[] = {0x09, 0x90};
  EXPECT_EQ(map.KeyCodesToText(codes, text), 1);
  EXPECT_EQ(text, "x_clear 2 ");
  EXPECT_EQ(map.KeyCodesToText({}, text), 1);
  EXPECT_EQ(text, "x_clear 2 ");
}

}  // namespace
}  // namespace qwlink
