// K3Xfer deletes by pressing keys; here the keys reach our QW-K3 firmware on
// the simulated machine, whose catalog, VARS menus and "DelVar" line carry
// them out. Each kind the deletion treats apart is sent, deleted, and the
// directory read back; a name the calculator does not hold changes nothing
// and is reported, as is a variable the keys leave in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "link/common/link_errors.h"
#include "link/hostvar/link_var.h"
#include "link/k3/k3_link_model.h"
#include "link/object/link_object.h"
#include "link/protocol/tests/firmware_link.h"
#include "link/vars/gdb_var.h"
#include "link/vars/picture_var.h"
#include "link/vars/text_vars.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using platform::Bstr;
using platform::Variant;

ComPtr<IVar> Named(int32_t type, const char* name) {
  ComPtr<IVar> v = LinkVar::New();
  v->SetType(type);
  v->SetName(Bstr(name));
  return v;
}

class K3XferDeleteByKeys : public testing::FirmwareLink {
 protected:
  void SetUp() override {
    FirmwareLink::SetUp();
    if (HasFatalFailure()) return;
    k3_ = CLinkObject::Create(K3LinkModel());
    ASSERT_EQ(k3_->SetStream(stream_.Get()), S_OK);
  }
  void TearDown() override {
    k3_.Reset();
    FirmwareLink::TearDown();
  }

  void Send(int32_t type, const char* name, Variant value, int32_t rows = 0) {
    ComPtr<IVar> v = LinkVar::New();
    ASSERT_EQ(v->Create(Bstr("QWK3"), type, Bstr(name), std::move(value), rows, rows ? 1 : 0, 0), S_OK) << name;
    ASSERT_EQ(k3_->SendVariable(v.Get()), S_OK) << name;
  }

  // Sends one variable of every kind the deletion presses other keys for.
  void SendEveryKind() {
    Send(QW_RealNum, "A", Variant(2.5));
    Send(QW_Program, "HELLO", Variant(Bstr("Disp \"HI\"")));
    const double values[] = {1, 2.5, -3};
    Send(QW_RealList, "ABC", Variant(platform::SafeArray::FromDoubles(values)), 3);
    Send(QW_Equation, "Y_2_", Variant(Bstr("X+1")));
    SendPicture("Pic2");
  }

  // A picture goes in through the transaction: the host form of a picture
  // is an outside object.
  void SendPicture(const char* name) {
    CPictureVar picture(SecondModel());
    VarBitmap bitmap{96, 64, std::vector<uint8_t>(768, 0x0F)};
    ASSERT_EQ(picture.Init(name, &bitmap), S_OK);
    ASSERT_EQ(RunKind(KIND_SEND_VAR, &picture), S_OK);
  }

  // A graph database: the mark, the function mode and a window, then one
  // function (Y1 = X), then nothing more.
  void SendGdb(const char* name) {
    CGdbVar gdb(SecondModel());
    const std::vector<std::string> texts = {
        "1", "", "", "Function", "-10", "10", "1", "-5", "5", "2", "", "",
        "0", "", "1", "1", "True", "NormLine", "X", "", "", "", ""};
    ASSERT_EQ(gdb.Init(name, texts), S_OK);
    ASSERT_EQ(RunKind(KIND_SEND_VAR, &gdb), S_OK);
  }

  // The directory's names, without the two fixed lines.
  std::vector<std::string> Names() {
    Bstr name, tag;
    int32_t free_memory = 0, elements = 0;
    Variant dir;
    EXPECT_EQ(k3_->GetStatus(&name, &free_memory, &dir, &elements, &tag), S_OK);
    std::vector<std::string> names;
    if (!dir.AsArray()) return names;
    for (const Bstr& line : dir.AsArray()->Strings()) {
      std::string text = line.Str();
      names.push_back(text.substr(0, text.find(' ')));
    }
    EXPECT_GE(names.size(), 2u);
    names.resize(names.size() - 2);  // "WindowRange ...", "TableSetup ..."
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::FakeClock clock_;  // the key transaction pauses before every key
  platform::ScopedClock use_clock_{clock_};
  ComPtr<CLinkObject> k3_;
};

TEST_P(K3XferDeleteByKeys, EachKindGoesAndTheOthersStay) {
  SendEveryKind();
  std::vector<std::string> left = {"A", "ABC", "HELLO", "Pic2", "Y_2_"};
  ASSERT_EQ(Names(), left);
  const std::pair<int32_t, const char*> order[] = {
      {QW_RealList, "ABC"}, {QW_Picture, "Pic2"}, {QW_Equation, "Y_2_"}, {QW_Program, "HELLO"}, {QW_RealNum, "a"}};
  for (auto [type, name] : order) {
    SCOPED_TRACE(name);
    ASSERT_EQ(k3_->DeleteVariable(Named(type, name).Get()), S_OK);
    left.erase(std::find_if(left.begin(), left.end(), [&](const std::string& n) {
      return std::equal(n.begin(), n.end(), name, name + std::strlen(name),
                        [](char x, char y) { return std::toupper(x) == std::toupper(y); });
    }));
    EXPECT_EQ(Names(), left);
  }
}

TEST_P(K3XferDeleteByKeys, ANameItDoesNotHoldChangesNothingAndIsReported) {
  SendEveryKind();
  const std::vector<std::string> before = Names();
  // What the delete packet answers for a variable the calculator does not hold.
  EXPECT_EQ(k3_->DeleteVariable(Named(QW_Program, "NOPE").Get()), LINK_E_CALC_ERR);
  EXPECT_EQ(k3_->DeleteVariable(Named(QW_Picture, "Pic1").Get()), LINK_E_CALC_ERR);
  EXPECT_EQ(k3_->DeleteVariable(Named(QW_RealList, "HELLO").Get()), LINK_E_CALC_ERR);
  EXPECT_EQ(Names(), before);
  ComPtr<IVar> back = Named(QW_Program, "HELLO");
  ASSERT_EQ(k3_->GetVariable(back.Get()), S_OK);
  Variant text;
  ASSERT_EQ(back->GetValue(&text), S_OK);
  ASSERT_NE(text.AsBstr(), nullptr);
  EXPECT_EQ(text.AsBstr()->Str(), "Disp \"HI\"");
}

// The VARS submenus list 1 to 9, then 0: picture 0 is the tenth item, and
// deleting it leaves picture 1 alone.
TEST_P(K3XferDeleteByKeys, PictureZeroIsTheTenthItem) {
  SendPicture("Pic1");
  SendPicture("Pic0");
  ASSERT_EQ(Names(), (std::vector<std::string>{"Pic0", "Pic1"}));
  ASSERT_EQ(k3_->DeleteVariable(Named(QW_Picture, "Pic0").Get()), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Pic1"}));
  ASSERT_EQ(k3_->DeleteVariable(Named(QW_Picture, "Pic1").Get()), S_OK);
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// Strings and graph databases are picked from their VARS submenus, so the
// "DelVar" line names the variable the calculator keeps.
TEST_P(K3XferDeleteByKeys, StringsAndGraphDatabasesGoThroughTheirMenus) {
  Send(QW_String, "Str1", Variant(Bstr("HI")));
  Send(QW_String, "Str0", Variant(Bstr("THERE")));
  SendGdb("GDB1");
  SendGdb("GDB0");
  std::vector<std::string> left = {"GDB0", "GDB1", "Str0", "Str1"};
  ASSERT_EQ(Names(), left);
  const std::pair<int32_t, const char*> order[] = {
      {QW_String, "Str0"}, {QW_Gdb, "GDB1"}, {QW_String, "Str1"}, {QW_Gdb, "GDB0"}};
  for (auto [type, name] : order) {
    SCOPED_TRACE(name);
    ASSERT_EQ(k3_->DeleteVariable(Named(type, name).Get()), S_OK);
    left.erase(std::find(left.begin(), left.end(), name));
    EXPECT_EQ(Names(), left);
  }
}

// A constant's keys hold no "DelVar": the calculator keeps it, and the
// deletion says so. A built-in list it does not hold presses nothing.
TEST_P(K3XferDeleteByKeys, WhatTheKeysCannotDeleteIsReported) {
  // A constant goes in through the transaction: the host may not send one.
  CEquationVar constant(SecondModel());
  ASSERT_EQ(constant.Init("C2", "3"), S_OK);
  ASSERT_EQ(RunKind(KIND_SEND_VAR, &constant), S_OK);
  SendEveryKind();
  const std::vector<std::string> before = Names();
  ASSERT_NE(std::find(before.begin(), before.end(), "C2"), before.end());
  EXPECT_EQ(k3_->DeleteVariable(Named(QW_Constant, "C2").Get()), LINK_E_CALC_ERR);
  EXPECT_EQ(k3_->DeleteVariable(Named(QW_RealList, "L_1_").Get()), LINK_E_CALC_ERR);
  EXPECT_EQ(k3_->DeleteVariable(Named(QW_RealList, "L_1_X").Get()), LINK_E_BAD_NAME);
  EXPECT_EQ(Names(), before);
}

// The built-in lists, listed "L_1_" to "L_6_", go by their own keys; a list
// of the host's named "L1" is another variable, typed after the catalog's
// list marker. Each name deletes its own list and nothing else.
TEST_P(K3XferDeleteByKeys, BuiltInListsGoByTheirKeysAndListsNamedLikeThemByTheirNames) {
  const double values[] = {1, 2, 3};
  for (const char* name : {"L_1_", "L1", "L_2_", "ABC"})
    Send(QW_RealList, name, Variant(platform::SafeArray::FromDoubles(values)), 3);
  ASSERT_EQ(Names(), (std::vector<std::string>{"ABC", "L1", "L_1_", "L_2_"}));
  ASSERT_EQ(k3_->DeleteVariable(Named(QW_RealList, "L_1_").Get()), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ABC", "L1", "L_2_"}));
  ASSERT_EQ(k3_->DeleteVariable(Named(QW_RealList, "L1").Get()), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ABC", "L_2_"}));
  // "L2" is not the built-in list 2: nothing is pressed for it.
  EXPECT_EQ(k3_->DeleteVariable(Named(QW_RealList, "L2").Get()), LINK_E_CALC_ERR);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ABC", "L_2_"}));
}

INSTANTIATE_TEST_SUITE_P(SecondModel, K3XferDeleteByKeys, ::testing::Values("QWK3"));

}  // namespace
}  // namespace qwlink
