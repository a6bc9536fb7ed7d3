/*
 * Checks the value types that carry data through the interfaces: strings that tell null from
 * empty, arrays with a chosen lower bound, and variants that hold either, or an interface pointer.
 * Bad indexes and element types are expected back as error codes, and refused conversions or array
 * shapes as empty results. Every test builds its own values, so none depends on another having
 * run.
 */
#include <gtest/gtest.h>

#include "platform/variant.h"

namespace {

using platform::SafeArray;
using platform::Variant;

TEST(Bstr, NullDiffersFromEmptyButBothHaveNoText) {
  Bstr null;
  Bstr empty("");
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_NE(null, empty);
  EXPECT_EQ(null.Str(), empty.Str());
  EXPECT_EQ(null.Length(), 0u);
  EXPECT_EQ(null.CStrOrNull(), nullptr);
  EXPECT_STREQ(empty.CStrOrNull(), "");
  EXPECT_TRUE(Bstr(static_cast<const char*>(nullptr)).IsNull());
}

TEST(Bstr, EveryByteSurvivesTheWideRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const Bstr b(all);
  EXPECT_EQ(b.Length(), 256u);  // an embedded zero does not cut the text
  const std::u16string wide = b.ToWide();
  // Each byte becomes the code unit of the same number, so 0xE9 widens to U+00E9.
  EXPECT_EQ(wide[0xE9], u'\u00E9');
  auto back = Bstr::FromWide(wide);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, b);
  EXPECT_FALSE(Bstr::FromWide(u"caf\u00E9 \u03B8"));  // theta has no 8-bit form
}

TEST(SafeArray, KeepsItsLowerBoundAndChecksIndexes) {
  const double values[] = {1.5, -2.0, 3.25};
  // Three values from lower bound 1 give the upper bound 1 + 3 - 1 = 3, so 0 and 4 are the nearest
  // indexes outside.
  SafeArray a = SafeArray::FromDoubles(values, /*lower=*/1);
  int32_t lo = 0, hi = 0;
  ASSERT_EQ(a.GetLBound(1, &lo), S_OK);
  ASSERT_EQ(a.GetUBound(1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  EXPECT_EQ(a.GetLBound(2, &lo), DISP_E_BADINDEX);
  double d = 0;
  EXPECT_EQ(a.Get(1, &d), S_OK);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(a.Get(3, &d), S_OK);
  EXPECT_EQ(d, 3.25);
  EXPECT_EQ(a.Get(0, &d), DISP_E_BADINDEX);
  EXPECT_EQ(a.Get(4, &d), DISP_E_BADINDEX);
  Bstr s;
  EXPECT_EQ(a.Get(1, &s), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(a.Put(2, 9.0), S_OK);
  // Doubles() counts from 0 whatever the lower bound: index 2 less the bound 1 is slot 1.
  EXPECT_EQ(a.Doubles()[1], 9.0);
}

TEST(SafeArray, EmptyAndNegativeBoundsAndMoreDimensions) {
  SafeArray empty = SafeArray::Create1D(VT_UI1, 0, 0);
  int32_t hi = 0;
  EXPECT_EQ(empty.GetUBound(1, &hi), S_OK);
  // With no elements the upper bound falls one below the lower: 0 + 0 - 1 = -1.
  EXPECT_EQ(hi, -1);
  EXPECT_EQ(empty.Count(), 0u);

  // The count comes before the lower bound: two elements at -5 and -4, which puts -3 just past the
  // end.
  SafeArray neg = SafeArray::Create1D(VT_BSTR, 2, -5);
  EXPECT_EQ(neg.Put(-5, Bstr("a")), S_OK);
  EXPECT_EQ(neg.Put(-4, Bstr()), S_OK);
  EXPECT_EQ(neg.Put(-3, Bstr("c")), DISP_E_BADINDEX);
  // Starts non-null, so the null seen afterwards must have come from Get.
  Bstr s("x");
  EXPECT_EQ(neg.Get(-4, &s), S_OK);
  EXPECT_TRUE(s.IsNull());

  // Each pair is a count and a lower bound, giving 2 * 3 = 6 elements.
  auto two = SafeArray::Create(VT_R8, {{2, 0}, {3, 1}});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->Dims(), 2u);
  EXPECT_EQ(two->Count(), 6u);
  double d;
  EXPECT_EQ(two->Get(0, &d), DISP_E_BADINDEX);  // index access is one-dimensional only
  EXPECT_FALSE(SafeArray::Create(VT_I4, {{1, 0}}));
  EXPECT_FALSE(SafeArray::Create(VT_R8, {}));
  EXPECT_FALSE(SafeArray::Create(VT_R8, {{2, INT32_MAX}}));  // the upper bound would overflow
}

TEST(Variant, TypeTagsAndRoundTrips) {
  const uint8_t bytes[] = {0x00, 0x80, 0xFF};
  const Bstr texts[] = {Bstr("Xmin=-10"), Bstr()};
  const double nums[] = {1.0, 2.0};
  // An array's tag is 0x2000 plus its element type: 5 for doubles, 8 for strings, 0x11 for bytes.
  struct Case {
    Variant v;
    VARTYPE type;
  } cases[] = {
      {Variant(), VT_EMPTY},
      {Variant::Null(), VT_NULL},
      {Variant::I4(-7), VT_I4},
      {Variant::R8(2.5), VT_R8},
      {Variant::String("A\xE9"), VT_BSTR},
      {Variant::Bool(true), VT_BOOL},
      {Variant::Ui1(200), VT_UI1},
      {Variant(SafeArray::FromDoubles(nums)), 0x2005},
      {Variant(SafeArray::FromStrings(texts)), 0x2008},
      {Variant(SafeArray::FromBytes(bytes)), 0x2011},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.Type(), c.type);
    Variant copy = c.v;
    EXPECT_EQ(copy, c.v) << c.type;
  }
  // The subscripts below are row positions in cases, so a row inserted earlier shifts them. An
  // accessor for another type gives null and does not convert: the I4 row has no R8.
  EXPECT_EQ(*cases[2].v.AsI4(), -7);
  EXPECT_EQ(cases[2].v.AsR8(), nullptr);
  EXPECT_EQ(cases[4].v.AsBstr()->Str(), "A\xE9");
  ASSERT_TRUE(cases[8].v.AsArray());
  EXPECT_TRUE(cases[8].v.AsArray()->Strings()[1].IsNull());
  EXPECT_EQ(cases[9].v.AsArray()->Bytes()[2], 0xFF);
}

TEST(Variant, CopiesAreDeepForArraysAndCountedForInterfaces) {
  const double nums[] = {1.0, 2.0};
  Variant a(SafeArray::FromDoubles(nums));
  Variant b = a;
  b.AsArray()->Put(0, 5.0);
  EXPECT_EQ(a.AsArray()->Doubles()[0], 1.0);

  struct Obj : platform::ComObject<Obj, IDispatch> {};
  auto obj = Obj::Create();
  {
    // The temporary pointer from As is released when this statement ends, leaving v with one
    // reference of its own.
    Variant v(obj.As<IDispatch>());
    Variant w = v;
    EXPECT_EQ(v.Type(), VT_DISPATCH);
    EXPECT_EQ(w.AsDispatch(), v.AsDispatch());
    EXPECT_EQ(obj->AddRef(), 4u);  // obj, v, w and this one
    obj->Release();
    w.Clear();
    EXPECT_TRUE(w.IsEmpty());
    EXPECT_EQ(w.AsDispatch(), nullptr);
  }
  // w gave up its reference in Clear and v at the end of the block, so obj's one and this AddRef
  // make 2.
  EXPECT_EQ(obj->AddRef(), 2u);
  obj->Release();
}

}  // namespace
