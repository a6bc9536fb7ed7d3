// The transactions end to end against our firmware on the real simulated
// machine, through the link server: variables sent, got back byte for byte
// and deleted, the version and the screen.
#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/everyday_transactions.h"
#include "link/protocol/transaction_factory.h"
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
  VarBitmap bitmap;
  ASSERT_GT(picture->GetPicture(bitmap), 0u);
  // The LCD's picture, 96 columns of each row (12 of its 16 bytes).
  EXPECT_NE(bitmap.bits, std::vector<uint8_t>(768, 0));
  std::vector<uint8_t> lcd;
  for (int row = 0; row < 64; ++row)
    for (int col = 0; col < 12; ++col) lcd.push_back(sim_->m_lcd.PictureByte(row * 16 + col));
  // Text lines 1-3 show counters (ticks; on the Gilt Edition its crystal
  // timer and speed) that move on while the closing ACK is taken; the title
  // and the text area are the LCD's picture as it stands.
  std::vector<int> rows;
  for (int row = 0; row < 64; ++row)
    if ((row < 8 || row >= 32) &&
        !std::equal(lcd.begin() + row * 12, lcd.begin() + row * 12 + 12, bitmap.bits.begin() + row * 12))
      rows.push_back(row);
  EXPECT_TRUE(rows.empty()) << ::testing::PrintToString(rows);
}

INSTANTIATE_TEST_SUITE_P(MainFamily, FirmwareLink, ::testing::Values("QWK5Plus", "QWK5pg"));

}  // namespace
}  // namespace qwlink
