/*
 * Tests the layer beneath the concrete variable classes, using a minimal class for the header,
 * data and memory type rules, and then the factory that turns a type byte into an object. The
 * factory part walks all 256 type bytes of both models against a separately written list of
 * expectations. A theme throughout is what a failed call leaves behind: setters must keep the old
 * value, while the factory must leave the caller's pointer empty. The two models differ in header
 * length, in whether there is a memory flag, and in the error codes for types they do not make.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/common/byte_sum.h"
#include "link/common/link_errors.h"
#include "link/vars/tests/test_vars.h"
#include "link/vars/var_factory.h"

namespace qwlink {
namespace {

using testing::TestVar;
using Bytes = std::vector<uint8_t>;

// Spans have no equality operator, and a vector also serves as a snapshot that later changes to
// the variable cannot touch.
Bytes ToBytes(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

TEST(FileVar, NewVariableHasTheModelsEmptyEntryHeader) {
  TestVar main(MainModel(), 0x00);
  EXPECT_EQ(main.GetMachine(), 0x73u);
  EXPECT_EQ(main.GetTypeId(), 0x730000u);
  EXPECT_EQ(main.GetHeaderLength(), 15u);
  // The first field counts the header bytes that follow it: 15 - 2 = 13 here, and 13 - 2 = 11 on
  // the second model.
  EXPECT_EQ(main.HeaderSum(), 13u);  // 13, 0, type 0, zeros
  EXPECT_EQ(main.DataSum(), 0u);
  EXPECT_EQ(main.GetComment(), "Empty");
  // The length is given explicitly, so exactly the eight signature characters are compared and no
  // terminator is needed.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(main.GetFileHeader().data()), 8), "**QWK5F*");

  TestVar k3(SecondModel(), 0x00);
  EXPECT_EQ(k3.GetMachine(), 0x74u);
  EXPECT_EQ(k3.GetHeaderLength(), 13u);
  EXPECT_EQ(k3.HeaderSum(), 11u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(k3.GetFileHeader().data()), 8), "**QWK3**");
}

TEST(FileVar, SetDataWritesTheLengthIntoTheHeader) {
  TestVar v(MainModel(), 0x04);
  Bytes data(300, 7);
  ASSERT_EQ(v.SetData(data), S_OK);
  // 300 is 0x012C, so the low byte 0x2C comes first and 0x01 after it.
  EXPECT_EQ(v.GetHeader()[2], 300 & 0xFF);
  EXPECT_EQ(v.GetHeader()[3], 300 >> 8);
  EXPECT_EQ(v.GetDataSize(), 300u);
  EXPECT_EQ(v.GetDataLength(), 300u);
  // 300 bytes of value 7.
  EXPECT_EQ(v.DataSum(), 2100u);
}

TEST(FileVar, FailedSettersLeaveTheVariableAsItWas) {
  TestVar v(MainModel(), 0x00);
  ASSERT_EQ(v.SetNameText("A"), S_OK);
  const Bytes data = {1, 2, 3};
  ASSERT_EQ(v.SetData(data), S_OK);
  const Bytes header = ToBytes(v.GetHeader());

  EXPECT_EQ(v.SetData({}), E_INVALIDARG);
  // 0x10000 is one more than a 16-bit length can express.
  EXPECT_EQ(v.SetData(Bytes(0x10000, 1)), LINK_E_NO_DATA);  // would not fit the length field
  // The qualified call skips the override in TestVar and reaches the base class, which must refuse
  // an empty header by itself.
  EXPECT_EQ(v.CCalcVar::SetHeader({}), E_INVALIDARG);

  EXPECT_EQ(v.SetHeader({}), E_INVALIDARG);
  Bytes short_header(13, 0);
  EXPECT_EQ(v.SetHeader(short_header), S_OK);  // not this model's entry header: not taken
  Bytes wrong_type = header;
  // The length is right this time, so the header is examined and fails on its type: the object was
  // made for type 0x00.
  wrong_type[4] = 0x05;
  EXPECT_EQ(v.SetHeader(wrong_type), LINK_E_BAD_NAME);

  // Compared once at the end, so that all of the refused and ignored calls above are covered
  // together.
  EXPECT_EQ(ToBytes(v.GetHeader()), header);
  EXPECT_EQ(ToBytes(v.GetData()), data);
  EXPECT_EQ(v.GetNameText(), "A");
}

TEST(FileVar, CheckedSetHeaderTakesNameAndMemoryType) {
  TestVar v(MainModel(), 0x00);
  // In order: the length 13, the data size 9, the type, eight name bytes, the version byte and the
  // memory flag 0x80.
  Bytes h = {13, 0, 9, 0, 0x00, 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
  ASSERT_EQ(v.SetHeader(h), S_OK);
  EXPECT_EQ(v.GetNameText(), "X");
  EXPECT_EQ(v.GetMemoryType(), 0x80);

  TestVar k3(SecondModel(), 0x00);
  EXPECT_EQ(k3.SetHeader(h), S_OK);  // 15 bytes are not a header of this model: not taken
  EXPECT_NE(k3.GetNameText(), "X");
  // Dropping the last two bytes removes the version and the flag, and the first byte has to follow
  // to 11 so that the header is valid for this model.
  h.resize(13);
  h[0] = 11;
  EXPECT_EQ(k3.SetHeader(h), S_OK);
  // With no flag byte to read, the memory type comes out as 0.
  EXPECT_EQ(k3.GetMemoryType(), 0);
}

TEST(FileVar, MemoryTypeReachesTheHeaderOnlyWhereTheModelHasAFlag) {
  TestVar main(MainModel(), 0x00);
  main.SetMemoryType(0x80);
  EXPECT_EQ(main.GetHeader()[14], 0x80);
  EXPECT_EQ(main.GetMemoryType(), 0x80);

  TestVar k3(SecondModel(), 0x00);
  const Bytes before = ToBytes(k3.GetHeader());
  k3.SetMemoryType(0x80);
  // The object remembers the memory type even though its header has no place for it, so the value
  // would not travel with the header.
  EXPECT_EQ(k3.GetMemoryType(), 0x80);
  EXPECT_EQ(ToBytes(k3.GetHeader()), before);
}

TEST(CalcVar, ValueAccessorsAClassLacksSayNotImplementedOrNoValue) {
  TestVar v(MainModel(), 0x00);
  EXPECT_EQ(v.SetBytes(Bytes{1}), E_NOTIMPL);
  EXPECT_EQ(v.SetStrings({}), E_NOTIMPL);
  EXPECT_EQ(v.SetMatrix({}, 1, 1), E_NOTIMPL);
  EXPECT_EQ(v.SetComplex(1, 2), E_NOTIMPL);
  EXPECT_EQ(v.SetList({}), E_NOTIMPL);
  EXPECT_EQ(v.SetReal(1), E_NOTIMPL);
  EXPECT_EQ(v.SetPicture(nullptr), E_NOTIMPL);
  EXPECT_EQ(v.SetText("x"), E_NOTIMPL);
  EXPECT_EQ(v.LoadImage("x"), E_NOTIMPL);
  Bytes b;
  std::vector<std::string> s;
  std::vector<double> d;
  uint32_t r = 0, c = 0;
  double pair[2];
  double real;
  VarBitmap bmp;
  std::string text;
  // A getter without a value returns a count of 0, so one sum checks them all.
  EXPECT_EQ(v.GetBytes(b) + v.GetStrings(s) + v.GetMatrix(d, r, c) + v.GetComplex(pair) +
                v.GetList(d, r) + v.GetReal(real) + v.GetPicture(bmp) + v.GetText(text),
            0u);
}

TEST(CalcVar, LockFlagValueFormAndAttachment) {
  // The destructor reports through a reference to a flag outside the object, which can still be
  // read after the probe itself is gone.
  struct Probe : VarAttachment {
    explicit Probe(bool& gone) : gone_(gone) {}
    ~Probe() override { gone_ = true; }
    bool& gone_;
  };
  bool gone = false;
  {
    TestVar v(MainModel(), 0x05);
    EXPECT_EQ(v.IsLocked(), 0);
    v.Lock();
    EXPECT_EQ(v.IsLocked(), 1);
    v.Unlock();
    EXPECT_EQ(v.IsLocked(), 0);
    v.SetValueForm(2);
    EXPECT_EQ(v.GetValueForm(), 2);
    // Ownership passes to the variable, so the attachment lives until the variable is destroyed at
    // the end of this block.
    v.SetAttachment(std::make_unique<Probe>(gone));
    EXPECT_NE(v.GetAttachment(), nullptr);
    // An arbitrary starting value: it must still be 7 afterwards, because the plain GetNextHeader
    // returns the entry header and leaves its argument alone.
    int more = 7;
    EXPECT_EQ(v.GetNextHeader(more).size(), 15u);
    EXPECT_EQ(more, 7);
  }
  EXPECT_TRUE(gone);
}

TEST(ByteSum, KeepsTheLow16Bits) {
  EXPECT_EQ(ByteSum({}), 0);
  // 300 * 255 is 76500, and without the part above 16 bits 10964 remains.
  EXPECT_EQ(ByteSum(Bytes(300, 0xFF)), uint16_t(300 * 0xFF));
}

// --- factory ---------------------------------------------------------------

struct Expect {
  FactoryRule rule;
  std::string_view type_name;
};

// Independent statement of which type bytes each model knows.
Expect MainExpect(int b) {
  // kRefuse and kUnknown are kept apart: a refused type has a name but is not made, an unknown one
  // has neither name nor object.
  switch (b) {
    case 0x00: return {FactoryRule::kMake, "Real"};
    case 0x01: return {FactoryRule::kMake, "Real[]"};
    case 0x02: return {FactoryRule::kMake, "Real[][]"};
    case 0x03: case 0x0B: return {FactoryRule::kMake, "Equation"};
    case 0x04: return {FactoryRule::kMake, "String"};
    case 0x05: case 0x06: return {FactoryRule::kMake, "Program"};
    case 0x07: return {FactoryRule::kMake, "Picture"};
    case 0x08: return {FactoryRule::kMake, "GDB"};
    case 0x0C: return {FactoryRule::kMake, "Complex"};
    case 0x0D: return {FactoryRule::kMake, "Complex[]"};
    case 0x0F: return {FactoryRule::kMake, "WindowRange"};
    case 0x10: return {FactoryRule::kMake, "UserZoomWin"};
    case 0x11: return {FactoryRule::kMake, "TableSetup"};
    case 0x15: return {FactoryRule::kMake, "AppVariable"};
    case 0x17: return {FactoryRule::kMake, "Group"};
    case 0x23: return {FactoryRule::kRefuse, "BaseCode"};
    case 0x24: return {FactoryRule::kMake, "FlashApp"};
    case 0x25: return {FactoryRule::kRefuse, "Certificate"};
    case 0x26: return {FactoryRule::kRefuse, "IDList"};
    default: return {FactoryRule::kUnknown, ""};
  }
}

Expect SecondExpect(int b) {
  switch (b) {
    case 0x02: return {FactoryRule::kUnknown, ""};
    case 0x0D: return {FactoryRule::kMake, "Categorical[]"};
    case 0x14: case 0x15: case 0x16: case 0x17: return {FactoryRule::kMake, "Fraction"};
    case 0x1A: return {FactoryRule::kMake, "AppVariable"};
    case 0x23: return {FactoryRule::kMake, "BaseCode"};
    case 0x25: return {FactoryRule::kNothing, "Certificate"};
    case 0x26: return {FactoryRule::kNothing, "IDList"};
    case 0x3E: return {FactoryRule::kNothing, ""};
    // Types not listed above are shared with the main model only if that model makes them; every
    // other byte becomes unknown. So 0x00 is still Real here.
    default: {
      Expect e = MainExpect(b);
      return e.rule == FactoryRule::kMake ? e : Expect{FactoryRule::kUnknown, ""};
    }
  }
}

TEST(VarFactory, TableCoversEveryTypeByte) {
  // The counter is an int because a uint8_t would wrap to 0 after 255 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const VarClassInfo& m = MainVarClasses().Row(uint8_t(b));
    EXPECT_EQ(m.rule, MainExpect(b).rule);
    EXPECT_EQ(m.type_name, MainExpect(b).type_name);
    EXPECT_EQ(m.lock_on_create, b == 0x06);
    const VarClassInfo& s = SecondVarClasses().Row(uint8_t(b));
    EXPECT_EQ(s.rule, SecondExpect(b).rule);
    EXPECT_EQ(s.type_name, SecondExpect(b).type_name);
    EXPECT_EQ(s.lock_on_create, b == 0x06);

    // Whatever the row, the factory answers without crashing and never hands
    // out an object on failure; rows without a built class are unknown types.
    std::unique_ptr<CCalcVar> v;
    HRESULT hr = CreateVarForType(MainModel(), 0x73, uint8_t(b), v);
    if (m.rule == FactoryRule::kMake && m.create) {
      EXPECT_EQ(hr, S_OK);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->GetTypeName(), m.type_name);
    } else {
      EXPECT_EQ(hr, LINK_E_BAD_TYPE);
      EXPECT_EQ(v, nullptr);
    }
    // The same pointer is used again and may still own the object from the main model, so the null
    // checks below also show that the factory clears it.
    hr = CreateVarForType(SecondModel(), 0x74, uint8_t(b), v);
    // For these types success comes without an object, so S_OK alone does not tell a caller that
    // the pointer can be used.
    if (s.rule == FactoryRule::kNothing) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(v, nullptr);
    } else if (!(s.rule == FactoryRule::kMake && s.create)) {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(v, nullptr);
    }
  }
}

TEST(VarFactory, EveryClassOfBothModelsJoinsItsFactory) {
  for (const VarClassTable* table : {&MainVarClasses(), &SecondVarClasses()}) {
    for (int b = 0; b < 256; ++b) {
      const VarClassInfo& row = table->Row(uint8_t(b));
      if (row.class_name.empty()) continue;
      SCOPED_TRACE(std::string(table->profile().name) + " " + std::string(row.class_name));
      ASSERT_NE(row.create, nullptr);
      // Made directly (as host values make them), each class names itself and
      // carries its model's machine and the row's type byte.
      auto v = row.create(table->profile());
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->GetTypeName(), row.type_name);
      EXPECT_EQ(v->GetMachine(), table->profile().calc_machine_id);
      // The row for 0x06 is passed over, because calling row.create directly leaves out the
      // locking step that the factory adds for it.
      if (!row.lock_on_create) {
        EXPECT_EQ(v->GetTypeId() & 0xFF, uint32_t(b));
      }
    }
  }
}

// Every per-type class takes only its model's entry-header length (the
// flash images also their 12-byte block header): a header of any other length
// is not taken and the call answers S_OK, as a received 13-byte RTS header
// meets a main-model class. No bytes at all are E_INVALIDARG.
TEST(VarFactory, EveryClassLeavesAHeaderOfAnotherLengthAlone) {
  for (const VarClassTable* table : {&MainVarClasses(), &SecondVarClasses()}) {
    for (int b = 0; b < 256; ++b) {
      const VarClassInfo& row = table->Row(uint8_t(b));
      if (row.class_name.empty() || !row.create) continue;
      SCOPED_TRACE(std::string(table->profile().name) + " " + std::string(row.class_name));
      auto v = row.create(table->profile());
      ASSERT_NE(v, nullptr);
      const Bytes header = ToBytes(v->GetHeader());
      const std::string name = v->GetNameText();
      const size_t own = table->profile().entry_header_size;
      for (size_t length : {size_t(1), size_t(11), size_t(13), size_t(14), size_t(15), size_t(17)}) {
        // The model's own length is left out, since such a header would really be examined and
        // could be taken or refused.
        if (length == own || (length == 12 && b >= 0x23 && b <= 0x25)) continue;
        Bytes other(length, 0x41);
        other[0] = static_cast<uint8_t>(length - 2);
        // The type byte is made to match the row, so the length is the only reason left for
        // ignoring the header. A one-byte header has no type field to fill.
        if (length > kEntryTypeOffset) other[kEntryTypeOffset] = static_cast<uint8_t>(b);
        EXPECT_EQ(v->SetHeader(other), S_OK) << length;
        EXPECT_EQ(ToBytes(v->GetHeader()), header) << length;
        EXPECT_EQ(v->GetNameText(), name) << length;
      }
      EXPECT_EQ(v->SetHeader({}), E_INVALIDARG);
    }
  }
}

TEST(VarFactory, WrongMachineOrForeignTypeIdLeavesNoObject) {
  // Starts with a live object, so the null check after the first failure proves that the old one
  // was released.
  std::unique_ptr<CCalcVar> v = std::make_unique<TestVar>(MainModel(), 0);
  EXPECT_EQ(CreateVariable(MainModel(), 0x74, 0x740000, v), LINK_E_BAD_MACHINE);
  EXPECT_EQ(v, nullptr);
  // The machine is right but the type id carries 0x74 in its upper part, which is a different
  // error from a wrong machine.
  EXPECT_EQ(CreateVariable(MainModel(), 0x73, 0x740000, v), LINK_E_BAD_TYPE);
  EXPECT_EQ(CreateVariable(SecondModel(), 0x73, 0x730000, v), E_FAIL);
  // 0x26 would give S_OK and no object on this model, but the type id belongs to the other
  // machine, and that is checked first.
  EXPECT_EQ(CreateVariable(SecondModel(), 0x74, 0x730026, v), E_FAIL);
}

// A creator receives only the model profile, so the type byte has to be fixed at compile time,
// with one instance for each byte.
template <uint8_t kType>
std::unique_ptr<CCalcVar> MakeTestVar(const ModelProfile& p) {
  return std::make_unique<TestVar>(p, kType, "Program");
}

TEST(VarFactory, RegisteredClassesAreMadeAndProtectedProgramsLocked) {
  // Works on a copy, so that the creators set here do not reach the shared table that the other
  // tests read.
  VarClassTable table = MainVarClasses();
  table.SetCreator(0x05, &MakeTestVar<0x05>);
  table.SetCreator(0x06, &MakeTestVar<0x06>);
  table.SetCreator(0x23, &MakeTestVar<0x23>);  // a class that is still refused
  std::unique_ptr<CCalcVar> v;
  ASSERT_EQ(table.CreateVariable(0x73, 0x730005, v), S_OK);
  EXPECT_EQ(v->IsLocked(), 0);
  ASSERT_EQ(table.CreateVarForType(0x73, 0x06, v), S_OK);
  // TestVar does not lock itself, so the lock can only come from the table's row for 0x06.
  EXPECT_EQ(v->IsLocked(), 1);
  EXPECT_EQ(v->GetHeader()[4], 0x06);
  // Registering a creator does not lift the row's refusal, and the pointer, which still held the
  // locked program, has to come back empty.
  EXPECT_EQ(table.CreateVarForType(0x73, 0x23, v), LINK_E_BAD_TYPE);
  EXPECT_EQ(v, nullptr);
}

}  // namespace
}  // namespace qwlink
