/*
 * Checks fraction reals, lists of short texts and the header of the second model. Received bytes
 * go in through SetData and SetHeader and are read back as values, texts and names, while the
 * setters are compared with exact bytes. The main model appears once, to show that it reads the
 * same nine bytes differently.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/vars/categorical_list_var.h"
#include "link/common/link_errors.h"
#include "link/vars/number_vars.h"
#include "link/vars/var_factory.h"

namespace qwlink {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

struct FractionCase {
  Bytes real;
  double value;
  std::string text;
};

TEST(FractionVar, FractionRealsGiveValueAndText) {
  // In 0x14 reals the first twelve digits are six of numerator and six of denominator: 12 34 56 00
  // 10 00 is 123456/1000. In 0x15 reals a whole part comes first, ending at the third digit. Bit
  // 0x80 is the sign. A denominator of 0 gives the value 0.0 but keeps its text.
  const FractionCase cases[] = {
      {{0x15, 0x80, 0x00, 0x20, 0x00, 0x70, 0x00, 0x09, 0x00}, 2.0 + 7.0 / 9.0, "2 7/9"},
      {{0x95, 0x80, 0x00, 0x20, 0x00, 0x70, 0x00, 0x09, 0x00}, -(2.0 + 7.0 / 9.0), "-2 7/9"},
      {{0x14, 0x80, 0x00, 0x00, 0x07, 0x00, 0x00, 0x09, 0x00}, 7.0 / 9.0, "7/9"},
      {{0x14, 0x80, 0x12, 0x34, 0x56, 0x00, 0x10, 0x00, 0x00}, 123456.0 / 1000.0, "123456/1000"},
      {{0x14, 0x80, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00}, 0.0, "7/0"},
      // A plain real, as SetReal writes one.
      {{0x00, 0x7F, 0x50, 0, 0, 0, 0, 0, 0}, 0.5, "0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CFractionVar f(SecondModel());
    ASSERT_EQ(f.SetData(c.real), S_OK);
    // Starts at a value that no case expects, so that a GetReal which writes nothing is noticed
    // even where the answer is 0.0.
    double v = 99;
    EXPECT_EQ(f.GetReal(v), 8u);
    EXPECT_DOUBLE_EQ(v, c.value);
    std::string text;
    EXPECT_GT(f.GetText(text), 0u);
    EXPECT_EQ(text, c.text);
  }
  CFractionVar f(SecondModel());
  EXPECT_EQ(f.SetData(Bytes{0x0C, 0x80, 0x10, 0, 0, 0, 0, 0, 0}), LINK_E_NO_DATA);
  EXPECT_EQ(f.SetData(Bytes{0x14, 0x80, 0xA0, 0, 0, 0, 0, 0x09, 0}), LINK_E_NO_DATA);  // not a digit
  EXPECT_EQ(f.GetDataLength(), 0u);
}

TEST(FractionVar, RealVariablesOfTheK3ReadFractionsToo) {
  const Bytes mixed = {0x15, 0x80, 0x00, 0x20, 0x00, 0x70, 0x00, 0x09, 0x00};
  CRealVar k3(SecondModel());
  ASSERT_EQ(k3.SetData(mixed), S_OK);
  double v = 0;
  k3.GetReal(v);
  EXPECT_DOUBLE_EQ(v, 2.0 + 7.0 / 9.0);

  CRealListVar list(SecondModel());
  Bytes data = {1, 0};
  data.insert(data.end(), mixed.begin(), mixed.end());
  ASSERT_EQ(list.SetData(data), S_OK);
  std::vector<double> values;
  uint32_t count = 0;
  list.GetList(values, count);
  EXPECT_DOUBLE_EQ(values.at(0), 2.0 + 7.0 / 9.0);

  // The main model has no fractions: the same bytes are an ordinary real.
  CRealVar main(MainModel());
  // Here v still holds 2 7/9 from the K3 variable, so the 0.0 below must have been written by this
  // one.
  ASSERT_EQ(main.SetData(mixed), S_OK);
  main.GetReal(v);
  EXPECT_EQ(v, 0.0);
}

TEST(FractionVar, MadeByTheFactoryWithTheTypeByteAskedFor) {
  std::unique_ptr<CCalcVar> v;
  EXPECT_EQ(CreateVarForType(SecondModel(), 0x74, 0x12, v), E_FAIL);
  EXPECT_EQ(v, nullptr);
  ASSERT_EQ(CreateVarForType(SecondModel(), 0x74, 0x16, v), S_OK);
  EXPECT_EQ(v->GetTypeName(), "Fraction");
  EXPECT_EQ(v->GetHeader()[kEntryTypeOffset], 0x16);
  // The id joins both numbers given to the factory, 0x74 << 16 | 0x16. A header taken later
  // replaces the low part, as the 0x15 below shows.
  EXPECT_EQ(v->GetTypeId(), 0x740016u);
  EXPECT_NE(dynamic_cast<CFractionVar*>(v.get()), nullptr);

  auto& f = dynamic_cast<CFractionVar&>(*v);
  ASSERT_EQ(f.SetNameText("F"), S_OK);
  EXPECT_EQ(f.SetNameText("FF"), LINK_E_NAME_LENGTH);
  ASSERT_EQ(f.SetReal(0.25), S_OK);
  std::string text;
  f.GetText(text);
  EXPECT_EQ(text, "0.25");
  EXPECT_EQ(f.SetReal(1e100), LINK_E_RANGE);

  // The leading 11 is the 13 bytes of the header less the two of the count itself. Byte 4 is the
  // type.
  Bytes h = {11, 0, 9, 0, 0x15, 'Q', 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(f.SetHeader(h), S_OK);
  EXPECT_EQ(f.GetNameText(), "Q");
  EXPECT_EQ(f.GetTypeId(), 0x740015u);
  h[4] = 0x00;
  EXPECT_EQ(f.SetHeader(h), LINK_E_BAD_NAME);
}

TEST(CategoricalListVar, ItemsOfNineBytes) {
  CCategoricalListVar v(SecondModel());
  const std::vector<std::string> texts = {"A", "BC"};
  ASSERT_EQ(v.Init("L_2_", std::span<const std::string>(texts)), S_OK);
  // After the count, an item is 0x18, the length of the text and seven bytes filled up with zeros,
  // so "BC" is 18 02 42 43 and five zeros. A text of eight characters has no room.
  const Bytes expected = {0x02, 0x00, 0x18, 0x01, 0x41, 0, 0, 0, 0, 0, 0,
                          0x18, 0x02, 0x42, 0x43, 0, 0, 0, 0, 0};
  EXPECT_EQ(ToBytes(v.GetData()), expected);
  EXPECT_EQ(ToBytes(v.GetHeader().subspan(kEntryNameOffset, 2)), (Bytes{0x5D, 0x02}));

  CCategoricalListVar back(SecondModel());
  ASSERT_EQ(back.SetData(expected), S_OK);
  std::vector<std::string> out;
  EXPECT_EQ(back.GetTextArray(out), 2u);
  EXPECT_EQ(out, texts);

  const std::vector<std::string> too_long = {"ABCDEFGH"};
  EXPECT_EQ(v.SetTextArray(std::span<const std::string>(too_long)), LINK_E_NO_DATA);
  EXPECT_EQ(v.SetTextArray(std::nullopt), LINK_E_NO_HEADER);
  EXPECT_EQ(ToBytes(v.GetData()), expected);

  Bytes bad_length = expected;
  // A length of 8 reaches past the seven text bytes of its item, although the total size is still
  // right.
  bad_length[3] = 8;
  EXPECT_EQ(back.SetData(bad_length), LINK_E_NO_DATA);
  Bytes short_data = expected;
  short_data.pop_back();
  EXPECT_EQ(back.SetData(short_data), LINK_E_NO_DATA);

  Bytes h = {11, 0, 0, 0, 0x0D, 0x5D, 0x5B, 'A', 0, 0, 0, 0, 0};
  ASSERT_EQ(back.SetHeader(h), S_OK);
  EXPECT_EQ(back.GetNameText(), "_theta_A");
  // A list number is a single byte and ends the name, so the 'A' left behind it must not show.
  h[6] = 3;
  ASSERT_EQ(back.SetHeader(h), S_OK);
  EXPECT_EQ(back.GetNameText(), "L_3_");
}

TEST(K3Vars, MemoryTypeTouchesNoHeaderByte) {
  CRealVar v(SecondModel());
  ASSERT_EQ(v.Init("A", 1.0, 0x80), S_OK);
  // The copy is needed because GetHeader returns a view, which would show a changed byte on both
  // sides of the comparison.
  const Bytes before = ToBytes(v.GetHeader());
  v.SetMemoryType(0x80);
  EXPECT_EQ(ToBytes(v.GetHeader()), before);
  EXPECT_EQ(v.GetHeaderLength(), 13u);
}

}  // namespace
}  // namespace qwlink
