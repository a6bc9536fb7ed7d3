/*
 * Covers the variables whose data is a run of tokens behind a two-byte count: strings, equations
 * and programs. Text goes in through a setter that tokenizes it, or tokens go in directly through
 * SetData, and the tests compare the bytes, the header fields and the text made from them. Names
 * are checked in both directions, from text to name bytes and from a received header back to text,
 * with separate rules for each model. For programs the type byte in the header and the lock move
 * together, so several tests change one and look at the other.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/common/link_errors.h"
#include "link/vars/tests/header_bytes.h"
#include "link/vars/text_vars.h"
#include "link/vars/var_factory.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;

// Puts the count in front of the tokens, low byte first, as the variables store it: 300 tokens
// would begin with 2C 01.
Bytes Counted(const Bytes& tokens) {
  Bytes d(2 + tokens.size(), 0);
  d[0] = static_cast<uint8_t>(tokens.size());
  d[1] = static_cast<uint8_t>(tokens.size() >> 8);
  for (size_t i = 0; i < tokens.size(); ++i) d[2 + i] = tokens[i];
  return d;
}

const ModelProfile* const kModels[] = {&MainModel(), &SecondModel()};

// --- strings -------------------------------------------------------------------

TEST(StringVar, NamesAndTheirByte) {
  struct Case {
    std::optional<std::string_view> name;
    HRESULT hr;
    uint8_t byte;
  };
  // Str1 to Str9 give 0 to 8, Str0 gives 9, and Str10 to Str15 give their own number. Extra digits
  // such as in "Str00" are refused rather than read as zero.
  const Case cases[] = {
      {"Str0", S_OK, 9},  {"Str1", S_OK, 0},   {"Str9", S_OK, 8},
      {"Str10", S_OK, 10}, {"Str15", S_OK, 15}, {"Str16", LINK_E_BAD_NAME, 0},
      {"Str", LINK_E_BAD_NAME, 0}, {"Str1a", LINK_E_BAD_NAME, 0}, {"StrX", LINK_E_BAD_NAME, 0},
      {"str1", LINK_E_BAD_NAME, 0}, {"Str-1", LINK_E_BAD_NAME, 0}, {"Str00", LINK_E_BAD_NAME, 0},
      {std::nullopt, LINK_E_NO_NAME, 0},
  };
  for (const ModelProfile* p : kModels) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name.value_or("(none)")));
      CStringVar v(*p);
      EXPECT_EQ(v.SetNameText(c.name), c.hr);
      // This holds for refused names too, so the marker byte is there from construction and a
      // failed call does not remove it.
      EXPECT_EQ(v.GetHeader()[kEntryNameOffset], 0xAA);
      if (c.hr == S_OK) {
        EXPECT_EQ(NameBytesOf(v), (Bytes{0xAA, c.byte, 0, 0, 0, 0, 0, 0}));
        // The header written reads back as the same name.
        CStringVar back(*p);
        ASSERT_EQ(back.SetHeader(ToBytes(v.GetHeader())), S_OK);
        EXPECT_EQ(back.GetNameText(), *c.name);
      }
    }
  }
  CStringVar v(MainModel());
  // One fault each: a string number past 15, a wrong marker byte, and the type byte of a program.
  EXPECT_EQ(v.SetHeader(Header(MainModel(), 0x04, {0xAA, 16})), LINK_E_BAD_NAME);
  EXPECT_EQ(v.SetHeader(Header(MainModel(), 0x04, {0xAB, 1})), LINK_E_BAD_NAME);
  EXPECT_EQ(v.SetHeader(Header(MainModel(), 0x05, {0xAA, 1})), LINK_E_BAD_NAME);
}

TEST(StringVar, CountIsTheNumberOfTokenBytes) {
  CStringVar v(MainModel());
  // "[A]" is two token bytes for three characters; the text is upper-cased.
  ASSERT_EQ(v.SetText("[A]+1x"), S_OK);
  EXPECT_EQ(ToBytes(v.GetData()), Counted({0x5C, 0x00, 0x70, 0x31, 0x58}));
  // Five token bytes and the two count bytes make 7, the data length that the header carries.
  EXPECT_EQ(v.GetHeader()[2], 7);
  std::string text;
  // The result is one more than the six characters of the text, here and in the other GetText
  // checks below.
  EXPECT_EQ(v.GetText(text), 7u);
  EXPECT_EQ(text, "[A]+1X");

  // Text that is too long is cut, not refused: the call succeeds and 255 of the 300 tokens stay.
  ASSERT_EQ(v.SetText(std::string(300, 'A')), S_OK);
  EXPECT_EQ(v.GetDataLength(), 2u + 255);

  ASSERT_EQ(v.SetText(""), S_OK);  // an empty string is a value
  EXPECT_EQ(ToBytes(v.GetData()), (Bytes{0, 0}));
}

TEST(StringVar, SetDataChecksTheCountAndReplacesTheText) {
  CStringVar v(MainModel());
  ASSERT_EQ(v.SetData(Counted({0x41, 0x42})), S_OK);
  ASSERT_EQ(v.SetData(Counted({0x43})), S_OK);
  std::string text;
  v.GetText(text);
  EXPECT_EQ(text, "C");

  Bytes wrong = Counted({0x41, 0x42});
  // The count claims three tokens while two follow.
  wrong[0] = 3;
  EXPECT_EQ(v.SetData(wrong), LINK_E_NO_DATA);
  // A single byte cannot even hold the count.
  EXPECT_EQ(v.SetData(Bytes{1}), LINK_E_NO_DATA);
  // Both refused calls must leave the last good value in place, for the data and for the text
  // alike.
  EXPECT_EQ(ToBytes(v.GetData()), Counted({0x43}));
  v.GetText(text);
  EXPECT_EQ(text, "C");
}

// --- equations -----------------------------------------------------------------

TEST(EquationVar, NamesPerModel) {
  struct Case {
    const ModelProfile* model;
    std::optional<std::string_view> name;
    HRESULT hr;
    uint8_t second;
  };
  // The same second byte can mean different things: 0x80 is u on the main model and C1 on the
  // second. Y_1_ starts at 0x10 and Y_0_ comes last at 0x19, so the digit 0 counts as ten.
  const Case cases[] = {
      {&MainModel(), "Y_1_", S_OK, 0x10},
      {&MainModel(), "Y_0_", S_OK, 0x19},
      {&MainModel(), "X_6__T_", S_OK, 0x2A},
      {&MainModel(), "r_6_", S_OK, 0x45},
      {&MainModel(), "u", S_OK, 0x80},
      {&MainModel(), "C1", LINK_E_BAD_NAME, 0},
      {&MainModel(), "Str1", LINK_E_BAD_NAME, 0},  // a system name, but not an equation's
      {&MainModel(), "A", LINK_E_BAD_NAME, 0},
      {&MainModel(), std::nullopt, LINK_E_NO_NAME, 0},
      {&SecondModel(), "Y_1_", S_OK, 0x10},
      {&SecondModel(), "Y_4_", S_OK, 0x13},
      {&SecondModel(), "C1", S_OK, 0x80},
      {&SecondModel(), "C4", S_OK, 0x83},
      {&SecondModel(), "Y_5_", LINK_E_BAD_NAME, 0},
      {&SecondModel(), "u", LINK_E_BAD_NAME, 0},  // tokenizes to C1's code
      {&SecondModel(), "X_6__T_", LINK_E_BAD_NAME, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model->name) + " " + std::string(c.name.value_or("(none)")));
    CEquationVar v(*c.model);
    EXPECT_EQ(v.SetNameText(c.name), c.hr);
    // A refused name leaves the field as a new equation has it, the marker 0x5E followed by zeros.
    const Bytes field = {0x5E, c.hr == S_OK ? c.second : uint8_t(0), 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(NameBytesOf(v), field);
  }
}

TEST(EquationVar, HeadersNameFunctionsAndTheK3Constants) {
  CEquationVar k3(SecondModel());
  ASSERT_EQ(k3.SetHeader(Header(SecondModel(), 0x03, {0x5E, 0x81})), S_OK);
  EXPECT_EQ(k3.GetNameText(), "C2");
  EXPECT_EQ(k3.GetTypeName(), "Constant");
  // For a constant the type id ends in 09 although the header keeps the type byte 0x03 it arrived
  // with. Code that needs to tell constants from functions cannot rely on the header byte.
  EXPECT_EQ(k3.GetTypeId(), 0x740009u);
  EXPECT_EQ(k3.GetHeader()[kEntryTypeOffset], 0x03);
  // The same object turns from a constant into an equation, so name, type name and type id must
  // all be worked out anew from each accepted header.
  ASSERT_EQ(k3.SetHeader(Header(SecondModel(), 0x0B, {0x5E, 0x12})), S_OK);
  EXPECT_EQ(k3.GetNameText(), "Y_3_");
  EXPECT_EQ(k3.GetTypeName(), "Equation");
  EXPECT_EQ(k3.GetTypeId(), 0x74000Bu);
  // The functions Y_1_ to Y_4_ take 0x10 to 0x13 on this model, so 0x14 is the first byte past
  // them.
  EXPECT_EQ(k3.SetHeader(Header(SecondModel(), 0x03, {0x5E, 0x14})), LINK_E_BAD_NAME);
  EXPECT_EQ(k3.SetHeader(Header(SecondModel(), 0x03, {0x5E, 0x2B})), LINK_E_BAD_NAME);
  EXPECT_EQ(k3.GetNameText(), "Y_3_");

  CEquationVar main(MainModel());
  // These are the name bytes that meant C2 on the second model; here they name v, and the type
  // stays Equation.
  ASSERT_EQ(main.SetHeader(Header(MainModel(), 0x03, {0x5E, 0x81})), S_OK);
  EXPECT_EQ(main.GetNameText(), "v");
  EXPECT_EQ(main.GetTypeName(), "Equation");
  EXPECT_EQ(main.SetHeader(Header(MainModel(), 0x03, {0x5D, 0x10})), LINK_E_BAD_NAME);
  // 0x1A is one past Y_0_ at 0x19, the last of the Y names.
  EXPECT_EQ(main.SetHeader(Header(MainModel(), 0x03, {0x5E, 0x1A})), LINK_E_BAD_NAME);
  EXPECT_EQ(main.SetHeader(Header(MainModel(), 0x04, {0x5E, 0x10})), LINK_E_BAD_NAME);
}

TEST(EquationVar, TextDataAndInit) {
  CEquationVar v(MainModel());
  v.SetMemoryType(0x80);
  ASSERT_EQ(v.Init("Y_2_", "2X+1", 0x80), S_OK);
  EXPECT_EQ(v.GetMemoryType(), 0);  // equations always live in RAM
  EXPECT_EQ(v.GetHeader()[kEntryFlagOffset], 0);
  EXPECT_EQ(ToBytes(v.GetData()), Counted({0x32, 0x58, 0x70, 0x31}));
  EXPECT_EQ(v.SetText(std::nullopt), LINK_E_NO_HEADER);
  // One character without a token makes the whole text fail, and the part before it is not stored
  // either.
  EXPECT_EQ(v.SetText("2X+\x01"), LINK_E_NO_DATA);
  EXPECT_EQ(ToBytes(v.GetData()), Counted({0x32, 0x58, 0x70, 0x31}));

  // The single token 0xC2 stands for the four characters "sin(", so two tokens give five
  // characters.
  ASSERT_EQ(v.SetData(Counted({0xC2, 0x58})), S_OK);
  std::string text;
  EXPECT_EQ(v.GetText(text), 6u);
  EXPECT_EQ(text, "sin(X");
  // The text has already been read once from the earlier data, so an outdated copy would show up
  // here.
  ASSERT_EQ(v.SetData(Counted({0x59})), S_OK);
  v.GetText(text);
  EXPECT_EQ(text, "Y");
}

// --- programs ------------------------------------------------------------------

TEST(ProgramVar, Names) {
  struct Case {
    std::optional<std::string_view> name;
    HRESULT hr;
    Bytes field;
  };
  // Limits apply to the encoded name: _theta_ becomes the one byte 0x5B, so "_theta_1" fills two
  // bytes of the eight. Str1 and L_1_ are refused although they start with a letter. A leading
  // digit and a ninth character each have their own error code.
  const Case cases[] = {
      {"ABCDE", S_OK, {'A', 'B', 'C', 'D', 'E'}},
      {"ABCDEFGH", S_OK, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
      {"_theta_1", S_OK, {0x5B, '1'}},
      {"Str1", LINK_E_BAD_NAME, {}},
      {"L_1_", LINK_E_BAD_NAME, {}},
      {"1AB", LINK_E_NAME_START, {}},
      {"abc", LINK_E_BAD_NAME, {}},
      {"ABCDEFGHI", LINK_E_NAME_LENGTH, {}},
      {std::nullopt, LINK_E_NO_NAME, {}},
  };
  for (const ModelProfile* p : kModels) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name.value_or("(none)")));
      CProgramVar v(*p);
      EXPECT_EQ(v.SetNameText(c.name), c.hr);
      // The table lists only the bytes that are set; padding to eight gives the whole field, and
      // for refused names a field of zeros.
      Bytes field = c.field;
      field.resize(8, 0);
      EXPECT_EQ(NameBytesOf(v), field);
    }
  }
  CProgramVar v(MainModel());
  ASSERT_EQ(v.SetHeader(Header(MainModel(), 0x05, {0x5B, 'A', 'B'})), S_OK);
  EXPECT_EQ(v.GetNameText(), "_theta_AB");
  EXPECT_EQ(v.SetHeader(Header(MainModel(), 0x04, {'A'})), LINK_E_BAD_NAME);
}

TEST(ProgramVar, NewerTokensSetTheVersionByteOnTheMainModel) {
  CProgramVar plain(MainModel());
  ASSERT_EQ(plain.SetText("Disp A"), S_OK);
  EXPECT_EQ(plain.GetHeader()[kEntryVersionOffset], 0);
  // The token 0xDE covers "Disp" together with its space, so only the A remains as a second byte.
  EXPECT_EQ(ToBytes(plain.GetData()), Counted({0xDE, 0x41}));

  CProgramVar asm_text(MainModel());
  ASSERT_EQ(asm_text.SetText("AsmPrgmC9"), S_OK);
  // The two-byte token BB 6C is what raises the version; the letters after it are ordinary tokens.
  EXPECT_EQ(asm_text.GetHeader()[kEntryVersionOffset], 1);
  EXPECT_EQ(ToBytes(asm_text.GetData()), Counted({0xBB, 0x6C, 0x43, 0x39}));

  // The QW-K3 has no such token (the text is letters there) and no version byte.
  CProgramVar k3(SecondModel());
  ASSERT_EQ(k3.SetText("AsmPrgm"), S_OK);
  EXPECT_EQ(k3.GetData()[2], 0x41);
  EXPECT_EQ(k3.GetHeaderLength(), 13u);
}

TEST(ProgramVar, AssemblyProgramAskedForAsTextGivesItsBytesAndLocks) {
  const Bytes data = {0x03, 0x00, 0xBB, 0x6D, 0xC9};
  std::unique_ptr<CCalcVar> made;
  ASSERT_EQ(CreateVarForType(MainModel(), 0x73, 0x05, made), S_OK);
  // A cast to a reference throws std::bad_cast if the factory made some other class, so the test
  // cannot go on with a wrong object.
  auto& v = dynamic_cast<CProgramVar&>(*made);
  ASSERT_EQ(v.SetData(data), S_OK);
  std::string text;
  EXPECT_EQ(v.GetText(text), 0u);
  EXPECT_EQ(v.IsLocked(), 0);  // asking through the plain getter changes nothing

  std::vector<uint8_t> raw;
  // Unlike GetText, this call changes the variable: it hands out the bytes without their count,
  // locks the program, moves the type byte to 0x06 and sets the value form to 2. The stored data
  // stays as it was.
  EXPECT_EQ(v.GetProgramText(text, raw), LINK_E_ASM_PROGRAM);
  EXPECT_EQ(raw, (Bytes{0xBB, 0x6D, 0xC9}));
  EXPECT_EQ(v.IsLocked(), 1);
  EXPECT_EQ(v.GetHeader()[kEntryTypeOffset], 0x06);
  EXPECT_EQ(v.GetValueForm(), 2);
  EXPECT_EQ(ToBytes(v.GetData()), data);

  // The QW-K3 converts every program.
  CProgramVar k3(SecondModel());
  ASSERT_EQ(k3.SetData(data), S_OK);
  // Emptied first, so that the check after the call shows the K3 adds no bytes of its own.
  raw.clear();
  EXPECT_EQ(k3.GetProgramText(text, raw), S_OK);
  EXPECT_TRUE(raw.empty());
  EXPECT_EQ(k3.IsLocked(), 0);
  EXPECT_GT(k3.GetText(text), 0u);
}

TEST(ProgramVar, TextIsMadeFromTheLatestData) {
  CProgramVar v(MainModel());
  ASSERT_EQ(v.SetData(Counted({0xDE, 0x41})), S_OK);
  std::string text;
  EXPECT_EQ(v.GetText(text), 7u);
  EXPECT_EQ(text, "Disp A");
  ASSERT_EQ(v.SetData(Counted({0xD9})), S_OK);
  v.GetText(text);
  EXPECT_EQ(text, "Stop");
  Bytes wrong = Counted({0x41});
  // With the high byte set the count reads 0x0101, or 257, against one token.
  wrong[1] = 1;
  EXPECT_EQ(v.SetData(wrong), LINK_E_NO_DATA);
}

TEST(ProgramVar, RawBytesLockAndTheLockFollowsTheTypeByte) {
  CProgramVar v(MainModel());
  const Bytes raw = {0xC9, 0x00};
  // Giving bytes instead of text is enough to lock the program; no separate Lock call is made.
  ASSERT_EQ(v.Init("ASM", std::span<const uint8_t>(raw), 0x80), S_OK);
  EXPECT_EQ(v.IsLocked(), 1);
  EXPECT_EQ(v.GetHeader()[kEntryTypeOffset], 0x06);
  EXPECT_EQ(v.GetValueForm(), 2);
  EXPECT_EQ(v.GetMemoryType(), 0x80);
  EXPECT_EQ(ToBytes(v.GetData()), (Bytes{2, 0, 0xC9, 0x00}));
  std::vector<uint8_t> out;
  EXPECT_EQ(v.GetBytes(out), 2u);
  EXPECT_EQ(out, raw);

  // Unlocking takes both the header's type byte and the type id back to 05, so the two cannot
  // disagree.
  ASSERT_EQ(v.Unlock(), S_OK);
  EXPECT_EQ(v.GetHeader()[kEntryTypeOffset], 0x05);
  EXPECT_EQ(v.GetTypeId(), 0x730005u);
  // A received header decides the lock by its type byte alone, in both directions.
  ASSERT_EQ(v.SetHeader(Header(MainModel(), 0x06, {'P'})), S_OK);
  EXPECT_EQ(v.IsLocked(), 1);
  ASSERT_EQ(v.SetHeader(Header(MainModel(), 0x05, {'P'})), S_OK);
  EXPECT_EQ(v.IsLocked(), 0);

  CProgramVar k3(SecondModel());
  EXPECT_EQ(k3.SetBytes(raw), E_NOTIMPL);

  std::unique_ptr<CCalcVar> locked;
  // Here the lock comes from the type byte handed to the factory, before any header or data has
  // been set.
  ASSERT_EQ(CreateVarForType(MainModel(), 0x73, 0x06, locked), S_OK);
  EXPECT_EQ(locked->IsLocked(), 1);
  EXPECT_EQ(locked->GetHeader()[kEntryTypeOffset], 0x06);
}

TEST(ProgramVar, ProtectedProgramOfTheK3) {
  // This class is locked from construction, and setting its text keeps it so; only Unlock takes
  // the type byte to 0x05.
  CProtProgramVar v(SecondModel());
  EXPECT_EQ(v.IsLocked(), 1);
  EXPECT_EQ(v.GetTypeName(), "ProtProgram");
  EXPECT_EQ(v.GetTypeId(), 0x740006u);
  ASSERT_EQ(v.InitText("PROT", "Disp A", 0), S_OK);
  EXPECT_EQ(ToBytes(v.GetData()), Counted({0xDE, 0x41}));
  EXPECT_EQ(v.GetHeader()[kEntryTypeOffset], 0x06);
  v.Unlock();
  EXPECT_EQ(v.GetHeader()[kEntryTypeOffset], 0x05);
}

}  // namespace
}  // namespace qwlink
