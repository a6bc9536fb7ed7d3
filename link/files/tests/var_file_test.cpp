/*
 * Checks how calculator variables become files and come back: singly, as groups, and by path.
 * File, Entry and OldEntry build the expected images byte by byte without the code under test;
 * Save is compared with them and Load is fed from them, whole, altered or cut short. Group
 * conversion is first tried directly through GroupDataToEntries and EntriesToGroupData, then
 * through Load and Save of a group variable. Default file comments contain the time, so the
 * fixture pins the clock before a test body runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/files/file_replace.h"
#include "link/vars/calc_var.h"
#include "link/files/var_file_format.h"
#include "link/files/var_file_handle.h"
#include "link/common/link_errors.h"
#include "link/vars/tests/test_vars.h"
#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using testing::TestVar;
using Bytes = std::vector<uint8_t>;

Bytes Str(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The field is exactly 42 bytes: shorter text is padded with zeros, longer text is cut.
Bytes Comment(std::string_view text) {
  Bytes c = Str(text);
  c.resize(42, 0);
  return c;
}

Bytes Le16(size_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// Adds the bytes of the entries alone, modulo 65536; signature, comment and length word stay out
// of the sum.
Bytes SumOf(const Bytes& entries) {
  unsigned s = 0;
  for (uint8_t b : entries) s += b;
  return Le16(s & 0xFFFF);
}

// Fixed layout: 8 signature bytes, 3 more, 42 of comment and the 16-bit length N make 55 bytes,
// then the entries and their 2-byte sum. The offsets 11, 53 and 55 used in the tests come from
// here.
Bytes File(std::string_view sig, std::string_view comment, const Bytes& entries) {
  return Cat({Str(sig), {0x1A, 0x0A, 0x00}, Comment(comment), Le16(entries.size()), entries, SumOf(entries)});
}

// A 15-byte-header entry.
Bytes Entry(uint8_t type, std::string_view name, const Bytes& data, uint8_t version = 0, uint8_t flag = 0) {
  Bytes n = Str(name);
  n.resize(8, 0);
  // The data size is written twice, at offsets 2 and 15 of the entry, so an entry is 17 bytes
  // longer than its data.
  return Cat({{13, 0}, Le16(data.size()), {type}, n, {version, flag}, Le16(data.size()), data});
}

// The older 13-byte-header entry (also the second model's only form).
Bytes OldEntry(uint8_t type, std::string_view name, const Bytes& data) {
  Bytes n = Str(name);
  n.resize(8, 0);
  // Without the version and flag bytes the overhead is 15 bytes, and the leading length word is 11
  // instead of 13.
  return Cat({{11, 0}, Le16(data.size()), {type}, n, Le16(data.size()), data});
}

// Fits the single-variable tests, but not a group: there a real must have 9 data bytes, and one of
// 10 is refused.
const Bytes kTen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

class VarFileTest : public ::testing::Test {
 protected:
  // scoped_ is built from clock_, so it must be declared after it; members are destroyed in
  // reverse order, which ends scoped_ while the clock still exists.
  platform::FakeClock clock_{{2026, 12, 15, 1, 21, 0}};
  platform::ScopedClock scoped_{clock_};
};

// 55 bytes up to the entry, 17 of entry overhead, 10 of data and 2 of sum make 84.
TEST_F(VarFileTest, TenDataBytesGiveTheGolden84ByteFile) {
  TestVar v(MainModel(), 0x00);
  ASSERT_EQ(v.SetNameText("A"), S_OK);
  ASSERT_EQ(v.SetData(kTen), S_OK);
  MemoryFile f;
  ASSERT_EQ(v.Save(f), S_OK);
  const Bytes expected = File("**QWK5F*", "Real file 12/15/26, 01:21", Entry(0x00, "A", kTen));
  ASSERT_EQ(expected.size(), 84u);
  EXPECT_EQ(f.bytes(), expected);
  // N, low byte first: 17 + 10 = 27.
  EXPECT_EQ(f.bytes()[53], 27);
  EXPECT_EQ(f.bytes()[54], 0);
}

// The text "Empty" stands for no comment and is replaced by the type and the current time. A
// comment of 42 characters or more fills the field, so whoever reads it must stop at 42 and not
// look for a zero.
TEST_F(VarFileTest, CommentRules) {
  struct Case {
    std::string comment;
    std::string written;
  } cases[] = {
      {"Empty", "Real file 12/15/26, 01:21"},
      {"my numbers", "my numbers"},
      {std::string(50, 'c'), std::string(42, 'c')},  // cut, no terminator
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    TestVar v(MainModel(), 0x00);
    v.SetNameText("A");
    v.SetData(kTen);
    v.SetComment(c.comment);
    MemoryFile f;
    ASSERT_EQ(v.Save(f), S_OK);
    EXPECT_EQ(Bytes(f.bytes().begin() + 11, f.bytes().begin() + 53), Comment(c.written));
  }
}

// Both saves use the same variable, so the rest of the comment field has to be zeroed again before
// the second one; otherwise "short" would be followed by the end of the longer text.
TEST_F(VarFileTest, SavingAgainWithAShorterCommentLeavesNoTail) {
  TestVar v(MainModel(), 0x00);
  v.SetNameText("A");
  v.SetData(kTen);
  MemoryFile first, second;
  v.SetComment("a rather long comment");
  ASSERT_EQ(v.Save(first), S_OK);
  v.SetComment("short");
  ASSERT_EQ(v.Save(second), S_OK);
  EXPECT_EQ(Bytes(second.bytes().begin() + 11, second.bytes().begin() + 53), Comment("short"));
}

// All refusals share one MemoryFile, so its staying empty shows that the checks come before the
// first write. A variable with neither name nor data reports the missing name, as the test of
// saving by path relies on.
TEST_F(VarFileTest, SaveRefusesWhatCannotBeWritten) {
  MemoryFile f;
  TestVar no_name(MainModel(), 0x00);
  no_name.SetData(kTen);
  EXPECT_EQ(no_name.Save(f), LINK_E_NO_NAME);
  TestVar no_data(MainModel(), 0x00);
  no_data.SetNameText("A");
  EXPECT_EQ(no_data.Save(f), LINK_E_NO_HEADER);
  EXPECT_TRUE(f.bytes().empty());

  // 65535 data bytes would need N = 65552.
  TestVar big(MainModel(), 0x04);
  big.SetNameText("S");
  ASSERT_EQ(big.SetData(Bytes(0xFFFF, 1)), S_OK);
  EXPECT_EQ(big.Save(f), LINK_E_NO_DATA);
  EXPECT_TRUE(f.bytes().empty());
}

// The limits 0 to 83 cut the 84-byte file in every one of its parts, so no write may go unchecked.
TEST_F(VarFileTest, ShortWritesFailAtEveryPoint) {
  TestVar v(MainModel(), 0x00);
  v.SetNameText("A");
  v.SetData(kTen);
  for (size_t limit = 0; limit < 84; ++limit) {
    MemoryFile f;
    f.set_write_limit(limit);
    EXPECT_EQ(v.Save(f), LINK_E_FILE_WRITE) << limit;
  }
}

// The seekable file is written from its start, covering the 5 old bytes, and ends with 84. The
// unseekable one goes on from position 5 and ends with 5 + 84 = 89.
TEST_F(VarFileTest, SaveRewindsSeekableFilesOnly) {
  TestVar v(MainModel(), 0x00);
  v.SetNameText("A");
  v.SetData(kTen);
  MemoryFile disk(Bytes(5, 0xEE));
  disk.set_pos(5);
  ASSERT_EQ(v.Save(disk), S_OK);
  EXPECT_EQ(disk.bytes().size(), 84u);
  MemoryFile pipe(Bytes(5, 0xEE));
  pipe.set_pos(5);
  pipe.set_unseekable(true);
  ASSERT_EQ(v.Save(pipe), S_OK);
  EXPECT_EQ(pipe.bytes().size(), 89u);
}

// Whatever form the file has, the variable keeps a 15-byte header. For the older forms that means
// a length word of 13 in place of 11, and version and flag bytes of 0.
TEST_F(VarFileTest, LoadReadsEveryFormOfTheMainModel) {
  struct Case {
    const char* what;
    Bytes file;
    uint8_t flag;
  } cases[] = {
      {"current", File("**QWK5F*", "x", Entry(0x00, "B", kTen, 0, 0x80)), 0x80},
      {"older QWK5", File("**QWK5**", "x", OldEntry(0x00, "B", kTen)), 0},
      {"older QWK2", File("**QWK2**", "x", OldEntry(0x00, "B", kTen)), 0},
      {"byte 6 not F", File("**QWK5x*", "x", OldEntry(0x00, "B", kTen)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestVar v(MainModel(), 0x00);
    MemoryFile f(c.file);
    ASSERT_EQ(v.Load(f), S_OK);
    EXPECT_EQ(v.GetNameText(), "B");
    Bytes widened = Entry(0x00, "B", kTen, 0, c.flag);
    // The first 15 bytes of an entry are the header; the repeated size and the data follow.
    widened.resize(15);
    EXPECT_EQ(Bytes(v.GetHeader().begin(), v.GetHeader().end()), widened);
    EXPECT_EQ(Bytes(v.GetData().begin(), v.GetData().end()), kTen);
    EXPECT_EQ(v.GetMemoryType(), c.flag);
  }
}

// Since loading widens the header, saving needs no memory of the form it came from. The comment is
// set by hand so that the whole file can be compared.
TEST_F(VarFileTest, AFileReadInAnOlderFormIsWrittenInTheCurrentOne) {
  TestVar v(MainModel(), 0x00);
  MemoryFile in(File("**QWK2**", "old", OldEntry(0x00, "A", kTen)));
  ASSERT_EQ(v.Load(in), S_OK);
  v.SetComment("Real file 12/15/26, 01:21");
  MemoryFile out;
  ASSERT_EQ(v.Save(out), S_OK);
  EXPECT_EQ(out.bytes(), File("**QWK5F*", "Real file 12/15/26, 01:21", Entry(0x00, "A", kTen)));
}

// The main model refuses the second model's signature even though the entry behind it has a layout
// it reads under its own older signatures.
TEST_F(VarFileTest, LoadRefusesForeignFiles) {
  TestVar v(MainModel(), 0x00);
  MemoryFile k3(File("**QWK3**", "", OldEntry(0x00, "A", kTen)));
  EXPECT_EQ(v.Load(k3), LINK_E_NOT_VAR_FILE);
  MemoryFile junk(Bytes(100, 'x'));
  EXPECT_EQ(v.Load(junk), LINK_E_NOT_VAR_FILE);
  // The class's own header check is passed on.
  MemoryFile other(File("**QWK5F*", "", Entry(0x04, "A", kTen)));
  EXPECT_EQ(v.Load(other), LINK_E_BAD_NAME);
}

TEST_F(VarFileTest, SecondModelWritesAndReadsOnlyItsOwnForm) {
  TestVar v(SecondModel(), 0x00);
  ASSERT_EQ(v.SetNameText("A"), S_OK);
  ASSERT_EQ(v.SetData(kTen), S_OK);
  MemoryFile f;
  ASSERT_EQ(v.Save(f), S_OK);
  const Bytes expected = File("**QWK3**", "Real file 12/15/26, 01:21", OldEntry(0x00, "A", kTen));
  EXPECT_EQ(f.bytes(), expected);
  EXPECT_EQ(f.bytes()[53], 25);  // N = D + 15

  TestVar back(SecondModel(), 0x00);
  MemoryFile in(expected);
  ASSERT_EQ(back.Load(in), S_OK);
  EXPECT_EQ(back.GetNameText(), "A");
  EXPECT_EQ(back.GetHeaderLength(), 13u);

  MemoryFile main_file(File("**QWK5F*", "", Entry(0x00, "A", kTen)));
  EXPECT_EQ(back.Load(main_file), LINK_E_NOT_VAR_FILE);
}

// Cuts fall inside the signature, comment, length word, entry header and data. Loading must fail
// for all of them up to the last data byte and succeed from there on.
TEST_F(VarFileTest, EveryCutOfAValidFileFailsCleanly) {
  const Bytes files[] = {
      File("**QWK5F*", "c", Entry(0x00, "A", kTen)),
      File("**QWK2**", "c", OldEntry(0x00, "A", kTen)),
  };
  for (const Bytes& full : files) {
    // Without its sum the file still holds the whole variable; the sum is
    // checked where files are identified, not here.
    size_t needed = full.size() - 2;
    for (size_t n = 0; n <= full.size(); ++n) {
      TestVar v(MainModel(), 0x00);
      MemoryFile f(Bytes(full.begin(), full.begin() + n));
      HRESULT hr = v.Load(f);
      if (n < needed) {
        EXPECT_TRUE(FAILED(hr)) << n;
      } else {
        EXPECT_EQ(hr, S_OK) << n;
      }
    }
  }
  // One variable serves for all cuts here, so nothing kept from a failed load may help a later one
  // to succeed.
  TestVar k3(SecondModel(), 0x00);
  const Bytes k3file = File("**QWK3**", "c", OldEntry(0x00, "A", kTen));
  for (size_t n = 0; n < k3file.size() - 2; ++n) {
    MemoryFile f(Bytes(k3file.begin(), k3file.begin() + n));
    EXPECT_TRUE(FAILED(k3.Load(f))) << n;
  }
}

// Load may replace name, header, data and file header only after the whole entry has been read.
// The old value differs from the file's in name, length and content, so a partial takeover would
// show in one of the comparisons.
TEST_F(VarFileTest, ACutFileLeavesAVariableThatHoldsAValueAsItWas) {
  const Bytes nine = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  const Bytes files[] = {
      File("**QWK5F*", "", Entry(0x00, "B", kTen)),
      File("**QWK2**", "", OldEntry(0x00, "B", kTen)),
  };
  for (const Bytes& full : files) {
    for (size_t n = 0; n < full.size() - 2; ++n) {
      SCOPED_TRACE(n);
      TestVar v(MainModel(), 0x00);
      ASSERT_EQ(v.SetNameText("A"), S_OK);
      ASSERT_EQ(v.SetData(nine), S_OK);
      const Bytes header(v.GetHeader().begin(), v.GetHeader().end());
      const Bytes file_header(v.GetFileHeader().begin(), v.GetFileHeader().end());
      MemoryFile f(Bytes(full.begin(), full.begin() + n));
      EXPECT_TRUE(FAILED(v.Load(f)));
      EXPECT_EQ(v.GetNameText(), "A");
      EXPECT_EQ(Bytes(v.GetHeader().begin(), v.GetHeader().end()), header);
      EXPECT_EQ(Bytes(v.GetData().begin(), v.GetData().end()), nine);
      EXPECT_EQ(Bytes(v.GetFileHeader().begin(), v.GetFileHeader().end()), file_header);
    }
  }
}

// Only the second copy of the size is changed; the first, at 55 + 2, and N still describe 10
// bytes. The size in front of the data must therefore be checked against what the file holds
// before it is used.
TEST_F(VarFileTest, AnEntryLongerThanTheFileIsRefused) {
  Bytes file = File("**QWK5F*", "", Entry(0x00, "A", kTen));
  file[55 + 15] = 0xFF;  // repeated data size claims 0xFF0A bytes
  file[55 + 16] = 0xFF;
  TestVar v(MainModel(), 0x00);
  MemoryFile f(file);
  EXPECT_EQ(v.Load(f), LINK_E_NOT_VAR_FILE);
  EXPECT_EQ(v.GetDataLength(), 0u);
}

// --- groups ------------------------------------------------------------------

// Packed group members: a real "A", a real list "L1" of 3 elements, a program "PRG".
Bytes PackedMembers() {
  // Parentheses matter: Bytes(9, 0x11) is nine bytes of 0x11, while braces would make two bytes.
  Bytes real(9, 0x11);
  Bytes list = Cat({Le16(3), Bytes(27, 0x22)});
  Bytes prog = Cat({Le16(4), {0xDE, 0x2A, 0x41, 0x2A}});
  // A member starts with type, flag, version and three zeros. The real's name is a fixed 3 bytes;
  // list and program have a length byte and then the name. The members take 6 + 3 + 9 = 18, 6 + 4
  // + 29 = 39 and 6 + 4 + 6 = 16 bytes, and the cut test depends on these sizes.
  return Cat({{0x00, 0x80, 0x00, 0, 0, 0}, Str("A"), {0, 0}, real,
               {0x01, 0x00, 0x00, 0, 0, 0}, {3, 0x5D, 0x00, 0x00}, list,
               {0x05, 0x80, 0x01, 0, 0, 0}, {3}, Str("PRG"), prog});
}

// The same three variables as file entries of 26, 46 and 23 bytes. Version comes before flag here,
// the reverse of the packed order.
Bytes GroupEntries() {
  Bytes real(9, 0x11);
  Bytes list = Cat({Le16(3), Bytes(27, 0x22)});
  Bytes prog = Cat({Le16(4), {0xDE, 0x2A, 0x41, 0x2A}});
  // The second byte of the name is zero, so the view below needs its explicit length of 2; built
  // from a C string it would end after 0x5D.
  Bytes list_name = {0x5D, 0x00};
  return Cat({Entry(0x00, "A", real, 0, 0x80),
              Entry(0x01, std::string_view(reinterpret_cast<const char*>(list_name.data()), 2), list),
              Entry(0x05, "PRG", prog, 1, 0x80)});
}

// The two directions are not quite symmetric: GroupDataToEntries takes the bare members, while
// EntriesToGroupData puts their 16-bit total size in front.
TEST(GroupPacking, MembersBecomeEntriesAndBack) {
  Bytes entries;
  ASSERT_EQ(GroupDataToEntries(PackedMembers(), entries), S_OK);
  EXPECT_EQ(entries, GroupEntries());
  // The list member of v = 3 has data size 9 * 3 + 2.
  EXPECT_EQ(entries[26 + 2], 29);

  Bytes group;
  ASSERT_EQ(EntriesToGroupData(entries, 15, group), S_OK);
  EXPECT_EQ(group, Cat({Le16(PackedMembers().size()), PackedMembers()}));
}

TEST(GroupPacking, ListNamedByTheListTokenGetsNameLengthThree) {
  Bytes name = {0x5D, 0x00};
  Bytes entry = Entry(0x01, std::string_view(reinterpret_cast<const char*>(name.data()), 2),
                      Cat({Le16(0)}));
  Bytes group;
  ASSERT_EQ(EntriesToGroupData(entry, 15, group), S_OK);
  // Past the 2-byte total and the 6 fixed bytes lies the name length. It is 3 although the name is
  // 0x5D and one zero, so it cannot be found by counting up to the first zero.
  EXPECT_EQ(group[2 + 6], 3);
}

// Packed members carry no size, so it follows from type and leading bytes: list of 2, 2 * 9 + 2 =
// 20; type 0x0D, 2 * 18 + 2 = 38; matrix 2 by 3, 6 * 9 + 2 = 56; type 0x04 with count 5, 5 + 2 =
// 7.
TEST(GroupPacking, DataLengthsByType) {
  struct Case {
    uint8_t type;
    Bytes lead;  // the start of the data
    size_t length;
  } cases[] = {
      {0x00, {}, 9},           {0x0C, {}, 18},           {0x01, {2, 0}, 20},
      {0x0D, {2, 0}, 38},      {0x02, {2, 3}, 56},       {0x04, {5, 0}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    Bytes data = c.lead;
    data.resize(c.length, 0);
    // Of the types in this table only these two carry a name-length byte; the others have the
    // fixed 3-byte name.
    bool named = c.type == 0x01 || c.type == 0x0D;
    Bytes member = Cat({{c.type, 0, 0, 0, 0, 0}, named ? Bytes{1, 'X'} : Bytes{'X', 0, 0}, data});
    Bytes entries;
    ASSERT_EQ(GroupDataToEntries(member, entries), S_OK);
    EXPECT_EQ(entries.size(), c.length + 17);
    EXPECT_EQ(entries[2] | entries[3] << 8, int(c.length));
  }
}

// The two directions report bad input differently: LINK_E_NO_DATA when unpacking members, E_FAIL
// when packing entries.
TEST(GroupPacking, BadInputFails) {
  Bytes entries;
  // A name longer than the 8-byte name field.
  EXPECT_EQ(GroupDataToEntries(Bytes{0x05, 0, 0, 0, 0, 0, 9, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 1, 0, 0},
                               entries),
            LINK_E_NO_DATA);
  // A list whose 9 * v + 2 does not fit 16 bits.
  EXPECT_EQ(GroupDataToEntries(Bytes{0x01, 0, 0, 0, 0, 0, 1, 'X', 0xFF, 0xFF}, entries), LINK_E_NO_DATA);
  Bytes group;
  Bytes entry = GroupEntries();
  // Leaves the 17 bytes of overhead and 3 of the real's 9 data bytes.
  entry.resize(20);
  EXPECT_EQ(EntriesToGroupData(entry, 15, group), E_FAIL);
  Bytes short_header = {2, 0, 0, 0};  // header length 2 holds no type or name
  EXPECT_EQ(EntriesToGroupData(short_header, 15, group), E_FAIL);
}

// Neither function is told how many members to expect, so a cut between two of them cannot be
// noticed here. Those positions are 18 and 57 for members, 26 and 72 for entries; no result is
// asserted there or for empty input.
TEST(GroupPacking, EveryCutFailsCleanly) {
  const Bytes members = PackedMembers();
  const Bytes entries = GroupEntries();
  for (size_t n = 0; n < members.size(); ++n) {
    Bytes out;
    HRESULT hr = GroupDataToEntries(std::span(members).first(n), out);
    // A cut at a member boundary is a smaller group.
    if (n != 0 && n != 18 && n != 18 + 39) {
      EXPECT_TRUE(FAILED(hr)) << n;
    }
  }
  for (size_t n = 0; n < entries.size(); ++n) {
    Bytes out;
    HRESULT hr = EntriesToGroupData(std::span(entries).first(n), 15, out);
    if (n != 0 && n != 26 && n != 26 + 46) {
      EXPECT_TRUE(FAILED(hr)) << n;
    }
  }
}

// The high bit must be dropped before the type selects the name form and data length. Otherwise
// 0x8D would not be treated as 0x0D and its name would be packed without the length byte.
TEST(GroupPacking, TypeBytesWithHighBitsSettleAfterOneRound) {
  // 0x80: a real with a high bit; 0x8D: a high bit over the type 0x0D, whose
  // packed form has a name-length byte.
  const Bytes entries = Cat({Entry(0x80, "A", Bytes(9, 0x11)), Entry(0x8D, "CAT", Cat({Le16(1), Bytes(18, 0x33)}))});
  Bytes group;
  ASSERT_EQ(EntriesToGroupData(entries, 15, group), S_OK);
  EXPECT_EQ(group[2], 0x00);
  EXPECT_EQ(group[2 + 6 + 3 + 9], 0x0D);
  Bytes back;
  // Skips the total size, which GroupDataToEntries does not expect.
  ASSERT_EQ(GroupDataToEntries(std::span(group).subspan(2), back), S_OK);
  EXPECT_EQ(back, Cat({Entry(0x00, "A", Bytes(9, 0x11)), Entry(0x0D, "CAT", Cat({Le16(1), Bytes(18, 0x33)}))}));
  Bytes again;
  ASSERT_EQ(EntriesToGroupData(back, 15, again), S_OK);
  EXPECT_EQ(again, group);
}

// Packed data keeps no size of its own, so an entry that disagrees with its type would shift all
// members behind it. A list of 3 needs 29 bytes and has 20 here; a 0 by 3 matrix needs 2 and has
// 56.
TEST(GroupPacking, AnEntryWhoseSizeItsTypeDoesNotGiveIsRefused) {
  struct Case {
    const char* what;
    Bytes entry;
    HRESULT expected;
  };
  const Case cases[] = {
      {"real of 9 bytes", Entry(0x00, "A", Bytes(9, 0x11)), S_OK},
      {"real of 10 bytes", Entry(0x00, "A", Bytes(10, 0x11)), E_FAIL},
      {"list of 2 as 2 reals", Entry(0x01, "L", Cat({Le16(2), Bytes(18, 0x22)})), S_OK},
      {"list of 3 with 2 reals", Entry(0x01, "L", Cat({Le16(3), Bytes(18, 0x22)})), E_FAIL},
      {"matrix 0 x 3 with 6 reals", Entry(0x02, "\x5C\x02", Cat({{0, 3}, Bytes(54, 0x33)})), E_FAIL},
      {"matrix 3 x 2 with 6 reals", Entry(0x02, "\x5C\x02", Cat({{3, 2}, Bytes(54, 0x33)})), S_OK},
      {"program without its count", Entry(0x05, "P", Bytes(1, 0xDE)), E_FAIL},
  };
  for (const Case& c : cases) {
    Bytes group;
    EXPECT_EQ(EntriesToGroupData(c.entry, 15, group), c.expected) << c.what;
  }
}

class GroupFileTest : public VarFileTest {};

// A group file holds the members' names but not the group's, so the name is set before loading and
// has to survive it.
TEST_F(GroupFileTest, GroupFilesRoundTripByteIdentical) {
  const Bytes file = File("**QWK5F*", "Group file 12/15/26, 01:21", GroupEntries());
  TestVar g(MainModel(), 0x17, "Group");
  g.SetNameText("GRP");
  MemoryFile in(file);
  ASSERT_EQ(g.Load(in), S_OK);
  EXPECT_EQ(g.GetHeader()[13], 1);     // version 1
  EXPECT_EQ(g.GetHeader()[14], 0x80);  // archived
  EXPECT_EQ(g.GetNameText(), "GRP");
  EXPECT_EQ(Bytes(g.GetData().begin(), g.GetData().end()), Cat({Le16(PackedMembers().size()), PackedMembers()}));
  MemoryFile out;
  ASSERT_EQ(g.Save(out), S_OK);
  EXPECT_EQ(out.bytes(), file);
}

// Groups accept fewer signatures than single variables: "**QWK2**" and "**QWK5x*" load in the
// tests above but are refused here.
TEST_F(GroupFileTest, OlderGroupFormLoadsAndOthersAreRefused) {
  Bytes real(9, 0x11);
  const Bytes old = File("**QWK5**", "", Cat({OldEntry(0x00, "A", real), OldEntry(0x00, "B", real)}));
  TestVar g(MainModel(), 0x17, "Group");
  g.SetNameText("G");
  MemoryFile in(old);
  ASSERT_EQ(g.Load(in), S_OK);
  const Bytes packed = Cat({Le16(2 * 18), {0, 0, 0, 0, 0, 0}, Str("A"), {0, 0}, real,
                            {0, 0, 0, 0, 0, 0}, Str("B"), {0, 0}, real});
  EXPECT_EQ(Bytes(g.GetData().begin(), g.GetData().end()), packed);

  for (const char* sig : {"**QWK2**", "**QWK5x*", "**QWK3**"}) {
    MemoryFile f(File(sig, "", OldEntry(0x00, "A", real)));
    EXPECT_EQ(g.Load(f), LINK_E_NOT_VAR_FILE) << sig;
  }
  // N larger than the entries that are there.
  Bytes lying = File("**QWK5F*", "", Entry(0x00, "A", real));
  // N becomes 255 while only 26 bytes of entries are present.
  lying[53] = 0xFF;
  MemoryFile f(lying);
  EXPECT_EQ(g.Load(f), LINK_E_NOT_VAR_FILE);
}

// Unlike the bare conversion, a file cut between two members fails too, because N still counts the
// missing ones.
TEST_F(GroupFileTest, EveryCutOfAGroupFileFailsCleanly) {
  const Bytes file = File("**QWK5F*", "", GroupEntries());
  for (size_t n = 0; n < file.size() - 2; ++n) {
    TestVar g(MainModel(), 0x17, "Group");
    g.SetNameText("G");
    MemoryFile f(Bytes(file.begin(), file.begin() + n));
    EXPECT_TRUE(FAILED(g.Load(f))) << n;
  }
}

TEST_F(GroupFileTest, GroupsTooLargeForTheFileAreRefused) {
  // 3000 packed reals (54000 bytes) give entries of 3000 * 26 bytes, beyond 16 bits.
  Bytes members;
  for (int i = 0; i < 3000; ++i) {
    const Bytes real = Cat({{0, 0, 0, 0, 0, 0, 'A', 0, 0}, Bytes(9, 0)});
    members.insert(members.end(), real.begin(), real.end());
  }
  TestVar g(MainModel(), 0x17, "Group");
  g.SetNameText("G");
  // The packed form, 54000 bytes and the size word, still fits 16 bits, so the data is accepted
  // and the limit is met only when Save expands it to 78000.
  ASSERT_EQ(g.SetData(Cat({Le16(members.size()), members})), S_OK);
  MemoryFile out;
  EXPECT_EQ(g.Save(out), LINK_E_NO_DATA);
  EXPECT_TRUE(out.bytes().empty());
}

// --- saving by path ------------------------------------------------------------

class SaveByPathTest : public VarFileTest {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("qw_varfile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  // GoogleTest calls this even after a failed ASSERT in the test body, so the directory does not
  // outlive the test.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// A failed save must leave the old content in place, and the directory count of 1 shows that no
// temporary file stays behind either.
TEST_F(SaveByPathTest, SaveReplacesTheFileOnlyWhenItSucceeds) {
  const std::string path = (dir_ / "A.var").string();
  { std::ofstream(path) << "precious"; }
  TestVar empty(MainModel(), 0x00);
  EXPECT_EQ(SaveVariableFile(path, empty), LINK_E_NO_NAME);
  std::ifstream kept(path);
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "precious");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);

  TestVar v(MainModel(), 0x00);
  v.SetNameText("A");
  v.SetData(kTen);
  ASSERT_EQ(SaveVariableFile(path, v), S_OK);
  EXPECT_EQ(std::filesystem::file_size(path), 84u);
  TestVar back(MainModel(), 0x00);
  ASSERT_EQ(LoadVariableFile(path, back), S_OK);
  EXPECT_EQ(back.GetNameText(), "A");
  EXPECT_TRUE(FAILED(LoadVariableFile((dir_ / "missing").string(), back)));
  // Missing parent directories are not created; the save fails.
  EXPECT_TRUE(FAILED(SaveVariableFile((dir_ / "no" / "such" / "dir").string(), v)));
}

}  // namespace
}  // namespace qwlink
