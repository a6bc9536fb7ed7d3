/*
 * Checks how the texts of a graph database become its bytes and come back. A full text list is
 * joined from a head of twelve entries, the entries of its mode and four empty ones at the end.
 * SetStrings encodes it, bytes and function records are compared at fixed offsets, and ReadBack
 * decodes the data in a second variable, so that nothing the first one remembers can hide a loss.
 * The remaining tests give faulty texts, shortened data and names of both models, and expect them
 * to be refused without a trace or stored exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/common/link_errors.h"
#include "link/vars/gdb_var.h"
#include "link/vars/tests/header_bytes.h"

namespace qwlink {
namespace {

using testing::Bytes;
using testing::Header;
using testing::ToBytes;
using Texts = std::vector<std::string>;

// A record is a flag byte, a token length of two bytes with the low one first, and then the
// tokens. This one has no tokens and lacks the bit 0x20 that selected functions carry.
const Bytes kEmptyRecord = {0x03, 0x00, 0x00};

Texts Cat(std::initializer_list<Texts> parts) {
  Texts out;
  for (const Texts& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Entries 0-11: the mark, the mode and a window.
Texts Head(const std::string& mode) {
  return {"1", "", "", mode, "-10", "10", "1", "-5", "5", "2", "", ""};
}
// GetStrings ends its list with these four entries, so a list without them would not compare equal
// after ReadBack.
const Texts kTail = {"", "", "", ""};

// EXPECT_EQ is needed here: ASSERT_EQ returns without a value and does not compile in a function
// that has a result.
Texts ReadBack(const CGdbVar& v) {
  CGdbVar back(v.profile());
  EXPECT_EQ(back.SetData(v.GetData()), S_OK);
  Texts t;
  back.GetStrings(t);
  return t;
}

// Offset plus length must stay within the data, because subspan does not check it.
Bytes Record(const CGdbVar& v, size_t offset, size_t length) { return ToBytes(v.GetData().subspan(offset, length)); }

TEST(GdbVar, FunctionModeRoundTripsAndWritesItsFormatBits) {
  const Texts texts = Cat({Head("Function"), {"0.5", "LabelOn,GridOn", "2"},
                           {"1", "True", "ThickLine", "2X+1"}, {"0", "False", "Dot", "X"}, kTail});
  CGdbVar g(MainModel());
  ASSERT_EQ(g.SetStrings(texts), S_OK);
  const auto d = g.GetData();
  EXPECT_EQ(d[2], 0);
  EXPECT_EQ(d[3], 0x10);
  EXPECT_EQ(d[4], 0x44);
  EXPECT_EQ(d[6], 0x20);
  EXPECT_EQ(d[70], 1);  // slot 0 (number 1): ThickLine
  EXPECT_EQ(d[79], 6);  // slot 9 (number 0): Dot
  EXPECT_EQ(Record(g, 80, 3), (Bytes{0x23, 4, 0}));  // 2X+1 is four tokens
  // Slot 0 takes bytes 80 to 86 and the empty slots 1 to 8 take 3 bytes each from 87 on, so slot 9
  // starts at 111 and the data ends at 115.
  size_t at = 80 + 3 + 4;
  for (int slot = 1; slot < 9; ++slot, at += 3) EXPECT_EQ(Record(g, at, 3), kEmptyRecord) << slot;
  EXPECT_EQ(Record(g, at, 3), (Bytes{0x03, 1, 0}));
  EXPECT_EQ(g.GetDataLength(), at + 4);
  EXPECT_EQ(ReadBack(g), texts);
}

TEST(GdbVar, ParametricPairTwoFillsSlotsTwoAndThreeAndItsStyleByte) {
  const Texts texts = Cat({Head("Parametric"), {"0", "6.28", "0.1", "", "", "2"},
                           {"2", "True", "Path", "T"}, {"2", "True", "Path", "T+1"}, kTail});
  CGdbVar g(MainModel());
  ASSERT_EQ(g.SetStrings(texts), S_OK);
  const auto d = g.GetData();
  EXPECT_EQ(d[3], 0x40);
  // The six style bytes are 88 to 93, one for each pair. Pair 2 therefore owns byte 89, while its
  // two functions are slots 2 and 3.
  EXPECT_EQ(d[89], 4);
  for (size_t i = 88; i < 94; ++i) {
    if (i == 89) continue;
    EXPECT_EQ(d[i], 0) << i;
  }
  EXPECT_EQ(Record(g, 94, 6), (Bytes{3, 0, 0, 3, 0, 0}));
  EXPECT_EQ(Record(g, 100, 3), (Bytes{0x23, 1, 0}));  // slot 2: X
  EXPECT_EQ(Record(g, 104, 3), (Bytes{0x23, 3, 0}));  // slot 3: Y
  // Slot 3 starts at 104 and takes 6 bytes with its three tokens. Eight of the twelve slots remain
  // empty, which gives 134.
  EXPECT_EQ(g.GetDataLength(), 104u + 6 + 8 * 3);
  EXPECT_EQ(ReadBack(g), texts);
}

TEST(GdbVar, PolarWithoutGroupsWritesSixEmptyRecords) {
  CGdbVar g(MainModel());
  ASSERT_EQ(g.SetStrings(Cat({Head("Polar"), {"0", "6.28", "0.13", "", "0"}, kTail})), S_OK);
  EXPECT_EQ(g.GetDataLength(), 94u + 18);
  Bytes six;
  for (int i = 0; i < 6; ++i) six.insert(six.end(), kEmptyRecord.begin(), kEmptyRecord.end());
  EXPECT_EQ(Record(g, 94, 18), six);
  // The format entry of no bits is empty; the count reads 0.
  EXPECT_EQ(ReadBack(g), Cat({Head("Polar"), {"0", "6.28", "0.13", "", "0"}, kTail}));
}

TEST(GdbVar, SequenceKeepsPlotFormAndInitialValues) {
  const Texts forms[] = {{"Time", "", ""}, {"Web", "", ""}, {"Custom", "u1", "u2"},
                            {"Custom", "u2", "u3"}, {"Custom", "u1", "u3"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form[0] + form[1] + form[2]);
    // The leading commas stand for an empty first part that must survive the round trip: ",7"
    // gives group 3 a second initial value and no first one.
    const Texts texts = Cat({Head("Sequence"), {"1", "10", "1", "5", ",Dot,ExprOff", "1"},
                             {"2", "True", "NormLine", "0.5u"}, form,
                             {"2", "1", "3,4", "3", ",7"}, kTail});
    CGdbVar g(MainModel());
    ASSERT_EQ(g.SetStrings(texts), S_OK);
    EXPECT_EQ(g.GetData()[6], 0x21);
    EXPECT_EQ(ReadBack(g), texts);
  }
}

TEST(GdbVar, AFirstEntryOtherThanOneMovesTheRestFourOn) {
  const Texts plain = Cat({Head("Function"), {"0", "", "1"}, {"3", "True", "NormLine", "X"}, kTail});
  // The first entry is not "1", so these four are passed over, and their contents must leave no
  // mark in the bytes.
  const Texts moved = Cat({{"2", "a", "b", "c"}, plain});
  CGdbVar a(MainModel()), b(MainModel());
  ASSERT_EQ(a.SetStrings(plain), S_OK);
  ASSERT_EQ(b.SetStrings(moved), S_OK);
  EXPECT_EQ(ToBytes(a.GetData()), ToBytes(b.GetData()));
}

TEST(GdbVar, TextFaultsAndWhatTheyReturn) {
  struct Case {
    const char* what;
    Texts texts;
    HRESULT expected;
  };
  // The group count at the end is 0, so the next entry a case adds is the plot form.
  const Texts seq = Cat({Head("Sequence"), {"1", "10", "1", "5", "", "0"}});
  const Case cases[] = {
      {"3D", Cat({Head("3D"), kTail}), MakeHr(0x8C020006u)},
      {"Differential", Cat({Head("Differential"), kTail}), MakeHr(0x8C020006u)},
      {"no tokens", Cat({Head("Function"), {"0", "", "1", "1", "True", "NormLine", "@"}}), MakeHr(0x8C020000u)},
      {"number too high", Cat({Head("Polar"), {"0", "0", "0", "", "1", "7", "True", "NormLine", "X"}}),
       MakeHr(0x8C020001u)},
      {"out of order", Cat({Head("Function"), {"0", "", "2", "2", "True", "NormLine", "X", "1", "True", "Dot", "X"}}),
       MakeHr(0x8C020001u)},
      {"too many groups", Cat({Head("Polar"), {"0", "0", "0", "", "7"}}), MakeHr(0x8C020002u)},
      {"three values", Cat({seq, {"Time", "", "", "1", "1", "1,2,3"}}), MakeHr(0x8C020003u)},
      {"initial group 4", Cat({seq, {"Time", "", "", "1", "4", "1"}}), MakeHr(0x8C020004u)},
      {"four initial groups", Cat({seq, {"Time", "", "", "4"}}), MakeHr(0x8C020005u)},
      {"first axis", Cat({seq, {"Custom", "u3", "u1", "0"}}), MakeHr(0x8C020007u)},
      {"second axis", Cat({seq, {"Custom", "u2", "u1", "0"}}), MakeHr(0x8C020008u)},
      {"window out of range", Cat({{"1", "", "", "Function", "1e200"}}), LINK_E_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGdbVar g(MainModel());
    EXPECT_EQ(g.SetStrings(c.texts), c.expected);
    // The variable was empty before the call, so a refused text must leave neither data nor
    // entries behind.
    EXPECT_EQ(g.GetDataLength(), 0u);
    Texts none;
    EXPECT_EQ(g.GetStrings(none), 0u);
  }
  CGdbVar g(MainModel());
  EXPECT_EQ(g.SetStrings(std::span<const std::string>()), LINK_E_NO_HEADER);
}

TEST(GdbVar, CutOrForeignDataIsRefusedWithoutReadingPastIt) {
  CGdbVar g(MainModel());
  ASSERT_EQ(g.SetStrings(Cat({Head("Function"), {"0", "", "1", "1", "True", "NormLine", "2X+1"}, kTail})), S_OK);
  const Bytes full = ToBytes(g.GetData());
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + n);
    // The count is made to agree with the cut, 98 for 100 bytes, so that the checks of the
    // contents have to refuse it and not just the comparison of lengths. Below 2 bytes there is no
    // room for a count.
    if (n >= 2) cut[0] = uint8_t(n - 2), cut[1] = uint8_t((n - 2) >> 8);
    CGdbVar v(MainModel());
    EXPECT_TRUE(FAILED(v.SetData(cut))) << n;
  }
  Bytes unknown_mode = full;
  unknown_mode[3] = 0x30;
  EXPECT_EQ(g.SetData(unknown_mode), LINK_E_NO_DATA);
  EXPECT_EQ(ToBytes(g.GetData()), full);
}

TEST(GdbVar, NamesOfBothModels) {
  struct Case {
    const ModelProfile* model;
    const char* name;
    int byte;  // -1: refused
  };
  // The main model stores the number less one, with GDB0 last as 9. The second model stores the
  // number itself up to 15, and GDB0 as 0x10. A leading zero is refused.
  const Case cases[] = {
      {&MainModel(), "GDB1", 0},    {&MainModel(), "GDB9", 8},    {&MainModel(), "GDB0", 9},
      {&MainModel(), "GDB10", -1},  {&MainModel(), "GDB", -1},    {&MainModel(), "Pic1", -1},
      {&SecondModel(), "GDB1", 1},  {&SecondModel(), "GDB9", 9},  {&SecondModel(), "GDB15", 15},
      {&SecondModel(), "GDB0", 0x10}, {&SecondModel(), "GDB16", -1}, {&SecondModel(), "GDB01", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model->name) + " " + c.name);
    CGdbVar g(*c.model);
    if (c.byte < 0) {
      EXPECT_EQ(g.SetNameText(c.name), LINK_E_BAD_NAME);
      continue;
    }
    ASSERT_EQ(g.SetNameText(c.name), S_OK);
    EXPECT_EQ(testing::NameBytesOf(g), (Bytes{0x61, uint8_t(c.byte), 0, 0, 0, 0, 0, 0}));
    CGdbVar back(*c.model);
    ASSERT_EQ(back.SetHeader(g.GetHeader()), S_OK);
    EXPECT_EQ(back.GetNameText(), c.name);
  }
  CGdbVar g(MainModel());
  EXPECT_EQ(g.SetNameText(std::nullopt), LINK_E_NO_NAME);
  // Each of these three headers breaks one rule: the number ends at 9, the first name byte is
  // 0x61, and the type is 0x08.
  EXPECT_EQ(g.SetHeader(Header(MainModel(), 0x08, {0x61, 10})), LINK_E_BAD_NAME);
  EXPECT_EQ(g.SetHeader(Header(MainModel(), 0x08, {0x60, 1})), LINK_E_BAD_NAME);
  EXPECT_EQ(g.SetHeader(Header(MainModel(), 0x07, {0x61, 1})), LINK_E_BAD_NAME);
  CGdbVar k3(SecondModel());
  EXPECT_EQ(k3.SetHeader(Header(SecondModel(), 0x08, {0x61, 0})), LINK_E_BAD_NAME);
}

}  // namespace
}  // namespace qwlink
