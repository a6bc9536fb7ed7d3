// The transactions end to end against our firmware on the real simulated
// machine, through the link server: variables sent, got back byte for byte
// and deleted, the version and the screen.
#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/everyday_transactions.h"
#include "link/protocol/list_transactions.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/categorical_list_var.h"
#include "link/vars/number_vars.h"
#include "link/vars/text_vars.h"
#include "link/vars/var_factory.h"
#include "link/protocol/tests/firmware_link.h"

namespace qwlink {
namespace {

using testing::FirmwareLink;

std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

template <class T>
std::unique_ptr<T> Named(const char* name) {
  auto v = std::make_unique<T>(MainModel());
  EXPECT_EQ(v->SetNameText(name), S_OK);
  return v;
}

TEST_P(FirmwareLink, VariablesGoInComeBackAndAreDeleted) {
  CRealVar real(MainModel());
  ASSERT_EQ(real.Init("A", -2.718281828459), S_OK);
  CRealListVar list(MainModel());
  ASSERT_EQ(list.Init("L2", std::vector<double>{1, 2, 3, 4.5}), S_OK);
  CProgramVar program(MainModel());
  ASSERT_EQ(program.InitText("HELLO", "Disp \"HI\""), S_OK);
  for (CCalcVar* v : std::initializer_list<CCalcVar*>{&real, &list, &program})
    ASSERT_EQ(RunKind(KIND_SEND_VAR, v), S_OK) << v->GetNameText();

  auto real_back = Named<CRealVar>("A");
  auto list_back = Named<CRealListVar>("L2");
  auto program_back = Named<CProgramVar>("HELLO");
  const std::pair<CCalcVar*, CCalcVar*> pairs[] = {
      {&real, real_back.get()}, {&list, list_back.get()}, {&program, program_back.get()}};
  for (auto [sent, back] : pairs) {
    ASSERT_EQ(RunKind(KIND_GET_VAR, back), S_OK) << sent->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryData()), Bytes(sent->GetEntryData())) << sent->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryHeader()), Bytes(sent->GetEntryHeader())) << sent->GetNameText();
  }

  // The list in the middle goes; the program after it keeps its data.
  ASSERT_EQ(RunKind(KIND_DELETE, &list), S_OK);
  auto gone = Named<CRealListVar>("L2");
  EXPECT_EQ(RunKind(KIND_GET_VAR, gone.get()), LINK_E_GET_REFUSED);
  auto program_again = Named<CProgramVar>("HELLO");
  ASSERT_EQ(RunKind(KIND_GET_VAR, program_again.get()), S_OK);
  EXPECT_EQ(Bytes(program_again->GetEntryData()), Bytes(program.GetEntryData()));
  EXPECT_EQ(RunKind(KIND_DELETE, &list), LINK_E_CALC_ERR);
}

TEST_P(FirmwareLink, VersionAndScreen) {
  std::unique_ptr<CLinkTransaction> t;
  ASSERT_EQ(RunKind(KIND_VERSION, nullptr, &t), S_OK);
  EXPECT_GT(static_cast<CVersionTransaction*>(t.get())->OSVersion, 0.0);
  ASSERT_EQ(RunKind(KIND_SCREEN, nullptr, &t), S_OK);
  auto picture = t->GetVariable();
  ASSERT_TRUE(picture);
  ExpectScreenIsTheLcd(*picture);
}

INSTANTIATE_TEST_SUITE_P(MainFamily, FirmwareLink, ::testing::Values("QWK5Plus", "QWK5pg"));

// The QW-K3: its own packets (machine id 0x74, 13-byte entry headers, one-write
// RTS) and its own variable classes.
class SecondModelFirmwareLink : public FirmwareLink {};

TEST_P(SecondModelFirmwareLink, VariablesOfItsOwnGoInAndComeBack) {
  const ModelProfile& k3 = SecondModel();
  CProgramVar program(k3);
  ASSERT_EQ(program.InitText("HELLO", "Disp \"HI\""), S_OK);
  CRealListVar list(k3);
  ASSERT_EQ(list.Init("L_2_", std::vector<double>{1, 2, 3, 4.5}), S_OK);
  CFractionVar fraction(k3, 0x15);
  ASSERT_EQ(fraction.SetNameText("Q"), S_OK);
  ASSERT_EQ(fraction.SetData(std::vector<uint8_t>{0x15, 0x80, 0x00, 0x20, 0x00, 0x70, 0x00, 0x09, 0x00}), S_OK);
  CCategoricalListVar categories(k3);
  const std::vector<std::string> texts = {"A", "BC", "SEVENCH"};
  ASSERT_EQ(categories.Init("L_3_", std::span<const std::string>(texts)), S_OK);
  CCalcVar* sent[] = {&program, &list, &fraction, &categories};
  for (CCalcVar* v : sent) {
    ASSERT_EQ(v->GetEntryHeader().size(), 13u);
    ASSERT_EQ(RunKind(KIND_SEND_VAR, v), S_OK) << v->GetNameText();
  }

  for (CCalcVar* v : sent) {
    std::unique_ptr<CCalcVar> back;
    ASSERT_EQ(CreateVarForType(k3, 0x74, v->GetEntryHeader()[kEntryTypeOffset], back), S_OK);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->SetNameText(v->GetNameText()), S_OK) << v->GetNameText();
    ASSERT_EQ(RunKind(KIND_GET_VAR, back.get()), S_OK) << v->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryData()), Bytes(v->GetEntryData())) << v->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryHeader()), Bytes(v->GetEntryHeader())) << v->GetNameText();
  }
  std::unique_ptr<CCalcVar> fraction_back;
  ASSERT_EQ(CreateVarForType(k3, 0x74, 0x15, fraction_back), S_OK);
  ASSERT_EQ(fraction_back->SetNameText("Q"), S_OK);
  ASSERT_EQ(RunKind(KIND_GET_VAR, fraction_back.get()), S_OK);
  std::string text;
  fraction_back->GetText(text);
  EXPECT_EQ(text, "2 7/9");
  std::vector<std::string> texts_back;
  std::unique_ptr<CCalcVar> categories_back;
  ASSERT_EQ(CreateVarForType(k3, 0x74, 0x0D, categories_back), S_OK);
  ASSERT_EQ(categories_back->SetNameText("L_3_"), S_OK);
  ASSERT_EQ(RunKind(KIND_GET_VAR, categories_back.get()), S_OK);
  static_cast<CCategoricalListVar&>(*categories_back).GetTextArray(texts_back);
  EXPECT_EQ(texts_back, texts);

  // The directory lists all four with their QW-K3 headers.
  std::unique_ptr<CLinkTransaction> t;
  ASSERT_EQ(CreateTransaction(k3, 0x74, KIND_DIRECTORY, stream_.Get(), t), S_OK);
  CDirectory dir;
  static_cast<CDirectoryTransaction&>(*t).SetDirectory(&dir);
  ASSERT_EQ(t->Execute(), S_OK);
  static_cast<CDirectoryTransaction&>(*t).SetDirectory(nullptr);
  std::vector<std::string> listed;
  for (const auto& e : dir.entries) listed.push_back(e->GetNameText() + " " + e->GetTypeName());
  EXPECT_EQ(listed, (std::vector<std::string>{"HELLO Program", "L_2_ Real[]", "Q Fraction", "L_3_ Categorical[]"}));
  EXPECT_GT(dir.freeMemory, 0u);

  // The application list, asked for with the QW-K3's short request: none
  // yet, the firmware's own reason.
  ASSERT_EQ(RunKind(KIND_APP_LIST, nullptr, &t), LINK_E_SKIP);
  EXPECT_TRUE(static_cast<CAppListTransaction&>(*t).Entries().empty());

  // A variable it does not hold: the calculator's refusal comes back as it is.
  CProgramVar missing(k3);
  ASSERT_EQ(missing.SetNameText("NOPE"), S_OK);
  EXPECT_EQ(RunKind(KIND_GET_VAR, &missing), LINK_E_SKIP);
}

TEST_P(SecondModelFirmwareLink, ScreenKeysAndReadyCheck) {
  std::unique_ptr<CLinkTransaction> t;
  ASSERT_EQ(RunKind(KIND_READY_CHECK, nullptr), S_OK);
  ASSERT_EQ(RunKind(KIND_VERSION, nullptr, &t), S_OK);
  EXPECT_GT(static_cast<CVersionTransaction*>(t.get())->OSVersion, 0.0);
  ASSERT_EQ(CreateTransaction(SecondModel(), 0x74, KIND_KEYS, stream_.Get(), t), S_OK);
  static_cast<CKeyTransaction*>(t.get())->SetKeys("_clear");
  EXPECT_EQ(t->Execute(), S_OK);
  ASSERT_EQ(RunKind(KIND_SCREEN, nullptr, &t), S_OK);
  auto picture = t->GetVariable();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetNameText(), "Pic1");
  ExpectScreenIsTheLcd(*picture);
}

INSTANTIATE_TEST_SUITE_P(SecondModel, SecondModelFirmwareLink, ::testing::Values("QWK3"));

}  // namespace
}  // namespace qwlink
