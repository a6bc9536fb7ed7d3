// The key strings that delete a variable on the QW-K3, as the calculator's
// delete menu wants them pressed.
#include "link/k3/delete_keys.h"

#include <gtest/gtest.h>

#include "link/common/key_names.h"
#include "link/common/link_errors.h"
#include "link/common/model_profile.h"
#include "link/vars/var_factory.h"

namespace qwlink {
namespace {

struct DeleteCase {
  int32_t type;
  const char* name;
  std::vector<std::string> keys;  // after "_quit", "_clear", "_clear"
};

TEST(K3DeleteKeys, KeysByTypeAndName) {
  // A VARS submenu lists 1 to 9 and then 0: 0 is the tenth item.
  const DeleteCase cases[] = {
      {26, "Pic1", {"_cat D _down", "_enter _vars_down_down_down_enter_enter_enter"}},
      {26, "Pic3", {"_cat D _down", "_enter _vars_down_down_down_enter_down_down_enter_enter"}},
      {26, "Pic9",
       {"_cat D _down", "_enter _vars_down_down_down_enter_down_down_down_down_down_down_down_down_enter_enter"}},
      {26, "pic0",
       {"_cat D _down",
        "_enter _vars_down_down_down_enter_down_down_down_down_down_down_down_down_down_enter_enter"}},
      {13, "Y_1_", {"_cat D _down", "_enter _vars_down_enter_enter_enter"}},
      {13, "Y_3_", {"_cat D _down", "_enter _vars_down_enter_down_down_enter_enter"}},
      {13, "Y_0_",
       {"_cat D _down", "_enter _vars_down_enter_down_down_down_down_down_down_down_down_down_enter_enter"}},
      {32, "Y_1_", {"_cat D _down", "_enter _vars_down_enter_enter_enter"}},
      {32, "Y_9_", {"_cat D _down", "_enter _vars_down_enter_down_down_down_down_down_down_down_down_enter_enter"}},
      {32, "Y_0_",
       {"_cat D _down", "_enter _vars_down_enter_down_down_down_down_down_down_down_down_down_enter_enter"}},
      {34, "Str1", {"_cat D _down", "_enter _vars_enter_enter_enter"}},
      {34, "STR2", {"_cat D _down", "_enter _vars_enter_down_enter_enter"}},
      {34, "Str0", {"_cat D _down", "_enter _vars_enter_down_down_down_down_down_down_down_down_down_enter_enter"}},
      {19, "GDB1", {"_cat D _down", "_enter _vars_down_down_enter_enter_enter"}},
      {19, "GDB9",
       {"_cat D _down", "_enter _vars_down_down_enter_down_down_down_down_down_down_down_down_enter_enter"}},
      {19, "gdb0",
       {"_cat D _down", "_enter _vars_down_down_enter_down_down_down_down_down_down_down_down_down_enter_enter"}},
      // A list of the host's own named L1, and the built-in lists by their keys.
      {30, "L1", {"_cat D _down", "_enter _cat L _enter L1_enter"}},
      {30, "L_1_", {"_cat D _down", "_enter _l1_enter"}},
      {30, "l_6_", {"_cat D _down", "_enter _l6_enter"}},
      {30, "abc", {"_cat D _down", "_enter _cat L _enter ABC_enter"}},
      // Categorical lists are named as real lists are.
      {57, "L_4_", {"_cat D _down", "_enter _l4_enter"}},
      {57, "L3", {"_cat D _down", "_enter _cat L _enter L3_enter"}},
      {57, "_theta_A", {"_cat D _down", "_enter _cat L _enter _theta A_enter"}},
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
      {30, "L_7_"},          {30, "L_1_X"},   {30, "L_0_"},     {57, "L_7_"},
      {57, "L_1_X"},
  };
  for (auto [type, name] : refused) {
    std::vector<std::string> keys = {"old"};
    EXPECT_EQ(K3DeleteKeyStrings(type, name, keys), LINK_E_BAD_NAME) << name;
    EXPECT_TRUE(keys.empty()) << name;
  }
  std::vector<std::string> keys;
  EXPECT_EQ(K3DeleteKeyStrings(27, "", keys), LINK_E_NO_NAME);
}

// A menu-picked name the menu does not list would select another item and
// delete that variable instead.
TEST(K3DeleteKeys, NamesAMenuDoesNotListAreRefused) {
  const std::pair<int32_t, const char*> refused[] = {
      {26, "Pic"},  {26, "Pic10"}, {26, "PicX"},  {26, "Pct1"}, {34, "Str10"}, {34, "Str"},
      {19, "GDB"},  {19, "GDB11"}, {13, "Y_1"},   {13, "Y1"},   {13, "Y_10_"}, {32, "Y_A_"},
      {32, "Y_1_T"}, {19, "G1"},
  };
  for (auto [type, name] : refused) {
    std::vector<std::string> keys = {"old"};
    EXPECT_EQ(K3DeleteKeyStrings(type, name, keys), LINK_E_BAD_NAME) << name;
    EXPECT_TRUE(keys.empty()) << name;
  }
}

std::unique_ptr<CCalcVar> Entry(uint8_t type_byte, std::initializer_list<uint8_t> name) {
  std::unique_ptr<CCalcVar> var;
  EXPECT_EQ(CreateVarForType(SecondModel(), SecondModel().calc_machine_id, type_byte, var), S_OK);
  std::vector<uint8_t> header = {0x0B, 0x00, 0x00, 0x00, type_byte};
  header.insert(header.end(), name.begin(), name.end());
  header.resize(13);
  EXPECT_EQ(var->SetHeader(header), S_OK);
  return var;
}

TEST(K3DeleteKeys, ListedMatchesNameAndTheTypeTheCalculatorKeeps) {
  CDirectory dir;
  dir.entries.push_back(Entry(0x00, {'A'}));
  dir.entries.push_back(Entry(0x03, {0x5E, 0x11}));  // Y_2_
  dir.entries.push_back(Entry(0x03, {0x5E, 0x81}));  // the constant C2
  dir.entries.push_back(Entry(0x07, {0x60, 0x00}));  // Pic0
  dir.entries.push_back(Entry(0x04, {0xAA, 0x00}));  // Str1
  dir.entries.push_back(Entry(0x06, {'S', 'E', 'C'}));  // a protected program
  dir.entries.push_back(Entry(0x0C, {'Z'}));            // a complex number
  dir.entries.push_back(Entry(0x01, {0x5D, 0x01}));      // the built-in list L1, listed "L_1_"
  dir.entries.push_back(Entry(0x01, {0x5D, 'A', 'B'}));  // a list of its own
  dir.entries.push_back(Entry(0x01, {0x5D, 'L', '2'}));  // a list of its own named L2
  dir.entries.push_back(Entry(0x0D, {0x5D, 0x04}));      // a categorical list, listed "L_4_"
  dir.entries.push_back(Entry(0x0D, {0x5D, 'L', '3'}));  // a categorical list named L3
  struct {
    int32_t type;
    const char* name;
    bool listed;
  } cases[] = {
      {32, "a", true},       {27, "A", false},     {13, "Y_2_", true},  {32, "Y_2_", true},
      {13, "Y_1_", false},   {53, "C2", true},     {13, "C2", false},   {26, "PIC0", true},
      {26, "Pic1", false},   {34, "Str1", true},   {34, "Str2", false}, {32, "B", false},
      {27, "sec", true},     {58, "SEC", true},    {32, "SEC", false},  {8, "Z", true},
      {32, "Z", false},      {53, "Y_2_", false},
      // A name as the listing spells it: "L1" is not "L_1_".
      {30, "L_1_", true},    {30, "l_1_", true},   {30, "L1", false},   {30, "L2", true},
      {30, "L_2_", false},   {30, "AB", true},     {32, "L_1_", false},
      {57, "L_4_", true},    {30, "L_4_", false},  {57, "L4", false},   {57, "L3", true},
      {57, "L_3_", false},   {30, "L3", false},    {57, "L_1_", false},
  };
  for (const auto& c : cases) EXPECT_EQ(K3Lists(dir, c.type, c.name), c.listed) << c.type << " " << c.name;
}

}  // namespace
}  // namespace qwlink
