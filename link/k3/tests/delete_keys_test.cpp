// The key strings that delete a variable on the QW-K3, as the calculator's
// delete menu wants them pressed.
#include "link/k3/delete_keys.h"

#include <gtest/gtest.h>

#include "link/common/key_names.h"
#include "link/common/link_errors.h"

namespace qwlink {
namespace {

struct DeleteCase {
  int32_t type;
  const char* name;
  std::vector<std::string> keys;  // after "_quit", "_clear", "_clear"
};

TEST(K3DeleteKeys, KeysByTypeAndName) {
  const DeleteCase cases[] = {
      {26, "Pic3", {"_cat D _down", "_enter _vars_down_down_down_enter_down_down_enter_enter"}},
      {26, "Pic1", {"_cat D _down", "_enter _vars_down_down_down_enter_enter_enter"}},
      {30, "L1", {"_cat D _down", "_enter _cat L _enter L1_enter"}},
      {13, "Y_3_", {"_cat D _down", "_enter _vars_down_enter_down_down_enter_enter"}},
      {32, "Y_1_", {"_cat D _down", "_enter _vars_down_enter_enter_enter"}},
      {32, "a", {"_cat D _down", "_enter A_enter"}},
      {27, "prog1", {"_cat D _down", "_enter PROG1_enter"}},
      {27, "_theta_X", {"_cat D _down", "_enter _theta X_enter"}},
      {53, "C2", {"C2_enter"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys;
    ASSERT_EQ(K3DeleteKeyStrings(c.type, c.name, keys), S_OK);
    std::vector<std::string> expected = {"_quit", "_clear", "_clear"};
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(keys, expected);
    // Every string is one the key grammar reads to its end.
    CKeyNameMap map;
    for (const auto& k : keys) {
      std::vector<uint16_t> codes;
      EXPECT_TRUE(map.ParseKeyString(k, codes)) << k;
    }
  }
}

TEST(K3DeleteKeys, NamesThatWouldPressKeysOfTheirOwnAreRefused) {
  const std::pair<int32_t, const char*> refused[] = {
      {32, "A_enter_clear"}, {30, "L1_quit"}, {53, "C1_enter"}, {27, "ABC DEF"},
      {27, "LONGNAME9"},     {27, "_theta"},  {27, "A+B"},      {34, "STR\x01"},
  };
  for (auto [type, name] : refused) {
    std::vector<std::string> keys = {"old"};
    EXPECT_EQ(K3DeleteKeyStrings(type, name, keys), LINK_E_BAD_NAME) << name;
    EXPECT_TRUE(keys.empty()) << name;
  }
  std::vector<std::string> keys;
  EXPECT_EQ(K3DeleteKeyStrings(27, "", keys), LINK_E_NO_NAME);
}

}  // namespace
}  // namespace qwlink
