/*
 * Checks the variables that hold plain bytes: application variables, groups and id lists. The
 * tests set a name or data, compare the exact header and data bytes, then feed those bytes into a
 * fresh variable and expect the same content back. Groups and id lists also go through an
 * in-memory file, where a second save must equal the first and a cut file must leave no data
 * behind. Refused input is checked for its error code and, in several tests, for leaving the
 * variable as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/common/link_errors.h"
#include "link/files/var_file_handle.h"
#include "link/vars/byte_vars.h"
#include "link/vars/id_list_var.h"
#include "link/vars/tests/header_bytes.h"
#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using testing::Bytes;
using testing::Header;
using testing::NameBytesOf;
using testing::ToBytes;

TEST(AppVariableVar, NamesTranslateSpecialCharactersBothWays) {
  struct Case {
    const char* name;
    Bytes field;  // empty: refused with `refusal`
    HRESULT refusal;
    const char* read_back = nullptr;  // the name the field reads as, when not `name`
  };
  const Case cases[] = {
      {"A_theta_B", {0x41, 0xC1, 0x42}, S_OK},
      {"DATA1", Bytes{'D', 'A', 'T', 'A', '1'}, S_OK},
      {"a_theta_", {0x61, 0xC1}, S_OK},  // checked upper-case, stored as given
      {"ABCDEFGH", Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, S_OK},
      {"ABCDEFG_pi_", Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 0xC4}, S_OK},
      // The name bytes "Y0" read as the equation name, Y and a subscript 0.
      {"Y0", Bytes{'Y', '0'}, S_OK, "Y_0_"},
      {"Y_0_", Bytes{'Y', 0x80}, S_OK},
      {"y0", Bytes{'y', '0'}, S_OK},
      {"Y01", Bytes{'Y', '0', '1'}, S_OK},
      {"XY0", Bytes{'X', 'Y', '0'}, S_OK},
      {"_pi_", {}, LINK_E_NAME_START},
      {"1ABC", {}, LINK_E_NAME_START},
      {"", {}, LINK_E_NAME_START},
      {"ABCDEFGHI", {}, LINK_E_NAME_LENGTH},
      {"A-B", {}, LINK_E_BAD_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAppVariableVar v(MainModel());
    // An empty expected field marks a refused name. The name bytes must still be eight zeros
    // afterwards, so a failed SetNameText may not store part of a name.
    if (c.field.empty()) {
      EXPECT_EQ(v.SetNameText(c.name), c.refusal);
      EXPECT_EQ(NameBytesOf(v), Bytes(8, 0));
      continue;
    }
    ASSERT_EQ(v.SetNameText(c.name), S_OK);
    Bytes field = c.field;
    // Names fill an 8-byte field padded with zeros, so "A_theta_B" is expected as 41 C1 42 and
    // five zeros.
    field.resize(8, 0);
    EXPECT_EQ(NameBytesOf(v), field);
    // The header goes into a fresh variable, so the text read back can come only from the header
    // bytes and not from the text that was set.
    CAppVariableVar back(MainModel());
    ASSERT_EQ(back.SetHeader(v.GetHeader()), S_OK);
    EXPECT_EQ(back.GetNameText(), c.read_back ? c.read_back : c.name);
  }
  CAppVariableVar v(MainModel());
  EXPECT_EQ(v.SetNameText(std::nullopt), LINK_E_NO_NAME);
  // A name field that starts with theta reads one theta for each among its bytes.
  ASSERT_EQ(v.SetHeader(Header(MainModel(), 0x15, {0x5B, 'A', 0x5B})), S_OK);
  // The 'A' between the two 0x5B bytes does not show in the text.
  EXPECT_EQ(v.GetNameText(), "_theta__theta_");
  // A header with type byte 0x17, the one the group test uses, is refused here.
  EXPECT_EQ(v.SetHeader(Header(MainModel(), 0x17, {'A'})), LINK_E_BAD_NAME);
}

TEST(AppVariableVar, SecondModelTakesNamesAsTheyAre) {
  CAppVariableVar v(SecondModel());
  EXPECT_EQ(v.GetHeader()[4], 0x1A);
  // Ten characters are cut to eight on this model, where the main model answers LINK_E_NAME_LENGTH
  // for a name that is too long.
  ASSERT_EQ(v.SetNameText("lowname_x9"), S_OK);
  EXPECT_EQ(NameBytesOf(v), (Bytes{'l', 'o', 'w', 'n', 'a', 'm', 'e', '_'}));
  CAppVariableVar back(SecondModel());
  ASSERT_EQ(back.SetHeader(v.GetHeader()), S_OK);
  EXPECT_EQ(back.GetNameText(), "lowname_");
  ASSERT_EQ(back.SetHeader(Header(SecondModel(), 0x1A, {'Y', '0'})), S_OK);
  EXPECT_EQ(back.GetNameText(), "Y0");  // no name translation on this model
  EXPECT_EQ(back.SetHeader(Header(SecondModel(), 0x15, {'A'})), LINK_E_BAD_NAME);
}

TEST(AppVariableVar, BytesAndData) {
  CAppVariableVar v(MainModel());
  const Bytes raw = {0xDE, 0xAD, 0x00, 0xBE};
  ASSERT_EQ(v.Init("NOTES", raw, 0x80), S_OK);
  // SetBytes puts a little-endian count in front, here 4 and 0, and GetBytes takes it off again.
  EXPECT_EQ(ToBytes(v.GetData()), (Bytes{4, 0, 0xDE, 0xAD, 0x00, 0xBE}));
  EXPECT_EQ(v.GetHeader()[14], 0x80);
  Bytes out;
  EXPECT_EQ(v.GetBytes(out), 4u);
  EXPECT_EQ(out, raw);
  // A span without a pointer is refused, while a valid pointer with length 0 stores an empty
  // value. Callers must keep the two apart.
  EXPECT_EQ(v.SetBytes(std::span<const uint8_t>()), LINK_E_NO_HEADER);
  EXPECT_EQ(v.SetBytes(std::span<const uint8_t>(raw.data(), 0)), S_OK);
  EXPECT_EQ(v.GetBytes(out), 0u);
  // Received data whose count does not fit is refused; nothing changes.
  ASSERT_EQ(v.SetBytes(raw), S_OK);
  // In turn: too short to hold a count, a count of 4 with one byte behind it, and a count of 1
  // with two bytes behind it.
  for (const Bytes& bad : {Bytes{4}, Bytes{4, 0, 1}, Bytes{1, 0, 1, 2}}) EXPECT_EQ(v.SetData(bad), LINK_E_NO_DATA);
  EXPECT_EQ(v.GetBytes(out), 4u);
}

TEST(GroupVar, AlwaysArchivedAndNamedAsAProgram) {
  CGroupVar g(MainModel());
  EXPECT_EQ(g.GetMemoryType(), 0x80);
  EXPECT_EQ(g.GetHeader()[14], 0x80);
  // Setting the memory type to 0 reports success but changes nothing. Only an explicit 0 passed to
  // Init is refused, and Init without a flag is accepted.
  EXPECT_EQ(g.SetMemoryType(0), S_OK);
  EXPECT_EQ(g.GetMemoryType(), 0x80);
  EXPECT_EQ(g.GetHeader()[14], 0x80);
  // One packed member: nine bytes of description with the name 'A' in them, then nine bytes of
  // value.
  const Bytes member = {0, 0, 0, 0, 0, 0, 'A', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(g.Init("GRP", member, 0), LINK_E_MEMORY_TYPE);
  EXPECT_EQ(g.SetNameText("L_1_"), LINK_E_BAD_NAME);
  EXPECT_EQ(g.SetNameText("TOOLONGNAME"), LINK_E_NAME_LENGTH);
  ASSERT_EQ(g.Init("GRP", member), S_OK);
  ASSERT_EQ(g.SetHeader(Header(MainModel(), 0x17, {'G', 'R', 'P'})), S_OK);
  EXPECT_EQ(g.GetNameText(), "GRP");
  EXPECT_EQ(g.GetMemoryType(), 0x80);
  EXPECT_EQ(g.GetTypeName(), "Group");
}

TEST(GroupVar, SavesAsEntriesAndLoadsBackByteExact) {
  // The clock is fixed so that a time written by Save could not make the two saved files differ.
  platform::FakeClock clock{{2026, 12, 15, 1, 21, 0}};
  platform::ScopedClock scoped{clock};
  // A real A and a program PRGM holding two bytes, packed.
  const Bytes members = {0x00, 0x00, 0x00, 0, 0, 0, 'A', 0, 0, 0x00, 0x80, 0x31, 0, 0, 0, 0, 0, 0,
                         0x05, 0x80, 0x01, 0, 0, 0, 4, 'P', 'R', 'G', 'M', 2, 0, 0xAB, 0xCD};
  CGroupVar g(MainModel());
  ASSERT_EQ(g.Init("GRP", members), S_OK);
  MemoryFile file;
  ASSERT_EQ(g.Save(file), S_OK);
  // 55 bytes come before the entries, each entry has 17 bytes ahead of its data, and 2 bytes close
  // the file: 55 + 26 + 21 + 2 = 104. The program's 4 data bytes are its count and its two bytes.
  EXPECT_EQ(file.bytes().size(), 55u + (17 + 9) + (17 + 4) + 2);

  CGroupVar back(MainModel());
  // The size above leaves room for the two members but for no entry of the group itself, so the
  // name is given before Load.
  ASSERT_EQ(back.SetNameText("GRP"), S_OK);
  MemoryFile in(file.bytes());
  ASSERT_EQ(back.Load(in), S_OK);
  EXPECT_EQ(ToBytes(back.GetData()), ToBytes(g.GetData()));
  EXPECT_EQ(back.GetNameText(), "GRP");
  MemoryFile again;
  ASSERT_EQ(back.Save(again), S_OK);
  EXPECT_EQ(again.bytes(), file.bytes());

  // The longest cut tried lacks three bytes, the closing two and one data byte. Files that lose
  // only closing bytes are not covered.
  for (size_t n = 0; n < file.bytes().size() - 2; ++n) {
    CGroupVar cut(MainModel());
    cut.SetNameText("GRP");
    MemoryFile f(Bytes(file.bytes().begin(), file.bytes().begin() + n));
    EXPECT_TRUE(FAILED(cut.Load(f))) << n;
    EXPECT_EQ(cut.GetDataLength(), 0u);
  }
}

TEST(IdListVar, RecordsReadAsHexIds) {
  // The count 2 is followed by two records of 18 bytes: 2 filler bytes, 7 id bytes and 9 filler
  // bytes, 38 bytes in all. The 0xEE filler must not appear in the text.
  Bytes data = {2, 0};
  const Bytes ids[] = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32}};
  for (const Bytes& id : ids) {
    data.insert(data.end(), {0xEE, 0xEE});
    data.insert(data.end(), id.begin(), id.end());
    data.insert(data.end(), 9, 0xEE);
  }
  CIdListVar list(MainModel());
  EXPECT_EQ(list.GetNameText(), " ");
  EXPECT_EQ(list.GetHeader()[5], 0xAA);
  ASSERT_EQ(list.SetData(data), S_OK);
  std::string text;
  EXPECT_GT(list.GetText(text), 0u);
  // The last two id bytes are shown in swapped order: AB CD reads as "CDAB" and 54 32 as "3254".
  EXPECT_EQ(text, "0123456789CDAB,FEDCBA98763254");

  // Cut records are refused, and the list stays as it was. (A cut to the
  // count plus 2 bytes is the token data of a host's text, which is taken.)
  for (size_t n = 1; n < data.size(); ++n) {
    // With a count of 2 this skips n = 4, the one length that is also valid as text data.
    if (n == 2u + data[0]) continue;
    Bytes cut(data.begin(), data.begin() + n);
    EXPECT_EQ(list.SetData(cut), LINK_E_NO_DATA) << n;
  }
  list.GetText(text);
  EXPECT_EQ(text, "0123456789CDAB,FEDCBA98763254");

  // Through its variable file, byte-exact; every cut of the file is refused.
  platform::FakeClock clock{{2026, 12, 15, 1, 21, 0}};
  platform::ScopedClock scoped{clock};
  MemoryFile file;
  ASSERT_EQ(list.Save(file), S_OK);
  CIdListVar back(MainModel());
  MemoryFile in(file.bytes());
  ASSERT_EQ(back.Load(in), S_OK);
  EXPECT_EQ(ToBytes(back.GetData()), data);
  MemoryFile again;
  ASSERT_EQ(back.Save(again), S_OK);
  EXPECT_EQ(again.bytes(), file.bytes());
  for (size_t n = 0; n < file.bytes().size() - 2; ++n) {
    CIdListVar cut(MainModel());
    MemoryFile f(Bytes(file.bytes().begin(), file.bytes().begin() + n));
    EXPECT_TRUE(FAILED(cut.Load(f))) << n;
    EXPECT_EQ(cut.GetDataLength(), 0u) << n;
  }
}

TEST(IdListVar, NameHeaderAndTextAsAString) {
  platform::FakeClock clock{{2026, 12, 15, 1, 21, 0}};
  platform::ScopedClock scoped{clock};
  for (const ModelProfile* model : {&MainModel(), &SecondModel()}) {
    SCOPED_TRACE(model->name);
    CIdListVar list(*model);
    // A missing name is an error, yet a name that is given has no effect: after Init with
    // "ANYTHING" the name is still a single space.
    EXPECT_EQ(list.SetNameText(std::nullopt), LINK_E_NO_NAME);
    ASSERT_EQ(list.Init("ANYTHING", "abc,12"), S_OK);
    EXPECT_EQ(list.GetNameText(), " ");
    std::string text;
    list.GetText(text);
    // Text from a host comes back in upper case.
    EXPECT_EQ(text, "ABC,12");
    // A host's text saved to a file loads back as the same text.
    MemoryFile file;
    ASSERT_EQ(list.Save(file), S_OK);
    CIdListVar back(*model);
    MemoryFile in(file.bytes());
    ASSERT_EQ(back.Load(in), S_OK);
    back.GetText(text);
    EXPECT_EQ(text, "ABC,12");
    MemoryFile again;
    ASSERT_EQ(back.Save(again), S_OK);
    EXPECT_EQ(again.bytes(), file.bytes());
    // The type byte of a header is not compared.
    EXPECT_EQ(back.SetHeader(Header(*model, 0x04, {0xAA})), S_OK);
  }
}

}  // namespace
}  // namespace qwlink
