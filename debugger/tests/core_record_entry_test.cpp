// The hexadecimal fields of the Breakpoints and Address Watch dialogs.
#include <gtest/gtest.h>

#include "debugger/core/tools/record_entry.h"

namespace calcdbg {
namespace {

TEST(RecordEntry, HexFields) {
  struct Case { const char* text; size_t digits; bool ok; uint32_t value; };
  // The digit count is an upper limit: "7" passes for two digits, "123" does not. Empty text,
  // signs, blanks and a 0x prefix are refused.
  const Case cases[] = {
      {"15", 2, true, 0x15},     {"aF", 2, true, 0xAF},      {"7", 2, true, 7},
      {"", 2, false, 0},         {"1G", 2, false, 0},        {"123", 2, false, 0},
      {" 1", 2, false, 0},       {"-1", 2, false, 0},        {"FFFF", 4, true, 0xFFFF},
      {"0000", 4, true, 0},      {"8123", 4, true, 0x8123},  {"10000", 4, false, 0},
      {"0x12", 4, false, 0},
  };
  for (const Case& c : cases) {
    // A marker that is no expected value, so a write made despite a refusal would show.
    uint32_t v = 0xDEAD;
    EXPECT_EQ(ParseHexField(c.text, c.digits, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 0xDEADu) << c.text << " (a refused field leaves the value alone)";
  }
}

}  // namespace
}  // namespace calcdbg
