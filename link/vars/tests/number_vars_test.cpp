/*
 * Checks how real and complex numbers, lists and matrices are stored, limited and named on both
 * models. Values pass through the setters into bytes of nine per real, or received bytes pass
 * through SetData and are decoded by the getters. Many tests use one variable for several calls in
 * a row, because a refused call has to leave the earlier data or name in place. The name tests
 * share CheckNames, which compares the name field of the header as well as the text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "link/common/link_errors.h"
#include "link/vars/tests/header_bytes.h"
#include "link/vars/number_vars.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;

// The first byte of a real holds the sign in 0x80, the second the power of ten plus 0x80, and the
// other seven hold 14 decimal digits, two in each byte, with the point after the first digit.
struct RealCase {
  Bytes real;
  double value;
};

TEST(RealVar, ReceivedRealsReadAsTheirDecimalText) {
  // With 0x84 the power is 4, so 3.14159... reads as 31415.9...; with 0x7E it is -2, so the digits
  // 25 and a set sign bit give -0.025.
  const RealCase cases[] = {
      {{0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97}, 3.1415926535897},
      {{0x00, 0x84, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97}, 31415.926535897},
      {{0x00, 0x7F, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97}, 0.31415926535897},
      {{0x00, 0x8A, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97}, 3.1415926535897e10},
      {{0x00, 0x80, 0x10, 0, 0, 0, 0, 0, 0}, 1.0},
      {{0x00, 0x81, 0x10, 0, 0, 0, 0, 0, 0}, 10.0},
      {{0x80, 0x7E, 0x25, 0, 0, 0, 0, 0, 0}, -0.025},
      {{0x00, 0x76, 0x15, 0, 0, 0, 0, 0, 0}, 1.5e-10},
      // All 14 digits survive at exponent -3.
      {{0x00, 0x7D, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34}, 0.0012345678901234},
  };
  for (const ModelProfile* p : {&MainModel(), &SecondModel()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.value);
      CRealVar v(*p);
      ASSERT_EQ(v.SetData(c.real), S_OK);
      double got = 0;
      EXPECT_EQ(v.GetReal(got), 8u);
      // Compared exactly and not within a tolerance: the digits must give the same double as the
      // literal in the source, which scaling by repeated multiplication could miss in the last
      // bit.
      EXPECT_EQ(got, c.value);
      EXPECT_EQ(v.GetHeader()[2], 9);
    }
  }
}

TEST(RealVar, SetRealWritesTheCalculatorsDigits) {
  // Zero is written with the exponent byte 0x80 and no digits. The largest real has 0xE3, which is
  // 0x80 + 99, and fourteen nines.
  const RealCase cases[] = {
      {{0x00, 0x80, 0x10, 0, 0, 0, 0, 0, 0}, 1.0},
      {{0x80, 0x7F, 0x50, 0, 0, 0, 0, 0, 0}, -0.5},
      {{0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 0}, 0.0},
      {{0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x00}, 3.14159265359},
      {{0x00, 0xE3, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}, kRealMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CRealVar v(MainModel());
    ASSERT_EQ(v.SetReal(c.value), S_OK);
    EXPECT_EQ(ToBytes(v.GetData()), c.real);
    // Starts at 1 so that the case of 0.0 cannot pass without a write.
    double got = 1;
    v.GetReal(got);
    EXPECT_EQ(got, c.value);
  }
}

TEST(RealVar, RangeRulesOfEachModel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    HRESULT main, second;
  };
  // The models differ only below 1e-99 in size, where the main model refuses and the second
  // accepts. From 1e100 on, and for values that are not finite, both refuse.
  const Case cases[] = {
      {0.0, S_OK, S_OK},
      {1e-99, S_OK, S_OK},
      {1e-100, LINK_E_RANGE, S_OK},  // the QW-K3 stores it as 0
      {-1e-100, LINK_E_RANGE, S_OK},
      {9.999999999e99, S_OK, S_OK},  // a real the calculator holds
      {kRealMax, S_OK, S_OK},
      {1e100, LINK_E_RANGE, LINK_E_RANGE},
      {-1e100, LINK_E_RANGE, LINK_E_RANGE},
      {nan, LINK_E_RANGE, LINK_E_RANGE},
      {inf, LINK_E_RANGE, LINK_E_RANGE},
      {-inf, LINK_E_RANGE, LINK_E_RANGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    CRealVar main(MainModel()), second(SecondModel());
    EXPECT_EQ(main.SetReal(c.x), c.main);
    EXPECT_EQ(second.SetReal(c.x), c.second);
    CComplexVar complex(MainModel());
    EXPECT_EQ(complex.SetComplex(1, c.x), c.main);
    CRealListVar list(MainModel());
    // The value under test comes second, so a check that looks at the first item alone would not
    // pass.
    const double values[] = {1, c.x};
    EXPECT_EQ(list.SetList(values), c.main);
    CRealMatrixVar matrix(MainModel());
    EXPECT_EQ(matrix.SetMatrix(values, 1, 2), c.main);
  }
  CRealVar k3(SecondModel());
  ASSERT_EQ(k3.SetReal(1e-100), S_OK);
  EXPECT_EQ(ToBytes(k3.GetData()), (Bytes{0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ComplexListVar, KeepsTinyPartsAsZeroButRefusesTheRest) {
  // Unlike the single complex number, list and matrix of the main model, this list takes 1e-100
  // and stores it as 0.
  CComplexListVar v(MainModel());
  const double tiny[] = {1e-100, 2};
  ASSERT_EQ(v.SetList(tiny), S_OK);
  EXPECT_EQ(v.GetData()[2 + 2], 0x00);  // first mantissa byte of the first part
  const double huge[] = {1e100, 2};
  // The list now holds a value, yet only the parts too small to store are forgiven: too large a
  // part and a NaN refuse the whole list.
  EXPECT_EQ(v.SetList(huge), LINK_E_RANGE);
  const double nan[] = {std::numeric_limits<double>::quiet_NaN(), 2};
  EXPECT_EQ(v.SetList(nan), LINK_E_RANGE);
}

TEST(NumberVars, AFailedSetterKeepsTheOldValue) {
  CRealListVar list(MainModel());
  const double good[] = {1, 2, 3};
  ASSERT_EQ(list.SetList(good), S_OK);
  const Bytes before = ToBytes(list.GetData());
  // The fault is in the last item, after two good ones, so a setter that wrote as it converted
  // would leave 4 and 5 behind.
  const double bad[] = {4, 5, 1e200};
  EXPECT_EQ(list.SetList(bad), LINK_E_RANGE);
  EXPECT_EQ(ToBytes(list.GetData()), before);
  std::vector<double> out;
  uint32_t count = 0;
  EXPECT_EQ(list.GetList(out, count), 3u);
  EXPECT_EQ(out, (std::vector<double>{1, 2, 3}));

  CRealVar real(MainModel());
  ASSERT_EQ(real.SetReal(2), S_OK);
  EXPECT_EQ(real.SetReal(std::nan("")), LINK_E_RANGE);
  double d = 0;
  real.GetReal(d);
  EXPECT_EQ(d, 2);
}

TEST(ListVar, CountBytesAndLimits) {
  // The complex list takes its pairs as a flat row of doubles, so 600 values are 300 items.
  std::vector<double> v300(300, 1.5), pairs300(600, 2.5);
  CRealListVar real(MainModel());
  ASSERT_EQ(real.SetList(v300), S_OK);
  // The count has its low byte first: 300 is 0x012C, stored as 2C 01.
  EXPECT_EQ(real.GetData()[0], 0x2C);
  EXPECT_EQ(real.GetData()[1], 0x01);
  EXPECT_EQ(real.GetDataLength(), 2u + 300 * 9);
  // Both start at 7 to prove that both are written, the columns of a list as 0.
  uint32_t rows = 7, columns = 7;
  real.GetDimensions(&rows, &columns);
  EXPECT_EQ(rows, 300u);
  EXPECT_EQ(columns, 0u);
  // Either pointer may be null for a caller that does not want that number.
  real.GetDimensions(nullptr, nullptr);

  CComplexListVar complex(MainModel());
  ASSERT_EQ(complex.SetList(pairs300), S_OK);
  EXPECT_EQ(complex.GetData()[0], 0x2C);
  EXPECT_EQ(complex.GetData()[1], 0x01);
  EXPECT_EQ(complex.GetDataLength(), 2u + 600 * 9);
  EXPECT_EQ(complex.GetData()[2] & 0x0C, 0x0C);  // parts carry the complex flag
  std::vector<double> out;
  uint32_t count = 0;
  // The result and count are in pairs, while the vector holds two doubles for each pair.
  EXPECT_EQ(complex.GetList(out, count), 300u);
  EXPECT_EQ(out.size(), 600u);

  // 999 items are the limit. For the complex list 2000 values are 1000 pairs, one too many.
  EXPECT_EQ(real.SetList(std::vector<double>(999, 1)), S_OK);
  EXPECT_EQ(real.SetList(std::vector<double>(1000, 1)), LINK_E_DIMENSION);
  EXPECT_EQ(complex.SetList(std::vector<double>(2000, 1)), LINK_E_DIMENSION);
  EXPECT_EQ(complex.SetList(std::vector<double>(3, 1)), LINK_E_NO_DATA);  // half a pair
}

TEST(MatrixVar, DimensionLimitsAndLayout) {
  struct Case {
    uint32_t rows, columns;
    HRESULT hr;
  };
  // Two limits apply. A side may be at most 99, so 100 by 1 is refused in spite of its few cells.
  // The cells are limited too: 30 by 90 is 2700 and fits, 31 by 88 is 2728 and does not. A matrix
  // of 0 by 0 is accepted.
  const Case cases[] = {
      {31, 88, LINK_E_DIMENSION}, {30, 90, S_OK}, {100, 1, LINK_E_DIMENSION},
      {1, 100, LINK_E_DIMENSION}, {99, 27, S_OK}, {0, 0, S_OK},
  };
  for (const auto& c : cases) {
    // Puts both sides into one number for the message: 30 by 90 shows as 30090.
    SCOPED_TRACE(c.rows * 1000 + c.columns);
    CRealMatrixVar m(MainModel());
    std::vector<double> values(size_t(c.rows) * c.columns, 1.0);
    EXPECT_EQ(m.SetMatrix(values, c.rows, c.columns), c.hr);
  }
  CRealMatrixVar m(MainModel());
  const double values[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(m.SetMatrix(std::span(values, 5), 2, 3), LINK_E_NO_DATA);  // fewer values than declared
  ASSERT_EQ(m.SetMatrix(values, 2, 3), S_OK);
  EXPECT_EQ(m.GetData()[0], 3);  // columns first
  EXPECT_EQ(m.GetData()[1], 2);
  EXPECT_EQ(m.GetDataLength(), 2u + 6 * 9);

  CRealMatrixVar back(MainModel());
  ASSERT_EQ(back.SetData(m.GetData()), S_OK);
  std::vector<double> out;
  uint32_t rows = 0, columns = 0;
  EXPECT_EQ(back.GetMatrix(out, rows, columns), 6u);
  // The values come back in the order they were given, with rows and columns in the order of
  // SetMatrix, although the data stores the columns first.
  EXPECT_EQ(out, std::vector<double>(values, values + 6));
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(columns, 3u);
}

TEST(NumberVars, DataIsCheckedAgainstWhatItDeclares) {
  CRealListVar list(MainModel());
  ASSERT_EQ(list.SetList(std::vector<double>{1, 2}), S_OK);
  const Bytes kept = ToBytes(list.GetData());
  Bytes three_declared_two_given = kept;
  three_declared_two_given[0] = 3;
  EXPECT_EQ(list.SetData(three_declared_two_given), LINK_E_NO_DATA);
  EXPECT_EQ(list.SetData(Bytes{0x01}), LINK_E_NO_DATA);
  // Declares 65535 items but brings the nine bytes of one, so the count must be checked against
  // the size before it is used to read.
  Bytes huge_count = {0xFF, 0xFF, 0, 0x80, 0x10, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(list.SetData(huge_count), LINK_E_NO_DATA);
  EXPECT_EQ(ToBytes(list.GetData()), kept);

  CComplexListVar clist(MainModel());
  EXPECT_EQ(clist.SetData(kept), LINK_E_NO_DATA);  // two reals are one pair, not two

  CRealMatrixVar m(MainModel());
  Bytes dims = {3, 3};
  // Three by three declares nine cells, and the bytes given are enough for eight.
  dims.resize(2 + 8 * 9, 0);
  EXPECT_EQ(m.SetData(dims), LINK_E_NO_DATA);
  EXPECT_EQ(m.SetData(Bytes{5}), LINK_E_NO_DATA);

  CRealVar r(MainModel());
  // A real is exactly nine bytes, so one too few and one too many are both refused. Empty data has
  // a code of its own, E_INVALIDARG.
  EXPECT_EQ(r.SetData(Bytes(8, 0)), LINK_E_NO_DATA);
  EXPECT_EQ(r.SetData(Bytes(10, 0)), LINK_E_NO_DATA);
  EXPECT_EQ(r.SetData({}), E_INVALIDARG);
  CComplexVar c(MainModel());
  // A complex number needs 18 bytes, two reals.
  EXPECT_EQ(c.SetData(Bytes(17, 0)), LINK_E_NO_DATA);
  EXPECT_EQ(r.GetDataLength(), 0u);
  EXPECT_EQ(c.GetDataLength(), 0u);
}

TEST(NumberVars, ReceivedListsComplexNumbersAndMatricesDecode) {
  CComplexVar c(MainModel());
  // Both parts carry 0x0C in their first byte. The second has 0x8C, the same flag with the sign
  // bit, and reads as -2.
  Bytes pair = {0x0C, 0x80, 0x15, 0, 0, 0, 0, 0, 0, 0x8C, 0x80, 0x20, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(c.SetData(pair), S_OK);
  double out[2] = {};
  EXPECT_EQ(c.GetComplex(out), 2u);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], -2.0);

  CRealListVar l(MainModel());
  // The first item has the exponent byte 0x81 and the digits 25, which is 2.5 times 10. The second
  // has the sign bit, 0x7F and the digit 5, which is -0.5.
  Bytes list = {2, 0, 0x00, 0x81, 0x25, 0, 0, 0, 0, 0, 0, 0x80, 0x7F, 0x50, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(l.SetData(list), S_OK);
  std::vector<double> values;
  uint32_t count = 0;
  EXPECT_EQ(l.GetList(values, count), 2u);
  EXPECT_EQ(values, (std::vector<double>{25, -0.5}));
}

struct NameCase {
  std::optional<std::string_view> name;
  HRESULT hr;
  Bytes field;  // expected name field on success
};

// Runs the cases in order on the same variable, so a refused name must leave the field that the
// case before it set. Expected fields are written without their ending zeros and filled up here.
// An accepted name must also read back exactly as it was given, so a case with success needs a
// name.
void CheckNames(CCalcVar& v, std::initializer_list<NameCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.value_or("(none)")));
    const Bytes before = NameBytesOf(v);
    EXPECT_EQ(v.SetNameText(c.name), c.hr);
    if (SUCCEEDED(c.hr)) {
      Bytes field = c.field;
      field.resize(kEntryNameSize, 0);
      EXPECT_EQ(NameBytesOf(v), field);
      EXPECT_EQ(v.GetNameText(), *c.name);
    } else {
      EXPECT_EQ(NameBytesOf(v), before);
    }
  }
}

TEST(NumberNames, OneLetterOrTheta) {
  for (const ModelProfile* p : {&MainModel(), &SecondModel()}) {
    CRealVar r(*p);
    // Theta has the byte after Z, 0x5B. The kind of fault decides the code: a digit in front, too
    // many letters and no name at all each have their own, while an empty name and a small letter
    // share LINK_E_BAD_NAME.
    CheckNames(r, {{"A", S_OK, {0x41}},
                   {"_theta_", S_OK, {0x5B}},
                   {"Z", S_OK, {0x5A}},
                   {"a", LINK_E_BAD_NAME, {}},
                   {"1", LINK_E_NAME_START, {}},
                   {"AB", LINK_E_NAME_LENGTH, {}},
                   {"", LINK_E_BAD_NAME, {}},
                   {std::nullopt, LINK_E_NO_NAME, {}}});
    CComplexVar c(*p);
    CheckNames(c, {{"_theta_", S_OK, {0x5B}}, {"Q", S_OK, {0x51}}, {"[A]", LINK_E_BAD_NAME, {}}});
  }
}

TEST(NumberNames, ListNamesPerModel) {
  CRealListVar main(MainModel());
  // After 0x5D comes either a list number or up to five letters. This model counts lists from 0,
  // so L_3_ is stored as 2; the second model below stores it as 3. _theta_ counts as one
  // character, 0x5B.
  CheckNames(main, {{"L_3_", S_OK, {0x5D, 0x02}},
                    {"L_1_", S_OK, {0x5D, 0x00}},
                    {"L_6_", S_OK, {0x5D, 0x05}},
                    {"ABCDE", S_OK, {0x5D, 0x41, 0x42, 0x43, 0x44, 0x45}},
                    {"_theta_AB", S_OK, {0x5D, 0x5B, 0x41, 0x42}},
                    {"ABCDEF", LINK_E_NAME_LENGTH, {}},
                    {"Str1", LINK_E_BAD_NAME, {}},
                    {"9AB", LINK_E_NAME_START, {}},
                    {std::nullopt, LINK_E_NO_NAME, {}}});
  CComplexListVar cmain(MainModel());
  CheckNames(cmain, {{"L_2_", S_OK, {0x5D, 0x01}}, {"C", S_OK, {0x5D, 0x43}}});
  CRealListVar k3(SecondModel());
  CheckNames(k3, {{"L_1_", S_OK, {0x5D, 0x01}},
                  {"L_3_", S_OK, {0x5D, 0x03}},
                  {"L_6_", S_OK, {0x5D, 0x06}},
                  {"ABCDE", S_OK, {0x5D, 0x41, 0x42, 0x43, 0x44, 0x45}}});
}

TEST(NumberNames, ListHeadersPerModel) {
  struct Case {
    const ModelProfile* model;
    Bytes name;
    HRESULT hr;
    std::string text;
  };
  // Received names are read with the numbering of the model, so byte 1 is L_1_ on the second. On
  // the main model 0x40 is neither a list number nor a letter and is refused, and seven letters
  // are cut to five.
  const Case cases[] = {
      {&MainModel(), {0x5D, 0x00}, S_OK, "L_1_"},
      {&MainModel(), {0x5D, 0x05}, S_OK, "L_6_"},
      {&MainModel(), {0x5D, 0x40}, LINK_E_BAD_NAME, ""},
      {&MainModel(), {0x5D, 0x5B, 0x41}, S_OK, "_theta_A"},
      {&MainModel(), {0x5D, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}, S_OK, "ABCDE"},
      {&SecondModel(), {0x5D, 0x01}, S_OK, "L_1_"},
      {&SecondModel(), {0x5D, 0x06}, S_OK, "L_6_"},
      {&SecondModel(), {0x5D, 0x4C, 0x49, 0x53, 0x54}, S_OK, "LIST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CRealListVar v(*c.model);
    EXPECT_EQ(v.SetHeader(Header(*c.model, 0x01, c.name)), c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(v.GetNameText(), c.text);
    }
  }
  CRealListVar v(MainModel());
  EXPECT_EQ(v.SetHeader(Header(MainModel(), 0x0D, {0x5D, 0})), LINK_E_BAD_NAME);  // not this type
  CComplexListVar c(MainModel());
  EXPECT_EQ(c.SetHeader(Header(MainModel(), 0x0D, {0x5D, 0x03})), S_OK);
  EXPECT_EQ(c.GetNameText(), "L_4_");
}

TEST(NumberNames, MatrixNames) {
  CRealMatrixVar m(MainModel());
  // A new matrix variable already has the first byte of its name, before any name is set.
  EXPECT_EQ(m.GetHeader()[kEntryNameOffset], 0x5C);
  // The byte after 0x5C is the place of the letter, from 0 for A to 9 for J. The brackets may be
  // left out, but only both together.
  CheckNames(m, {{"A", S_OK, {0x5C, 0}},
                 {"[J]", S_OK, {0x5C, 9}},
                 {"[C]", S_OK, {0x5C, 2}},
                 {"K", LINK_E_BAD_NAME, {}},
                 {"[A", LINK_E_BAD_NAME, {}},
                 {"a", LINK_E_BAD_NAME, {}},
                 {std::nullopt, LINK_E_NO_NAME, {}}});
  EXPECT_EQ(m.SetHeader(Header(MainModel(), 0x02, {0x5C, 4})), S_OK);
  EXPECT_EQ(m.GetNameText(), "[E]");
  EXPECT_EQ(m.SetHeader(Header(MainModel(), 0x02, {0x5D, 4})), LINK_E_BAD_NAME);
  // 10 would be the letter K, which is past the last matrix. The name from the accepted header has
  // to remain.
  EXPECT_EQ(m.SetHeader(Header(MainModel(), 0x02, {0x5C, 10})), LINK_E_BAD_NAME);
  EXPECT_EQ(m.GetNameText(), "[E]");
}

TEST(NumberVars, HeadersTakeNameAndMemoryType) {
  CRealVar r(MainModel());
  Bytes h = Header(MainModel(), 0x00, {0x5B});
  // The flag byte of a received header becomes the memory type of the variable.
  h[kEntryFlagOffset] = 0x80;
  ASSERT_EQ(r.SetHeader(h), S_OK);
  EXPECT_EQ(r.GetNameText(), "_theta_");
  EXPECT_EQ(r.GetMemoryType(), 0x80);
  EXPECT_EQ(r.SetHeader(Header(MainModel(), 0x0C, {0x41})), LINK_E_BAD_NAME);
  // The result is S_OK although the header has the length of the other model, so the result alone
  // does not tell a caller that the name was taken.
  EXPECT_EQ(r.SetHeader(Header(SecondModel(), 0x00, {0x41})), S_OK);  // 13 bytes: not taken
  EXPECT_EQ(r.GetNameText(), "_theta_");
}

TEST(NumberVars, InitSetsMemoryNameAndValue) {
  CRealVar r(MainModel());
  ASSERT_EQ(r.Init("X", 4.25, 0x80), S_OK);
  EXPECT_EQ(r.GetMemoryType(), 0x80);
  EXPECT_EQ(r.GetHeader()[kEntryFlagOffset], 0x80);
  EXPECT_EQ(r.GetNameText(), "X");
  EXPECT_EQ(r.Init("x", 1, 0), LINK_E_BAD_NAME);

  CComplexVar c(MainModel());
  // A missing value or name leaves that part alone: here no data is made, and the next Init
  // without a name keeps "Z".
  ASSERT_EQ(c.Init("Z", std::nullopt, 0), S_OK);
  EXPECT_EQ(c.GetDataLength(), 0u);
  const double pair[] = {1, 2};
  ASSERT_EQ(c.Init(std::nullopt, pair, 0), S_OK);
  EXPECT_EQ(c.GetNameText(), "Z");
  EXPECT_EQ(c.GetDataLength(), 18u);

  CComplexListVar cl(MainModel());
  ASSERT_EQ(cl.Init("L_1_", std::span<const double>(), 0), S_OK);
  EXPECT_EQ(cl.GetDataLength(), 0u);  // no pair: no list
  CRealListVar l(MainModel());
  ASSERT_EQ(l.Init("L_1_", std::span<const double>(), 0), S_OK);
  EXPECT_EQ(ToBytes(l.GetData()), (Bytes{0, 0}));  // an empty list

  CRealMatrixVar m(MainModel());
  // Two values are given, but sides of 0 make no data. With 1 by 2 the size is 2 + 2 * 9 = 20.
  ASSERT_EQ(m.Init("[B]", pair, 0, 0, 0x80), S_OK);
  EXPECT_EQ(m.GetDataLength(), 0u);
  ASSERT_EQ(m.Init("[B]", pair, 1, 2, 0x80), S_OK);
  EXPECT_EQ(m.GetDataLength(), 20u);

  CRealVar k3(SecondModel());
  // The memory type is accepted on the second model too, but its header stays at 13 bytes.
  ASSERT_EQ(k3.Init("A", 1, 0x80), S_OK);
  EXPECT_EQ(k3.GetHeaderLength(), 13u);
}

}  // namespace
}  // namespace qwlink
