/*
 * Feeds the three settings variables with lists of texts and checks the packed reals they produce,
 * then loads that data into fresh objects to see which texts come back. The order of the text
 * entries differs from the order of the real slots in the data, and some entries have no slot, so
 * much of the checking is about that mapping. An object filled from texts hands back those same
 * texts, which is why the stored data has to be read through a second object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/common/link_errors.h"
#include "link/vars/settings_vars.h"
#include "link/vars/tests/header_bytes.h"

namespace qwlink {
namespace {

using testing::Bytes;
using testing::Header;
using testing::ToBytes;
using Texts = std::vector<std::string>;

// A vector copy of the constant, so that it can be compared directly with what RealAtSlot returns.
const Bytes kEmpty(std::begin(kEmptyReal), std::end(kEmptyReal));

// Skips the two count bytes, then first_real bytes that stand before the reals, then k reals of
// nine bytes. Slot 14 of the window data, with one byte in front, starts at 2 + 1 + 14 * 9 = 129.
Bytes RealAtSlot(const CCalcVar& v, size_t first_real, size_t k) {
  return ToBytes(v.GetData().subspan(2 + first_real + k * kRealSize, kRealSize));
}

Texts StringsOf(const CCalcVar& v) {
  Texts t;
  v.GetStrings(t);
  return t;
}

// The texts a fresh variable of the same class makes from `v`'s data.
template <class T>
Texts ReadBack(const T& v) {
  T back(MainModel());
  EXPECT_EQ(back.SetData(v.GetData()), S_OK);
  return StringsOf(back);
}

TEST(SettingsVars, EmptyWindowTakesTheDefaultsAndEmptyValuesWhereThereAreNone) {
  CWindowRangeVar w(MainModel());
  ASSERT_EQ(w.SetStrings(Texts(25)), S_OK);
  // The 208 bytes are one leading byte and 23 reals of nine bytes.
  ASSERT_EQ(w.GetDataLength(), 2u + 208);
  EXPECT_EQ(ToBytes(w.GetData().first(3)), (Bytes{208, 0, 0}));
  EXPECT_EQ(RealAtSlot(w, 1, 0), (Bytes{0x80, 0x81, 0x10, 0, 0, 0, 0, 0, 0}));  // -10
  for (size_t k : {14, 15, 17, 18, 19, 22}) EXPECT_EQ(RealAtSlot(w, 1, k), kEmpty) << k;
  // Read back entry by entry: the defaults, and nothing where entries carry no slot.
  const Texts expected = {"-10", "10", "1", "-10", "10", "1", "1", "0", "6.283185307", "0.13089969389957",
                          "0", "6.283185307", "0.13089969389957", "", "", "1", "1", "10", "1", "",
                          "", "", "", "", ""};
  EXPECT_EQ(ReadBack(w), expected);
  // The host's texts are what the variable keeps.
  EXPECT_EQ(StringsOf(w), Texts(25));
}

TEST(SettingsVars, AnEmptyEntryWithoutDefaultStoresTheEmptyValueAndTheRestStillFill) {
  Texts texts(25);
  // Every entry gets a different number, so a value that lands in the wrong slot cannot pass
  // unnoticed.
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = std::to_string(i + 100);
  texts[13] = texts[14] = "";  // entries that carry no slot
  // Entry 19 does have a slot, number 14, but no default to fill it.
  texts[19] = "";
  CWindowRangeVar w(MainModel());
  ASSERT_EQ(w.SetStrings(texts), S_OK);
  EXPECT_EQ(RealAtSlot(w, 1, 14), kEmpty);
  // Slots 15-22 from entries 21, 18, 20, 22, 23, 16, 6, 24.
  const size_t entries[] = {21, 18, 20, 22, 23, 16, 6, 24};
  // Slot 15 is looked up at index 0, which is entry 21 with the text "121"; slot 21 takes entry 6,
  // "106".
  for (size_t k = 15; k <= 22; ++k) {
    Bytes expected(kRealSize);
    ASSERT_EQ(TextToReal(texts[entries[k - 15]], std::span<uint8_t, kRealSize>(expected.data(), kRealSize)), S_OK);
    EXPECT_EQ(RealAtSlot(w, 1, k), expected) << k;
  }
  EXPECT_EQ(ReadBack(w), texts);
}

TEST(SettingsVars, ZoomWindowNumbersItsLaterEntriesOneLower) {
  Texts texts(24);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = std::to_string(i + 1);
  texts[13] = "";
  CUserZoomWinVar z(MainModel());
  ASSERT_EQ(z.SetStrings(texts), S_OK);
  // 23 reals of nine bytes with nothing in front of them, hence the 0 passed to RealAtSlot below.
  ASSERT_EQ(z.GetDataLength(), 2u + 207);
  Bytes fifteen(kRealSize);
  ASSERT_EQ(TextToReal("15", std::span<uint8_t, kRealSize>(fifteen.data(), kRealSize)), S_OK);
  EXPECT_EQ(RealAtSlot(z, 0, 12), fifteen);  // slot 12 from entry 14
  CUserZoomWinVar back(MainModel());
  ASSERT_EQ(back.SetData(z.GetData()), S_OK);
  EXPECT_EQ(StringsOf(back), texts);
}

TEST(SettingsVars, TableSetupHasTwoRealsAndNoDefaults) {
  CTableSetupVar t(SecondModel());
  ASSERT_EQ(t.SetStrings(Texts{"-2.5", "0.25"}), S_OK);
  // Two count bytes and two reals of nine bytes.
  EXPECT_EQ(t.GetDataLength(), 20u);
  CTableSetupVar back(SecondModel());
  ASSERT_EQ(back.SetData(t.GetData()), S_OK);
  EXPECT_EQ(StringsOf(back), (Texts{"-2.5", "0.25"}));
}

TEST(SettingsVars, NamesHeadersAndInit) {
  CWindowRangeVar w(MainModel());
  EXPECT_EQ(w.GetNameText(), "WindowRange");
  EXPECT_EQ(w.GetTypeName(), "WindowRange");
  EXPECT_EQ(w.GetHeader()[4], 0x0F);
  EXPECT_EQ(CUserZoomWinVar(SecondModel()).GetHeader()[4], 0x10);
  EXPECT_EQ(CTableSetupVar(SecondModel()).GetNameText(), "TableSetup");

  EXPECT_EQ(w.SetHeader(Header(MainModel(), 0x10, {})), LINK_E_BAD_NAME);
  // The name bytes of a received header are accepted but do not rename the variable, since its
  // name is fixed by its class.
  EXPECT_EQ(w.SetHeader(Header(MainModel(), 0x0F, {'X'})), S_OK);
  EXPECT_EQ(w.GetNameText(), "WindowRange");

  EXPECT_EQ(w.Init(std::nullopt, 0x80), LINK_E_MEMORY_TYPE);
  const Texts texts(25);
  EXPECT_EQ(w.Init(texts, 0), S_OK);
  EXPECT_EQ(w.GetHeader()[14], 0);
  // A default span has a null data pointer and counts as no list at all; the span further down has
  // a valid pointer and length zero, which is an empty list and is accepted.
  EXPECT_EQ(w.SetStrings(std::span<const std::string>()), LINK_E_NO_HEADER);
  // No texts at all: every setting takes its default, and reading gives them.
  const std::string none;
  ASSERT_EQ(w.SetStrings(std::span<const std::string>(&none, 0)), S_OK);
  Texts read = StringsOf(w);
  ASSERT_EQ(read.size(), 25u);
  EXPECT_EQ(read[0], "-10");
}

TEST(SettingsVars, BadTextsAndBadDataLeaveTheVariableAsItWas) {
  CTableSetupVar t(MainModel());
  ASSERT_EQ(t.SetStrings(Texts{"1", "2"}), S_OK);
  const Bytes before = ToBytes(t.GetData());
  // The first text is out of range, so neither real may be stored, although the second is valid.
  EXPECT_EQ(t.SetStrings(Texts{"1e200", "2"}), LINK_E_RANGE);
  EXPECT_EQ(ToBytes(t.GetData()), before);
  EXPECT_EQ(StringsOf(t), (Texts{"1", "2"}));

  // Every cut of the data, its length field made to agree, is refused.
  CWindowRangeVar w(MainModel());
  ASSERT_EQ(w.SetStrings(Texts(25)), S_OK);
  const Bytes full = ToBytes(w.GetData());
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + n);
    // Below two bytes there is no whole length field to patch, and n - 2 would wrap around. At n =
    // 209 the field becomes 207, so only the contents can give the cut away.
    if (n >= 2) cut[0] = uint8_t(n - 2), cut[1] = uint8_t((n - 2) >> 8);
    // A new object for each cut makes the zero length below prove that nothing of the refused data
    // was kept.
    CWindowRangeVar v(MainModel());
    EXPECT_TRUE(FAILED(v.SetData(cut))) << n;
    EXPECT_EQ(v.GetDataLength(), 0u);
  }
  Bytes lying = full;
  // Flipping the lowest bit turns the length 208 into 209 while 208 bytes still follow.
  lying[0] ^= 1;
  EXPECT_EQ(w.SetData(lying), LINK_E_NO_DATA);
}

}  // namespace
}  // namespace qwlink
