// The transformation in memory: reading, the length rule, the header field and
// the record layout written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "tools/padhex/padhex.h"
#include "tools/padhex/tests/hex_fixtures.h"

namespace padhex {
namespace {

using namespace padhex_test;

// Uses EXPECT, since the ASSERT macros work only in functions returning void; after a failure the
// caller still gets the image. The pages must be allocated before the read, because at() indexes
// them without a check.
HexImage ReadBack(const std::string& text) {
  HexImage image;
  EXPECT_TRUE(image.pages.AllocatePages());
  const platform::Result status = ReadHexFile(Bytes(text), image);
  EXPECT_TRUE(status.ok()) << status.message();
  return image;
}

// When PadHexText fails, the test is marked failed and the result keeps its defaults: empty text,
// length 0, not padded.
PadResult Pad(const std::string& text) {
  PadResult result;
  const platform::Result status = PadHexText(Bytes(text), result);
  EXPECT_TRUE(status.ok()) << FormatError(status);
  return result;
}

// Sets the image by hand to test the writer alone: pages 0 to 4 go out full and page 5 with 32
// bytes, all 0xFF.
TEST(PadhexRecords, PageAndDataRecordsHaveTheFixedForm) {
  HexImage image;
  ASSERT_TRUE(image.pages.AllocatePages());
  image.has_data = true;
  image.highest_page = 5;
  image.end_offset = 31;
  const std::string text = WriteHexFile(image);
  EXPECT_NE(text.find(":020000020000FC\r\n"), std::string::npos);
  EXPECT_NE(text.find(":020000020005F7\r\n"), std::string::npos);
  // Pages 0 to 4 start with the same data record, so only the end record right behind it ties this
  // match to page 5. The sum is 0x20 + 0x40 + 32 * 0xFF, whose low byte is 0x40, hence the
  // checksum C0.
  EXPECT_NE(text.find(":20400000" + std::string(64, 'F') + "C0\r\n:00000001FF\r\n"), std::string::npos);
}

// The end offset is that of the input, while the length counts the added byte. For page 2 and
// 0x36, the end 0x8036 gives n = 0x8037, which is 55 mod 64; with the byte added the length is
// 0x8037 - 5 = 0x8032.
struct LengthCase {
  unsigned page;
  uint32_t end_offset;
  uint32_t length;  // header length written
  bool padded;
};

class PadhexLength : public testing::TestWithParam<LengthCase> {};

TEST_P(PadhexLength, AvoidsBothResiduesAndWritesTheLength) {
  const LengthCase c = GetParam();
  const PadResult result = Pad(AppText(c.page, c.end_offset));
  EXPECT_EQ(result.length, c.length);
  EXPECT_EQ(result.padded, c.padded);
  // The added byte must not land on the other forbidden residue.
  EXPECT_FALSE(IsForbiddenLength(result.length));

  const HexImage out = ReadBack(result.text);
  EXPECT_EQ(out.pages.at(0, 0), 0x80);  // the tag stays
  EXPECT_EQ(out.pages.at(0, 1), 0x0F);
  EXPECT_EQ(out.pages.at(0, 2), c.length >> 24);
  EXPECT_EQ(out.pages.at(0, 3), (c.length >> 16) & 0xFF);
  EXPECT_EQ(out.pages.at(0, 4), (c.length >> 8) & 0xFF);
  EXPECT_EQ(out.pages.at(0, 5), c.length & 0xFF);
  EXPECT_EQ(out.highest_page, c.page);
  EXPECT_EQ(out.end_offset, c.end_offset + (c.padded ? 1 : 0));
  // Holds even when the input ends at offset 5, inside the length field: the length written there
  // is 0, and so is the fixture byte.
  EXPECT_EQ(out.pages.at(c.page, c.end_offset), AppByte(c.page, c.end_offset));
  if (c.padded) {
    // An unwritten byte would read back as 0xFF, so 0x00 proves that the added byte is in the
    // text.
    EXPECT_EQ(out.pages.at(c.page, c.end_offset + 1), 0x00);
  }
}

// On page 0, n is the end offset plus 1, since the header length is the end minus 5 and n adds 6
// to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PadhexLength,
    testing::Values(LengthCase{0, 0x30, 0x2B, false},    // n = 49
                    LengthCase{0, 0x36, 0x32, true},     // n = 55 mod 64
                    LengthCase{0, 0x76, 0x72, true},     // n = 119: 55 mod 64, not 61 mod 128
                    LengthCase{0, 0x3C, 0x38, true},     // n = 61 mod 128
                    LengthCase{0, 0x7C, 0x77, false},    // n = 125: 61 mod 64 only
                    LengthCase{0, 5, 0, false},          // nothing behind the length field
                    LengthCase{1, 0x3FFF, 0x7FFA, false},  // full pages: n = 0x8000
                    LengthCase{2, 0x36, 0x8032, true},   // page arithmetic on the last page
                    LengthCase{1, 0x3C, 0x4038, true}),
    [](const testing::TestParamInfo<LengthCase>& info) {
      // Test names must be unique and hold only letters, digits and underscores; page and end
      // offset together differ in each case, as in page0_end0036.
      char name[40];
      std::snprintf(name, sizeof name, "page%u_end%04X", info.param.page, unsigned(info.param.end_offset));
      return std::string(name);
    });

// Here n = 0x5235, which is 53 in both moduli, so no added byte disturbs the counts below.
TEST(PadhexLayout, TwoPagesGiveFullRecordsThenAShorterLast) {
  const PadResult result = Pad(AppText(1, 0x1234));
  const std::vector<std::string> lines = CrLfLines(result.text);
  // Page record, 512 records of page 0, page record, 0x1235 bytes in 145 full
  // records and one of 21, end record.
  ASSERT_EQ(lines.size(), 1u + 512 + 1 + 146 + 1);
  EXPECT_EQ(lines[0], ":020000020000FC");
  EXPECT_EQ(lines[1].substr(0, 9), ":20400000");
  EXPECT_EQ(lines[2].substr(0, 9), ":20402000");
  // Record 512 starts at 511 * 32 = 0x3FE0 in the page, which is address 0x7FE0 in the window.
  EXPECT_EQ(lines[512].substr(0, 9), ":207FE000");
  EXPECT_EQ(lines[513], ":020000020001FB");
  // Addresses start again at 0x4000 on each page; only the page record before them tells the pages
  // apart.
  EXPECT_EQ(lines[514].substr(0, 9), ":20400000");
  // 145 full records come first, so this one starts at 145 * 32 = 0x1220 and holds 0x15 = 21
  // bytes.
  EXPECT_EQ(lines[659].substr(0, 9), ":15522000");
  EXPECT_EQ(lines[660], ":00000001FF");
  // CrLfLines splits only at the pair, so a lone CR or LF would remain inside a line.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
  }
  // The list of lines looks the same with or without a final CR LF, so the text itself is checked.
  EXPECT_TRUE(result.text.ends_with(":00000001FF\r\n"));
}

// PadHexFile relies on this to leave its own output untouched. The second text gets a byte on the
// first run, making n = 56, so the second run adds none.
TEST(PadhexLayout, OwnOutputReadsBackToTheSameText) {
  for (const std::string& text : {AppText(0, 0x30), AppText(0, 0x36), AppText(1, 0x1234)}) {
    const PadResult once = Pad(text);
    const PadResult twice = Pad(once.text);
    EXPECT_EQ(twice.text, once.text);
    EXPECT_FALSE(twice.padded);
    EXPECT_EQ(twice.length, once.length);
  }
}

// The last byte is at 0x41, so the length is 0x41 - 5 = 0x3C. The gap from offset 6 to 0x3F is
// filled, including a whole record of 0xFF at 0x4020.
TEST(PadhexLayout, UnwrittenBytesGoOutAsFF) {
  const std::string text = PageRecord(0) + Record(0, 0x4000, {0x80, 0x0F, 0, 0, 0, 0}) +
                           Record(0, 0x4040, {0x11, 0x22}) + EndRecord();
  const PadResult result = Pad(text);
  EXPECT_EQ(result.length, 0x3C);
  const std::vector<std::string> lines = CrLfLines(result.text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], Record(0, 0x4000, [] {
              std::vector<uint8_t> d(32, 0xFF);
              d[0] = 0x80, d[1] = 0x0F, d[2] = d[3] = d[4] = 0, d[5] = 0x3C;
              return d;
            }(), ""));
  EXPECT_EQ(lines[2], Record(0, 0x4020, std::vector<uint8_t>(32, 0xFF), ""));
  EXPECT_EQ(lines[3], Record(0, 0x4040, {0x11, 0x22}, ""));
}

TEST(PadhexRead, OrderOfRecordsDoesNotMatter) {
  std::vector<std::string> records = AppRecords(1, 0x200);
  const std::string in_order = Join(records);
  // Page 1 first, then page 0 with its records backwards.
  const auto page1 = std::find(records.begin(), records.end(), PageRecord(1));
  // Page 1 keeps its page record in front, as data records belong to the page named last before
  // them.
  std::vector<std::string> shuffled(page1, records.end());
  shuffled.push_back(PageRecord(0));
  // The reversed range runs from the record before page 1 down to the first data record. It leaves
  // out page record 0, which is already in place.
  shuffled.insert(shuffled.end(), std::make_reverse_iterator(page1),
                  std::make_reverse_iterator(records.begin() + 1));
  EXPECT_EQ(Pad(Join(shuffled)).text, Pad(in_order).text);
}

TEST(PadhexRead, ReadsWhatItMeetsBetweenRecordsAndOtherSpellings) {
  // The last two bytes give the record letter digits, so the lower-case variant really differs.
  const std::vector<uint8_t> data{0x80, 0x0F, 0, 0, 0, 0, 0xAB, 0xCD};
  const std::string base = Pad(PageRecord(0) + Record(0, 0x4000, data) + EndRecord()).text;
  std::string lower = Record(0, 0x4000, data);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
  const std::string variants[] = {
      // A flash-file header and CR LF lines in front of the records.
      "**QWFL**\x01\x88 header\r\n" + PageRecord(0) + Record(0, 0x4000, data, "\r\n") + EndRecord(),
      PageRecord(0) + lower + EndRecord(),                              // lower-case digits
      Record(0, 0x4000, data),                                          // no page record, no end record
      Record(0x04, 0, {0, 0}) + Record(0, 0x4000, data) + EndRecord(),  // type 04 names the page
      // Reading stops at type 01 and 03; what follows is not looked at.
      Record(0, 0x4000, data) + Record(0x03, 0, {}) + ":zz garbage",
      Record(0, 0x4000, data) + EndRecord() + Record(0, 0x4100, {1, 2, 3}),
      Record(0, 0x4000, {}) + Record(0, 0x4000, data),  // an empty data record
  };
  // Comparing the whole text also catches stray data: the record at 0x4100 behind the end record
  // would move the end and change the length.
  for (const std::string& v : variants) EXPECT_EQ(Pad(v).text, base) << v;
}

TEST(PadhexRead, ErrorsNameTheRecordTheyBelongTo) {
  const std::vector<uint8_t> head{0x80, 0x0F, 0, 0, 0, 0, 1, 2};
  // These are records 1 and 2, so the faulty one appended to them is number 3. The count is of
  // records, not of text lines.
  const std::string ok = PageRecord(0) + Record(0, 0x4000, head);
  struct Case {
    std::string text;
    const char* message;
    int line;  // 0: the failure belongs to no record
  } cases[] = {
      {ok + Record(0, 0x4008, {1, 2}, "\n", 1) + EndRecord(), msg::kBadLrc, 3},
      {ok + Record(0x02, 0, {0, 1}, "\n", -1), msg::kBadLrc, 3},
      {ok + PageRecord(10), msg::kPageOutOfRange, 3},
      {ok + Record(0x02, 0, {0, 0xFF}, "\n", 1), msg::kPageOutOfRange, 3},
      {ok + ":01000002000AF3\n", msg::kPageOutOfRange, 3},  // two bytes, whatever the count says
      {ok + Record(0x05, 0, {0, 0, 0, 0}), msg::kUnknownRecordType, 3},
      {ok + ":02400800G102B3\n", msg::kBadHexDigit, 3},
      {ok + ":024008\n0001B3\n", msg::kBadHexDigit, 3},
      {ok + ":0240080001", msg::kEndOfFileInRecord, 3},
      {ok + ":", msg::kEndOfFileInRecord, 3},
      {ok + Record(0, 0x3FFF, {1}), msg::kAddressOutOfRange, 3},
      {ok + Record(0, 0x8000, {1}), msg::kAddressOutOfRange, 3},
      {ok + Record(0, 0x7FF0, std::vector<uint8_t>(17, 1)), msg::kAddressOutOfRange, 3},
      {ok + Record(0, 0xFFFF, {1, 2}), msg::kAddressOutOfRange, 3},
      {"", msg::kNoData, 0},
      {"not a hex file\n", msg::kNoData, 0},
      {EndRecord() + Record(0, 0x4000, head), msg::kNoData, 0},
      {PageRecord(0) + Record(0, 0x4000, {}) + EndRecord(), msg::kNoData, 0},
      {Record(0, 0x4000, {0x80, 0x0F, 0, 0, 0}), msg::kTooShort, 0},
  };
  // The row with page 0xFF also has a wrong checksum and expects the page error, so the page check
  // has to win over the checksum.
  for (const Case& c : cases) {
    PadResult result;
    const platform::Result status = PadHexText(Bytes(c.text), result);
    ASSERT_FALSE(status.ok()) << c.text;
    EXPECT_EQ(status.message(), c.message) << c.text;
    EXPECT_EQ(status.code(), c.line) << c.text;
  }
  // The last byte of the window is in it.
  PadResult result;
  // 16 bytes from 0x7FF0 end at 0x7FFF, where 17 would reach 0x8000. With the page full, n =
  // 0x4000 is allowed, so no byte has to go behind it.
  EXPECT_TRUE(PadHexText(Bytes(ok + Record(0, 0x7FF0, std::vector<uint8_t>(16, 1))), result).ok());
}

// A code other than 0 selects the form with the line number; Fail without a code gives the plain
// one.
TEST(PadhexErrors, MessageForms) {
  EXPECT_EQ(FormatError(platform::Result::Fail("Bad LRC", 3)), "***ERROR in line 3*** Bad LRC\n");
  EXPECT_EQ(FormatError(platform::Result::Fail("must specify a file name")), "***ERROR*** must specify a file name\n");
}

}  // namespace
}  // namespace padhex
