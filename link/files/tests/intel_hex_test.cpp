/*
 * Checks Intel HEX records, the flash header, the application writer and the image reader, first
 * against literal bytes and then against one another. Data, Page and kEnd put images together as
 * text, so the reader also meets sequences the writer would not produce, while PageEntry supplies
 * the writer's input. Image holds the outputs of a read and carries them into the next read on the
 * same object, which lets a test see what an earlier read left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/files/intel_hex.h"
#include "link/common/link_errors.h"

namespace qwlink {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Str(std::string_view s) { return Bytes(s.begin(), s.end()); }

// HexRecord gives no line end, so Data and Page add one; kEnd has none, as at the end of a file
// the writer makes.
std::string Data(uint16_t address, const Bytes& data) { return HexRecord(0x00, address, data) + "\r\n"; }
std::string Page(uint8_t page) { return HexRecord(0x02, 0, Bytes{0, page}) + "\r\n"; }
const std::string kEnd = ":00000001FF";

// Both overloads end in ReadHexImageBytes with the same three outputs. The text form can name a
// model; the Bytes form relies on the default profile.
struct Image {
  HexPageTable pages;
  Bytes header, trailer;
  int Read(const std::string& text, int mode = kHexApplication, const ModelProfile& p = MainModel()) {
    return ReadHexImageBytes(Str(text), mode, &header, pages, &trailer, p);
  }
  int Read(const Bytes& file, int mode = kHexApplication) {
    return ReadHexImageBytes(file, mode, &header, pages, &trailer);
  }
};

// The checksum makes a record's bytes sum to 0 modulo 256. For the page record 02 + 02 + 05 =
// 0x09, which gives 0xF7; with 32 bytes of 0xFF the sum is 0x20 + 0x40 + 0x1FE0 = 0x2040, which
// gives 0xC0.
TEST(HexRecords, GoldenRecords) {
  EXPECT_EQ(HexRecord(0x02, 0, Bytes{0, 5}), ":020000020005F7");
  EXPECT_EQ(HexRecord(0x00, 0x4000, Bytes(32, 0xFF)), ":20400000" + std::string(64, 'F') + "C0");
  EXPECT_EQ(HexRecord(0x01, 0, {}), kEnd);
}

TEST(FlashHeader, DateAndFields) {
  Bytes h = MakeFlashHeader("MYAPP", {2002, 3, 3, 0, 0, 0}, 0x73, 1234);
  ASSERT_EQ(h.size(), kFlashHeaderSize);
  EXPECT_EQ(Bytes(h.begin(), h.begin() + 8), Str("**QWFL**"));
  EXPECT_EQ(Bytes(h.begin() + 8, h.begin() + 17), (Bytes{0, 0, 1, 0x88, 0x03, 0x03, 0x14, 0xD2, 8}));
  // The length byte just before the name is 8 although the name has five letters, so
  // ParseFlashHeader has to drop the zero padding to answer "MYAPP".
  EXPECT_EQ(Bytes(h.begin() + 17, h.begin() + 23), (Bytes{'M', 'Y', 'A', 'P', 'P', 0}));
  EXPECT_EQ(h[48], 0x73);
  EXPECT_EQ(h[49], 0x24);
  EXPECT_EQ(h[50], 0);
  // Stored low byte first: 1234 = 0x04D2 becomes D2 04.
  EXPECT_EQ(h[74] | h[75] << 8, 1234);

  Bytes file = h;
  file.resize(h.size() + 1234, ' ');
  FlashHeaderInfo info;
  ASSERT_EQ(ParseFlashHeader(file, info), S_OK);
  EXPECT_EQ(info.name, "MYAPP");
  EXPECT_EQ(info.text_form, 0x88);
  ASSERT_EQ(info.devices.size(), 1u);
  EXPECT_EQ(info.devices[0][0], 0x73);
  EXPECT_EQ(info.text_length, 1234u);
  file.pop_back();  // the text is one byte short of what the header says
  EXPECT_EQ(ParseFlashHeader(file, info), LINK_E_NOT_VAR_FILE);
}

// The buffer is a full page whatever `bytes` is; byte_count says how much of it belongs to the
// application. Blocks of 128 round up, so 300 bytes give (300 + 127) / 128 = 3. The step of 7
// makes neighbouring bytes differ, so a shifted copy shows.
FlashPageEntry PageEntry(uint8_t page, size_t bytes) {
  FlashPageEntry e;
  e.block_address = uint32_t(page) << 16 | 0x4000;
  e.byte_count = uint32_t(bytes);
  e.block_count = uint32_t((bytes + 127) / 128);
  e.buffer.resize(kHexPageSize);
  for (size_t i = 0; i < bytes; ++i) e.buffer[i] = uint8_t(i * 7 + page);
  return e;
}

TEST(FlashAppWriter, PageOf300BytesGivesNineFullRecordsAndOneOf12) {
  const FlashPageEntry pages[] = {PageEntry(5, 300)};
  Bytes file;
  ASSERT_EQ(BuildFlashAppFile("APP", {2026, 12, 15, 1, 21, 0}, 0x73, pages, file), S_OK);
  std::string text(file.begin() + 78, file.end());
  EXPECT_EQ(text.substr(0, 17), ":020000020005F7\r\n");
  std::string expected = Page(5);
  for (size_t i = 0; i < 10; ++i) {
    size_t n = i < 9 ? 32 : 12;
    Bytes chunk(pages[0].buffer.begin() + 32 * i, pages[0].buffer.begin() + 32 * i + n);
    std::string rec = Data(uint16_t(0x4000 + 32 * i), chunk);
    // A record has 11 characters, two more per data byte, and CR LF: 13 + 64 = 77 and 13 + 24 =
    // 37.
    EXPECT_EQ(rec.size(), i < 9 ? 77u : 37u);
    expected += rec;
  }
  expected += kEnd;
  EXPECT_EQ(text, expected);
  // The header's length covers the text through the end record: 17 + 9 * 77 + 37 + 11 = 758.
  EXPECT_EQ(file[74] | file[75] << 8 | file[76] << 16, int(text.size()));
}

TEST(FlashAppWriter, PagesOutsideTheirWindowAreRefused) {
  struct Case {
    const char* what;
    uint32_t block_address;
    uint32_t bytes;
    HRESULT expected;
  };
  // The last byte decides: 0x80 bytes from 0x7F80 end at 0x7FFF, 0x100 bytes at 0x807F. The page
  // number of 0x1054000 is 0x105, which must be refused and not cut down to 5.
  const Case cases[] = {
      {"the whole window", 0x054000, 0x4000, S_OK},
      {"ends at 0x7FFF", 0x057F80, 0x80, S_OK},
      {"runs to 0x8000", 0x057F80, 0x100, LINK_E_RANGE},
      {"starts below 0x4000", 0x053FFF, 1, LINK_E_RANGE},
      {"starts at 0x8000", 0x058000, 1, LINK_E_RANGE},
      {"page beyond a page record", 0x1054000, 1, LINK_E_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlashPageEntry entry = PageEntry(5, c.bytes);
    entry.block_address = c.block_address;
    // With a good page in front, the refusal comes at the second entry, and `file` must still hold
    // its 0xEE.
    const FlashPageEntry pages[] = {PageEntry(1, 64), entry};
    Bytes file = {0xEE};
    EXPECT_EQ(BuildFlashAppFile("APP", {2026, 1, 1, 0, 0, 0}, 0x73, pages, file), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(file, Bytes{0xEE});
    }
  }
}

TEST(FlashAppWriter, SecondModelNamesItsDevice) {
  const FlashPageEntry pages[] = {PageEntry(0, 128)};
  Bytes file;
  ASSERT_EQ(BuildFlashAppFile("APP", {2026, 1, 1, 0, 0, 0}, SecondModel().calc_machine_id, pages, file), S_OK);
  EXPECT_EQ(file[48], 0x74);
  EXPECT_EQ(file[49], 0x24);
}

// The two bytes appended below lie beyond the header's text length, so the reader has to accept a
// file longer than the header says and stop at the end record.
TEST(HexReader, WrittenApplicationReadsBack) {
  const FlashPageEntry pages[] = {PageEntry(0, 16384), PageEntry(3, 300)};
  Bytes file;
  ASSERT_EQ(BuildFlashAppFile("APP", {2026, 1, 1, 0, 0, 0}, 0x73, pages, file), S_OK);
  file.push_back(0x12);  // the sum the application's save appends
  file.push_back(0x34);
  Image img;
  ASSERT_EQ(img.Read(file), 0);
  EXPECT_EQ(img.pages.Count(), 2u);
  ASSERT_TRUE(img.pages.pages[0] && img.pages.pages[3]);
  EXPECT_TRUE(std::equal(pages[0].buffer.begin(), pages[0].buffer.end(), img.pages.pages[0]->begin()));
  EXPECT_TRUE(std::equal(pages[1].buffer.begin(), pages[1].buffer.begin() + 300, img.pages.pages[3]->begin()));
  // The part of a page that no record fills reads as zero.
  EXPECT_EQ((*img.pages.pages[3])[300], 0);
}

TEST(HexReader, ApplicationWindowAndLowerCaseDigits) {
  Image img;
  std::string text = Page(2) + Data(0x2000, {0xAA}) + Data(0x4001, {0xbc}) + kEnd;
  // The cast keeps the argument in the range tolower accepts, even where char is signed.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(img.Read(text), 0);
  EXPECT_EQ((*img.pages.pages[2])[0], 0xAA);  // outside the window: offset 0
  EXPECT_EQ((*img.pages.pages[2])[1], 0xBC);
}

// A page record for a page already in the table only selects it again; a fresh buffer would lose
// the 1 at offset 0.
TEST(HexReader, RepeatedPageRecordKeepsThePage) {
  Image img;
  ASSERT_EQ(img.Read(Page(1) + Data(0x4000, {1}) + Page(1) + Data(0x4001, {2}) + kEnd), 0);
  EXPECT_EQ((*img.pages.pages[1])[0], 1);
  EXPECT_EQ((*img.pages.pages[1])[1], 2);
}

// Taken as a record, this name would announce 32 data bytes for 0x4000 before any page is
// selected. The search for ':' must therefore start behind the 78 header bytes.
TEST(HexReader, HeaderByteEqualToColonIsNotARecord) {
  const FlashPageEntry pages[] = {PageEntry(1, 64)};
  Bytes file;
  ASSERT_EQ(BuildFlashAppFile(":20400000", {2026, 1, 1, 0, 0, 0}, 0x73, pages, file), S_OK);
  Image img;
  ASSERT_EQ(img.Read(file), 0);
  EXPECT_EQ(img.pages.Count(), 1u);
}

// Three end records close the header, page and trailer sections in turn, so address 0x0000 means
// the header the first time and the trailer later.
TEST(HexReader, OperatingSystemSections) {
  std::string text = Data(0x0000, {1, 2, 3}) + kEnd + "\r\n" + Page(0) + Data(0x0010, {0x55}) + Page(1) +
                     Data(0x4010, {0x66}) + kEnd + "\r\n" + Data(0x0000, {9, 8}) + Page(2) + kEnd;
  Image img;
  ASSERT_EQ(img.Read(text, kHexOperatingSystem), 0);
  ASSERT_EQ(img.header.size(), 256u);
  EXPECT_EQ(img.header[0], 1);
  EXPECT_EQ(img.header[2], 3);
  EXPECT_EQ((*img.pages.pages[0])[0x10], 0x55);  // page 0 takes addresses as offsets
  EXPECT_EQ((*img.pages.pages[1])[0x10], 0x66);
  EXPECT_EQ(img.trailer[0], 9);
  EXPECT_EQ(img.trailer[1], 8);
  EXPECT_EQ(img.pages.pages[2], nullptr);  // only validated in the trailer
}

TEST(HexReader, StrayRecordBeforeAnOperatingSystemImage) {
  // A record whose address and type fields read 0x3A, before anything else.
  std::string stray = ":00003A3A\r\n";
  std::string text = stray + Data(0, {7}) + kEnd + Page(1) + kEnd + kEnd;
  Image main;
  ASSERT_EQ(main.Read(text, kHexOperatingSystem, MainModel()), 0);
  EXPECT_EQ(main.header[0], 7);
  Image k3;
  // Taken as a record, it closes the header section, and the data record
  // after it then has no page.
  EXPECT_EQ(k3.Read(text, kHexOperatingSystem, SecondModel()), 1);
}

TEST(HexReader, OnlyDataAndPageRecordsAreChecked) {
  // Any other record ends a section by its type alone: its data and
  // checksum are passed over unread, digits or not.
  Image img;
  EXPECT_EQ(img.Read(Page(0) + Data(0x4000, {1}) + ":0300000300ZZ99\r\n"), 0);
  ASSERT_NE(img.pages.pages[0], nullptr);
  EXPECT_EQ((*img.pages.pages[0])[0], 1);
  // The end record here stops after its type field. The count of 1 also shows that page 0 of the
  // previous read is gone.
  EXPECT_EQ(img.Read(kEnd.substr(0, 9) + "\r\n" + Page(1) + Data(0x4000, {2}) + kEnd + kEnd, kHexOperatingSystem), 0);
  EXPECT_EQ(img.pages.Count(), 1u);
}

// Flipping the low bit turns the checksum digit 'B' into 'C', still a hex digit, so only the sum
// is wrong. The two header-section records both carry address 0, yet 200 + 100 = 300 bytes
// overflow the 256, because that section fills in order of arrival and not by address.
TEST(HexReader, FailureTable) {
  Bytes bad_sum = Str(Page(1) + Data(0x4000, {1, 2}) + kEnd);
  bad_sum[17 + 13] ^= 1;  // a checksum digit of the data record
  Bytes lying_header = MakeFlashHeader("A", {2026, 1, 1, 0, 0, 0}, 0x73, 500);
  std::string small = Page(1) + kEnd;
  lying_header.insert(lying_header.end(), small.begin(), small.end());
  struct Case {
    const char* what;
    Bytes file;
    int mode;
  } cases[] = {
      {"page 31", Str(Page(0) + Data(0x4000, {1}) + Page(31) + kEnd), kHexApplication},
      {"no end record", Str(Page(0) + Data(0x4000, {1})), kHexApplication},
      {"checksum", bad_sum, kHexApplication},
      {"data before any page", Str(Data(0x4000, {1}) + kEnd), kHexApplication},
      {"beyond the page", Str(Page(0) + Data(0x7FF0, Bytes(32, 1)) + kEnd), kHexApplication},
      {"not a hex digit", Str(Page(0) + ":01400000G1FE\r\n" + kEnd), kHexApplication},
      {"short page record", Str(HexRecord(0x02, 0, Bytes{3}) + kEnd), kHexApplication},
      {"text length beyond the file", lying_header, kHexApplication},
      {"empty", {}, kHexApplication},
      {"header section overflow", Str(Data(0, Bytes(200, 1)) + Data(0, Bytes(100, 1)) + kEnd + kEnd + kEnd),
       kHexOperatingSystem},
      {"OS page 31", Str(kEnd + Page(31) + kEnd + kEnd), kHexOperatingSystem},
      {"OS without trailer end", Str(kEnd + Page(1) + kEnd + Data(0, {1})), kHexOperatingSystem},
      {"bad mode", Str(Page(0) + kEnd), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image img;
    img.pages.pages[7] = std::make_unique<HexPage>();  // left over from an earlier read
    EXPECT_EQ(img.Read(c.file, c.mode), 1);
    EXPECT_EQ(img.pages.Count(), 0u);
    EXPECT_TRUE(img.header.empty());
    EXPECT_TRUE(img.trailer.empty());
  }
}

TEST(HexReader, EveryCutOfAValidFileFailsCleanly) {
  const FlashPageEntry pages[] = {PageEntry(0, 200), PageEntry(2, 40)};
  Bytes app;
  ASSERT_EQ(BuildFlashAppFile("APP", {2026, 1, 1, 0, 0, 0}, 0x73, pages, app), S_OK);
  for (size_t n = 0; n < app.size(); ++n) {
    Image img;
    EXPECT_EQ(img.Read(Bytes(app.begin(), app.begin() + n)), 1) << n;
    EXPECT_EQ(img.pages.Count(), 0u);
  }
  // Plain text: the end record needs its type field, not its checksum.
  const std::string os = Data(0, {1, 2}) + kEnd + Page(0) + Data(0, {3}) + kEnd + Data(0, {4}) + kEnd;
  // Stops at size - 3, since a text that lacks only its last two checksum digits still reads. The
  // application loop above can run to the last character because the header's text length exposes
  // a single missing one.
  for (size_t n = 0; n + 2 < os.size(); ++n) {
    Image img;
    EXPECT_EQ(img.Read(os.substr(0, n), kHexOperatingSystem), 1) << n;
  }
  FlashHeaderInfo info;
  for (size_t n = 0; n < app.size(); ++n)
    EXPECT_EQ(ParseFlashHeader(std::span(app).first(n), info), LINK_E_NOT_VAR_FILE) << n;
}

TEST(HexReader, MissingFileFails) {
  Image img;
  EXPECT_EQ(ReadHexImage("/nonexistent/qw/app.hex", kHexApplication, nullptr, img.pages, nullptr), 1);
}

}  // namespace
}  // namespace qwlink
