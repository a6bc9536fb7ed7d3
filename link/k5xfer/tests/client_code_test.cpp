/*
 * Feeds small settings texts to ParseLinkSettings as if read from a file called f and checks the
 * outcome, the message and the code. Empty or comment-only text succeeds with the default code.
 * Messages carry the file name and line number but not the refused text, so a mistyped code isn't
 * repeated in an error.
 */
#include "link/common/client_code.h"

#include <gtest/gtest.h>

namespace qwlink {
namespace {

TEST(ClientCodeSettings, ParsesAndRefusesWithoutQuotingTheValue) {
  const struct {
    const char* text;
    bool ok;
    ClientCode code;
    // Compared on success too, where the message must be empty.
    const char* error;
  } cases[] = {
      {"", true, DefaultClientCode(), ""},
      {"# nothing\n\n", true, DefaultClientCode(), ""},
      {"client_code = 1a2b3c4d 0 FFFFFFFF 7\n", true, {0x1a2b3c4d, 0, 0xFFFFFFFF, 7}, ""},
      {"client_code=\t1 2 3 4\r\n", true, {1, 2, 3, 4}, ""},
      {"client_code = 1 2 3\n", false, {}, "f:1: client_code needs four hexadecimal words"},
      {"\nclient_code = 1 2 3 4 5\n", false, {}, "f:2: client_code needs four hexadecimal words"},
      {"client_code = 123456789 2 3 4\n", false, {}, "f:1: client_code needs four hexadecimal words"},
      {"client_code = 1 2 3 x4\n", false, {}, "f:1: client_code needs four hexadecimal words"},
      {"secret\n", false, {}, "f:1: expected name = value"},
      {"other = 1\n", false, {}, "f:1: unknown setting"},
  };
  // The code is compared for accepted rows only, so the {} in a refused row expects nothing.
  for (const auto& c : cases) {
    ClientCode got{};
    const platform::Result parsed = ParseLinkSettings(c.text, "f", &got);
    EXPECT_EQ(parsed.ok(), c.ok) << c.text;
    EXPECT_EQ(parsed.message(), c.error) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.code) << c.text;
    }
  }
}

}  // namespace
}  // namespace qwlink
