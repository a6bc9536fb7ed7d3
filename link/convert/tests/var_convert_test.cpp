// Host values to variables and back, and the access gate, over both models.
#include "link/convert/var_convert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "link/common/link_errors.h"
#include "link/convert/var_arrays.h"
#include "link/hostvar/link_var.h"
#include "link/vars/number_vars.h"
#include "link/vars/var_factory.h"
#include "platform/picture.h"

namespace qwlink {
namespace {

using platform::Bstr;
using platform::ComPtr;
using platform::SafeArray;
using platform::Variant;

// Model keys passed to both conversion directions. A key has to match the profile given with it,
// or the conversion answers LINK_E_BAD_MACHINE.
constexpr const char* kMain = "QWK5Plus";
constexpr const char* kSecond = "QWK3";

// Builds a host variable in one step. Which count matters depends on the type: lists and groups
// use rows, matrices rows and columns, application variables size. Counts left out stay 0.
ComPtr<IVar> Host(int32_t type, const char* name, Variant value, int32_t rows = 0, int32_t columns = 0,
                  int32_t size = 0) {
  ComPtr<IVar> v = LinkVar::New();
  v->Create(Bstr(""), type, Bstr(name), value, rows, columns, size);
  return v;
}

// These wrappers take vectors by value so that cases can write braced lists such as Doubles({1,
// 2}).
Variant Doubles(std::vector<double> d) { return MakeDoubleArray(d); }
Variant Texts(std::vector<std::string> t) { return MakeStringArray(t); }
Variant Bytes(std::vector<uint8_t> b) { return MakeByteArray(b); }

// Whether the model's class for a type byte is built (the conversion can
// only make classes that exist).
bool ClassBuilt(const ModelProfile& p, uint8_t type_byte) { return VarClassesFor(p).Row(type_byte).create != nullptr; }

// Two different refusals are told apart. A type that exists but needs a higher level gives
// E_ACCESSDENIED, as a graph database does at level 0 though not at 1; a type the model does not
// offer gives LINK_E_BAD_TYPE even at level 2.
TEST(AccessGate, LevelsOfTheTable) {
  struct Case {
    int32_t type;
    int32_t level;
    HRESULT expect;
  } cases[] = {
      {QW_RealNum, 0, S_OK},           {QW_ComplexNum, 0, E_ACCESSDENIED}, {QW_ComplexNum, 2, S_OK},
      {QW_Program, 0, S_OK},           {QW_Gdb, 1, S_OK},                  {QW_Gdb, 0, E_ACCESSDENIED},
      {QW_BackupImage, 1, E_ACCESSDENIED}, {QW_FlashCertificate, 2, S_OK}, {QW_IDList, 0, E_ACCESSDENIED},
      {QW_Fraction, 2, LINK_E_BAD_TYPE}, {QW_Null, 2, LINK_E_BAD_TYPE},    {QW_All, 2, LINK_E_BAD_TYPE},
      {57, 2, LINK_E_BAD_TYPE},        {99, 2, LINK_E_BAD_TYPE},
  };
  for (const Case& c : cases) {
    // The variables carry no value, so type and level alone decide the outcome.
    ComPtr<IVar> v = Host(c.type, "A", Variant());
    EXPECT_EQ(CheckTypeAccess(MainModel(), v.Get(), c.level), c.expect) << "type " << c.type << " level " << c.level;
  }
  // With no variable there is no type to look up, and the level decides: 0 is refused, 2 passes.
  EXPECT_EQ(CheckTypeAccess(MainModel(), nullptr, 0), E_ACCESSDENIED);
  EXPECT_EQ(CheckTypeAccess(MainModel(), nullptr, 2), S_OK);
}

TEST(AccessGate, TheSecondModelAddsItsOwnTypes) {
  // Only the first pair spells out its type; the braced ones after it take the same type.
  for (auto [type, level] : {std::pair{QW_Fraction, 0}, {QW_UnitFraction, 0}, {QW_CategoricalList, 0},
                            {QW_IDList, 1}, {QW_K3Last, 1}})
    EXPECT_EQ(RequiredAccessLevel(SecondModel(), type), level) << type;
  // -1 marks a type that is not in the model's table, as opposed to 0, which is open to everyone.
  EXPECT_EQ(RequiredAccessLevel(MainModel(), QW_CategoricalList), -1);
}

TEST(IVarToVar, RefusesAForeignModelAndTypesWithoutAConversion) {
  std::unique_ptr<CCalcVar> out;
  ComPtr<IVar> real = Host(QW_RealNum, "A", Variant(1.0));
  // The variable itself is a valid real on both models, so the mismatch of profile and key is the
  // sole cause of refusal.
  EXPECT_EQ(IVarToVar(MainModel(), real.Get(), kSecond, out), LINK_E_BAD_MACHINE);
  EXPECT_EQ(IVarToVar(SecondModel(), real.Get(), kMain, out), LINK_E_BAD_MACHINE);
  EXPECT_EQ(IVarToVar(MainModel(), Host(QW_Fraction, "A", Variant()).Get(), kMain, out), LINK_E_BAD_TYPE);
  EXPECT_EQ(IVarToVar(MainModel(), Host(1, "A", Variant()).Get(), kMain, out), LINK_E_BAD_TYPE);
  EXPECT_EQ(IVarToVar(MainModel(), Host(59, "A", Variant()).Get(), kMain, out), LINK_E_BAD_TYPE);
  // The second model moves no complex numbers, matrices or groups.
  EXPECT_EQ(IVarToVar(SecondModel(), Host(QW_ComplexNum, "C", Doubles({1, 2})).Get(), kSecond, out),
            LINK_E_BAD_TYPE);
  EXPECT_EQ(IVarToVar(SecondModel(), Host(QW_RealMatrix, "[A]", Doubles({1}), 1, 1).Get(), kSecond, out),
            LINK_E_BAD_TYPE);
  // `out` is shared by all calls above and is still empty after the last of them.
  EXPECT_FALSE(out);
}

// The counts come from the host and need not agree with the array. Too few elements give
// LINK_E_NO_DATA, while impossible counts, negative or odd for a complex list, give
// LINK_E_DIMENSION.
TEST(IVarToVar, CountsAndDimensionsFromTheHostAreChecked) {
  struct Case {
    const char* what;
    int32_t type;
    const char* name;
    Variant value;
    // Two matrix rows probe the product of these counts. -1 times -1 is 1, which the single double
    // would satisfy, so signs have to be checked on their own. 65536 times 65536 is 2^32, which
    // wraps to 0 in 32 bits and would seem satisfied by any array.
    int32_t rows, columns, size;
    HRESULT expect;
  } cases[] = {
      {"list rows 5, 4 doubles", QW_RealList, "L1", Doubles({1, 2, 3, 4}), 5, 0, 0, LINK_E_NO_DATA},
      {"list rows 5, 6 doubles", QW_RealList, "L1", Doubles({1, 2, 3, 4, 5, 6}), 5, 0, 0, S_OK},
      {"list negative rows", QW_RealList, "L1", Doubles({1}), -1, 0, 0, LINK_E_DIMENSION},
      {"complex with 3 doubles", QW_ComplexNum, "Z", Doubles({1, 2, 3}), 0, 0, 0, LINK_E_NO_DATA},
      {"complex list odd count", QW_ComplexList, "L1", Doubles({1, 2, 3}), 3, 0, 0, LINK_E_DIMENSION},
      {"complex list short", QW_ComplexList, "L1", Doubles({1, 2}), 4, 0, 0, LINK_E_NO_DATA},
      {"matrix short", QW_RealMatrix, "[A]", Doubles({1, 2, 3}), 2, 2, 0, LINK_E_NO_DATA},
      {"matrix negative", QW_RealMatrix, "[A]", Doubles({1}), -1, -1, 0, LINK_E_DIMENSION},
      {"matrix overflowing 32 bits", QW_RealMatrix, "[A]", Doubles({1}), 65536, 65536, 0, LINK_E_NO_DATA},
      {"real of another type: name only", QW_RealNum, "A", Variant(Bstr("1")), 0, 0, 0, S_OK},
  };
  for (const Case& c : cases) {
    // A new pointer for each case, so the check below shows whether this case alone produced a
    // variable: success gives one, a refusal leaves it empty.
    std::unique_ptr<CCalcVar> out;
    ComPtr<IVar> v = Host(c.type, c.name, c.value, c.rows, c.columns, c.size);
    EXPECT_EQ(IVarToVar(MainModel(), v.Get(), kMain, out), c.expect) << c.what;
    EXPECT_EQ(out != nullptr, c.expect == S_OK) << c.what;
  }
  std::unique_ptr<CCalcVar> list;
  ASSERT_EQ(IVarToVar(MainModel(), Host(QW_RealList, "L1", Doubles({1, 2, 3, 4, 5, 6}), 5).Get(), kMain, list), S_OK);
  std::vector<double> d;
  uint32_t count = 0;
  // Rows decides the length: of the six doubles given, the sixth is dropped.
  EXPECT_EQ(list->GetList(d, count), 5u);
}

// One locked, archived host program is converted for both models, so any difference in the result
// comes from the profile. The lock carries over to both, the memory type only where an archive
// exists.
TEST(IVarToVar, MemoryTypeAndLockFollowTheHost) {
  ComPtr<IVar> v = Host(QW_Program, "PRG", Variant(Bstr("Disp 1")));
  v->SetMemoryType(0x80);
  v->LockVar();
  std::unique_ptr<CCalcVar> out;
  ASSERT_EQ(IVarToVar(MainModel(), v.Get(), kMain, out), S_OK);
  EXPECT_EQ(out->GetMemoryType(), 0x80);
  EXPECT_TRUE(out->IsLocked());
  // The second model has no archive: nothing is read or written there.
  ASSERT_EQ(IVarToVar(SecondModel(), v.Get(), kSecond, out), S_OK);
  // `out` held the main model's archived program before this call, so 0 also shows that the
  // earlier variable was replaced.
  EXPECT_EQ(out->GetMemoryType(), 0);
  EXPECT_TRUE(out->IsLocked());
}

// Host -> calculator -> host gives the same value back, type by type.
struct RoundTrip {
  const char* what;
  const ModelProfile* profile;
  const char* key;
  int32_t type;
  const char* name;
  Variant value;
  // Expected again on the way back when the value is an array of doubles. For complex values rows
  // counts doubles, not pairs.
  int32_t rows, columns, size;
  uint8_t type_byte;  // the class it becomes
};

// Converts to a calculator variable and back into a new host variable, then compares the two host
// sides. The ASSERT macros return from this helper only, so the caller's loop goes on with its
// next case.
void ExpectRoundTrip(const RoundTrip& c) {
  SCOPED_TRACE(c.what);
  // Checked first so that a class missing from the model's table is reported as such and not as a
  // failed conversion.
  ASSERT_TRUE(ClassBuilt(*c.profile, c.type_byte)) << "type byte " << int(c.type_byte);
  ComPtr<IVar> in = Host(c.type, c.name, c.value, c.rows, c.columns, c.size);
  std::unique_ptr<CCalcVar> var;
  ASSERT_EQ(IVarToVar(*c.profile, in.Get(), c.key, var), S_OK);
  ComPtr<IVar> back = LinkVar::New();
  ASSERT_EQ(VarToIVar(*c.profile, *var, back.Get(), c.key), S_OK);
  int32_t type = 0, rows = 0, columns = 0;
  Bstr device, name;
  Variant value;
  back->GetType(&type);
  back->GetDevice(&device);
  back->GetName(&name);
  back->GetValue(&value);
  back->GetDim(&rows, &columns);
  EXPECT_EQ(type, c.type);
  // The key handed to VarToIVar ends up as the device of the returned variable.
  EXPECT_EQ(device.Str(), c.key);
  EXPECT_EQ(name.Str(), c.name);
  EXPECT_EQ(value.Type(), c.value.Type());
  if (c.value.Type() == (VT_ARRAY | VT_R8)) {
    auto want = ReadDoubleArray(c.value);
    auto got = ReadDoubleArray(value);
    ASSERT_EQ(got.size(), want.size());
    // The tolerance is relative, so it scales with the value: about 3e-3 for -3e10, and about
    // 1.2e-63 for the real near 1e-50, which a fixed tolerance would accept even if it came back
    // as 0. An expected 0 must match exactly.
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], std::fabs(want[i]) * 1e-13) << i;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(columns, c.columns);
  } else if (c.value.Type() == VT_R8) {
    EXPECT_NEAR(*value.AsR8(), *c.value.AsR8(), std::fabs(*c.value.AsR8()) * 1e-13);
  } else {
    // Strings, byte arrays and string arrays involve no rounding and must be equal. Their rows and
    // columns are not compared.
    EXPECT_EQ(value, c.value);
  }
}

// Each case names the type byte it should become, so a missing class shows up by number. The rows
// cover the shapes a value can take: single number, doubles with one or two dimensions, text,
// bytes and text arrays.
TEST(Conversion, ValuesComeBackEqualOnTheMainModel) {
  const ModelProfile* m = &MainModel();
  const RoundTrip cases[] = {
      {"real", m, kMain, QW_RealNum, "A", Variant(3.1415926535898), 0, 0, 0, 0x00},
      {"negative tiny real", m, kMain, QW_RealNum, "B", Variant(-1.2345678901234e-50), 0, 0, 0, 0x00},
      {"complex", m, kMain, QW_ComplexNum, "C", Doubles({1.5, -2.25}), 2, 0, 0, 0x0C},
      {"real list", m, kMain, QW_RealList, "L1", Doubles({1, 2.5, -3e10}), 3, 0, 0, 0x01},
      {"complex list of 3", m, kMain, QW_ComplexList, "L2", Doubles({1, 2, 3, 4, 5, 6}), 6, 0, 0, 0x0D},
      {"matrix 2x3", m, kMain, QW_RealMatrix, "[B]", Doubles({1, 2, 3, 4, 5, 6}), 2, 3, 0, 0x02},
      {"string", m, kMain, QW_String, "Str1", Variant(Bstr("HELLO")), 0, 0, 0, 0x04},
      {"equation", m, kMain, QW_Equation, "Y_1_", Variant(Bstr("2X+1")), 0, 0, 0, 0x03},
      {"program", m, kMain, QW_Program, "PRG", Variant(Bstr("Disp 1")), 0, 0, 0, 0x05},
      {"application variable", m, kMain, QW_AppVariable, "APPV", Bytes({1, 2, 3, 0xFF}), 0, 0, 4, 0x15},
      {"graph database", m, kMain, QW_Gdb, "GDB1", Texts({"Func"}), 1, 0, 0, 0x08},
  };
  for (const RoundTrip& c : cases) ExpectRoundTrip(c);
}

// The categorical list uses type byte 0x0D, which on the main model is the complex list, so a type
// byte means something only together with its profile.
TEST(Conversion, ValuesComeBackEqualOnTheSecondModel) {
  const ModelProfile* s = &SecondModel();
  const RoundTrip cases[] = {
      {"real", s, kSecond, QW_RealNum, "A", Variant(42.0), 0, 0, 0, 0x00},
      {"real list", s, kSecond, QW_RealList, "L1", Doubles({1, -2}), 2, 0, 0, 0x01},
      {"string", s, kSecond, QW_String, "Str1", Variant(Bstr("ABC")), 0, 0, 0, 0x04},
      {"program", s, kSecond, QW_Program, "PRG", Variant(Bstr("Disp 1")), 0, 0, 0, 0x05},
      {"categorical list", s, kSecond, QW_CategoricalList, "L3", Texts({"RED", "BLUE"}), 2, 1, 0, 0x0D},
  };
  for (const RoundTrip& c : cases) ExpectRoundTrip(c);
}

// Three complex numbers are six doubles, real and imaginary part each, and rows reports the six.
// Code that reads rows as the number of complex values would run to twice the length.
TEST(VarToIVar, AComplexListOfThreeBecomesSixDoublesWithRowsSix) {
  std::unique_ptr<CCalcVar> var;
  ASSERT_EQ(IVarToVar(MainModel(), Host(QW_ComplexList, "L1", Doubles({1, 2, 3, 4, 5, 6}), 6).Get(), kMain, var),
            S_OK);
  ComPtr<IVar> back = LinkVar::New();
  ASSERT_EQ(VarToIVar(MainModel(), *var, back.Get(), kMain), S_OK);
  int32_t rows = 0, columns = 0;
  back->GetDim(&rows, &columns);
  Variant value;
  back->GetValue(&value);
  EXPECT_EQ(rows, 6);
  EXPECT_EQ(ReadDoubleArray(value).size(), 6u);
}

TEST(VarToIVar, RefusesAForeignKeyAndTypesWithoutAConversion) {
  CRealVar real(MainModel());
  ComPtr<IVar> out = LinkVar::New();
  EXPECT_EQ(VarToIVar(MainModel(), real, out.Get(), kSecond), LINK_E_BAD_MACHINE);
  std::unique_ptr<CCalcVar> matrix;
  // 0x73 is the main model's calculator id and 0x02 the type byte of a matrix.
  ASSERT_EQ(CreateVarForType(MainModel(), 0x73, 0x02, matrix), S_OK);
  // The second model knows no matrix type name.
  EXPECT_EQ(VarToIVar(SecondModel(), *matrix, out.Get(), kSecond), LINK_E_BAD_TYPE);
}

TEST(VarToIVar, ArraysHaveOneDimensionFromZero) {
  for (Variant v : {Doubles({1, 2}), Texts({"A", "B"}), Bytes({1, 2})}) {
    const SafeArray* a = v.AsArray();
    ASSERT_NE(a, nullptr);
    // Starting at -1 means the 0 and 1 expected below must have been written by the calls.
    int32_t lower = -1, upper = -1;
    EXPECT_EQ(a->Dims(), 1u);
    EXPECT_EQ(a->GetLBound(1, &lower), S_OK);
    EXPECT_EQ(a->GetUBound(1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 1);
  }
  // The type is the array flag 0x2000 plus the element type: 5 for doubles, 8 for strings, 0x11
  // for bytes.
  EXPECT_EQ(Doubles({1}).Type(), 0x2005);
  EXPECT_EQ(Texts({"A"}).Type(), 0x2008);
  EXPECT_EQ(Bytes({1}).Type(), 0x2011);
}

// An array of another element type, a plain number and a two-dimensional array all read as empty
// instead of failing, so a caller sees the mismatch only through the element count.
TEST(VarArrays, ReadOnlyOneDimensionOfTheAskedType) {
  EXPECT_TRUE(ReadDoubleArray(Texts({"A"})).empty());
  EXPECT_TRUE(ReadDoubleArray(Variant(1.0)).empty());
  // Each pair is an element count and a lower bound, so this is a 2 by 2 array counted from 0.
  auto two_d = SafeArray::Create(VT_R8, {{2, 0}, {2, 0}});
  ASSERT_TRUE(two_d);
  EXPECT_TRUE(ReadDoubleArray(Variant(*two_d)).empty());
  // Lower bounds other than 0 still read in index order.
  const double d[] = {7, 8};
  // The lower bound is 5, so the two elements have indexes 5 and 6.
  EXPECT_EQ(ReadDoubleArray(Variant(SafeArray::FromDoubles(d, 5))).size(), 2u);
}

// An application variable takes its byte count from size and a group from rows; both ask for 3
// bytes here where 2 are given.
TEST(IVarToVar, ApplicationVariableAndGroupByteCounts) {
  std::unique_ptr<CCalcVar> out;
  EXPECT_EQ(IVarToVar(MainModel(), Host(QW_AppVariable, "APPV", Bytes({1, 2}), 0, 0, 3).Get(), kMain, out),
            LINK_E_NO_DATA);
  EXPECT_EQ(IVarToVar(MainModel(), Host(QW_Group, "GRP", Bytes({1, 2}), 3).Get(), kMain, out), LINK_E_NO_DATA);
  // All 0x10000 bytes are present, so it is the count that is refused: it is one more than 16 bits
  // can hold.
  std::vector<uint8_t> big(0x10000, 0);
  EXPECT_EQ(IVarToVar(MainModel(), Host(QW_AppVariable, "APPV", Bytes(big), 0, 0, 0x10000).Get(), kMain, out),
            LINK_E_NO_DATA);
}

// A missing array is accepted here, unlike for lists and matrices with counts. The result is
// compared byte for byte with a newly created variable of the same class, so the test need not
// know the default values.
TEST(IVarToVar, AWindowRangeWithoutAnArrayKeepsItsDefaults) {
  std::unique_ptr<CCalcVar> out;
  ASSERT_EQ(IVarToVar(MainModel(), Host(QW_WindowRange, "Window", Variant()).Get(), kMain, out), S_OK);
  auto fresh = VarClassesFor(MainModel()).Row(0x0F).create(MainModel());
  EXPECT_EQ(std::vector<uint8_t>(out->GetData().begin(), out->GetData().end()),
            std::vector<uint8_t>(fresh->GetData().begin(), fresh->GetData().end()));
}

TEST(Conversion, APictureKeepsEveryBit) {
  // 96 by 64 pixels at one bit each are 6144 bits, or 768 bytes.
  std::vector<uint8_t> bits(768);
  // 37 is odd, so the bytes run through all 256 values before repeating: 11, 48, 85 and so on.
  // With 12 bytes to a row, no two of the 64 rows are alike, so swapped, shifted or mirrored rows
  // would show up.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 37 + 11);
  auto picture = platform::CreateMonochromePicture(96, 64, bits);
  ComPtr<IVar> in = Host(QW_Picture, "Pic1", Variant(picture.As<IDispatch>()));
  std::unique_ptr<CCalcVar> var;
  ASSERT_EQ(IVarToVar(MainModel(), in.Get(), kMain, var), S_OK);
  ComPtr<IVar> back = LinkVar::New();
  ASSERT_EQ(VarToIVar(MainModel(), *var, back.Get(), kMain), S_OK);
  Variant value;
  back->GetValue(&value);
  ComPtr<IPicture> got;
  ASSERT_NE(value.AsDispatch(), nullptr);
  // The variant holds the picture as IDispatch, so the picture interface has to be asked for
  // before the bits can be read.
  ASSERT_EQ(value.AsDispatch()->QueryInterface(IPicture::iid, got.PutVoid()), S_OK);
  // The size asked for equals the size created, so no scaling blurs the comparison.
  EXPECT_EQ(platform::StretchToMonochrome(got.Get(), 96, 64), bits);
}

}  // namespace
}  // namespace qwlink
