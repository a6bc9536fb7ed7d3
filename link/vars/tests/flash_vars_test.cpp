/*
 * Checks the variables sent as a run of flash blocks: applications, the operating system and
 * certificates. Each test builds a file image in memory, loads it and drains it with GetNextHeader
 * and GetData, then compares block headers, addresses, data and the "more" flag with values worked
 * out from the image. Applications are also rebuilt from their blocks and saved, which must give
 * the original bytes, followed in a save by a 2-byte sum. Damaged or foreign files must be
 * refused, and the application tests check that the earlier content survives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/files/var_file_format.h"
#include "link/files/var_file_handle.h"
#include "link/vars/flash_vars.h"
#include "platform/cursor.h"

namespace qwlink {
namespace {

using Bytes = std::vector<uint8_t>;

const platform::LocalTime kDate{2026, 12, 15, 1, 21, 0};

Bytes ToBytes(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

struct Block {
  Bytes header;
  Bytes data;
  int more;
};

// Drains a variable by calling GetNextHeader until it sets more to 0. GetData is read right after
// each call because it holds the block just announced, and both are copied before the next call
// replaces them. The limit ends the loop if more never becomes 0.
template <class Var>
std::vector<Block> AllBlocks(Var& v, size_t limit = 5000) {
  std::vector<Block> blocks;
  for (int more = 1; more && blocks.size() < limit;) {
    // Set to a value no test expects, so a GetNextHeader that leaves more unwritten shows up as 7
    // in the comparisons.
    more = 7;
    auto h = v.GetNextHeader(more);
    blocks.push_back({ToBytes(h), ToBytes(v.GetData()), more});
  }
  return blocks;
}

// The block address is a little-endian 32-bit value at offset 8, with the page number in the upper
// half and the address within the page window in the lower half. The bytes 00 40 03 00 give
// 0x34000: page 3, address 0x4000.
uint32_t Address(const Block& b) {
  platform::ByteReader in(b.header);
  in.skip(8);
  return in.u32();
}

Bytes Page(uint8_t seed) {
  Bytes p(kHexPageSize);
  // i * 7 alone repeats every 256 bytes. Adding i >> 8 shifts each such stretch by one, so
  // neighbouring blocks differ and a block sent from the wrong offset is noticed.
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7 + seed + (i >> 8));
  return p;
}

// An application file as the get-variable transaction writes one: whole pages.
Bytes AppFile(std::initializer_list<std::pair<uint8_t, Bytes>> pages, uint8_t device = 0x73) {
  // Each page is entered as 128 blocks starting at 0x4000 in its window, so page 3 gets the block
  // address 0x34000.
  std::vector<FlashPageEntry> entries;
  for (const auto& [number, bytes] : pages)
    entries.push_back({128, uint32_t(bytes.size()), uint32_t(number) << 16 | 0x4000, bytes});
  Bytes file;
  EXPECT_EQ(BuildFlashAppFile("DEMOAPP", kDate, device, entries, file), S_OK);
  return file;
}

// A flat image file: a 78-byte header whose text form is not Intel HEX.
Bytes FlatFile(const Bytes& image, uint32_t size_field) {
  // The size field is given apart from the image, so a test can make the two disagree.
  Bytes f = MakeFlashHeader("FLAT", kDate, 0x73, size_field);
  f[11] = 0;
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

TEST(FlashAppVar, PagesZeroAndThreeGoOutAs256BlocksAndRebuildTheFileByteExact) {
  const Bytes p0 = Page(1), p3 = Page(9);
  const Bytes file = AppFile({{0, p0}, {3, p3}});
  CFlashAppVar app(MainModel());
  ASSERT_EQ(app.LoadImageBytes(file), S_OK);
  EXPECT_EQ(app.GetAppName(), "DEMOAPP");
  const auto blocks = AllBlocks(app);
  ASSERT_EQ(blocks.size(), 256u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    const uint32_t page = i < 128 ? 0 : 3;
    // Block 130, for example, is the third block of page 3: offset 2 * 128 = 256, address 0x34100.
    const uint32_t offset = (i % 128) * 128;
    // The first pair is the number of header bytes that follow it, 10, and the second the block's
    // data size, 128, both little-endian. 0x24 is the type byte.
    EXPECT_EQ(Bytes(b.header.begin(), b.header.begin() + 8), (Bytes{0x0A, 0, 0x80, 0, 0x24, 0, 0, 0})) << i;
    EXPECT_EQ(Address(b), page << 16 | (0x4000 + offset)) << i;
    EXPECT_EQ(b.more, i == 255 ? 0 : 1) << i;
    const Bytes& src = page == 0 ? p0 : p3;
    EXPECT_EQ(b.data, Bytes(src.begin() + offset, src.begin() + offset + 128)) << i;
  }
  // The page border: the last block of page 0 starts at 0x4000 + 127 * 128 = 0x7F80, and the next
  // one starts over at 0x4000 on page 3.
  EXPECT_EQ(Bytes(blocks[127].header.begin() + 8, blocks[127].header.end()), (Bytes{0x80, 0x7F, 0, 0}));
  EXPECT_EQ(Bytes(blocks[128].header.begin() + 8, blocks[128].header.end()), (Bytes{0x00, 0x40, 3, 0}));

  // What a receiver collects from the blocks is the same file again ...
  std::vector<FlashPageEntry> received;
  // A change in the upper half of the address opens a new entry, whose block_address is thus that
  // of the page's first block. Pages 1 and 2 are absent and must not produce entries.
  for (const Block& b : blocks) {
    if (received.empty() || (Address(b) >> 16) != (received.back().block_address >> 16))
      received.push_back({0, 0, Address(b), {}});
    FlashPageEntry& e = received.back();
    e.buffer.insert(e.buffer.end(), b.data.begin(), b.data.end());
    e.block_count++;
    e.byte_count += 128;
  }
  Bytes rebuilt;
  ASSERT_EQ(BuildFlashAppFile(app.GetAppName(), kDate, 0x73, received, rebuilt), S_OK);
  EXPECT_EQ(rebuilt, file);
  // ... and the variable holding it saves exactly that, with its sum.
  CFlashAppVar got(MainModel());
  ASSERT_EQ(got.SetData(rebuilt), S_OK);
  MemoryFile out;
  ASSERT_EQ(got.Save(out), S_OK);
  uint32_t sum = 0;
  // The sum runs over the whole file, header included. Its low 16 bits are appended, low byte
  // first.
  for (uint8_t b : file) sum += b;
  Bytes expected = file;
  expected.push_back(uint8_t(sum));
  expected.push_back(uint8_t(sum >> 8));
  EXPECT_EQ(out.bytes(), expected);
}

TEST(FlashAppVar, AFlatImageGoesOutInBlocksAndTheLastIsFilled) {
  Bytes image(256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i);
  CFlashAppVar app(MainModel());
  ASSERT_EQ(app.LoadImageBytes(FlatFile(image, 256)), S_OK);
  auto blocks = AllBlocks(app);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].more, 1);
  EXPECT_EQ(blocks[1].more, 0);
  EXPECT_EQ(Address(blocks[1]), 0x4080u);
  EXPECT_EQ(blocks[1].data, Bytes(image.begin() + 128, image.end()));

  // 200 bytes make one full block and 72 bytes of a second, which is filled up with 56 bytes of
  // 0xFF.
  image.resize(200);
  ASSERT_EQ(app.LoadImageBytes(FlatFile(image, 200)), S_OK);
  blocks = AllBlocks(app);
  ASSERT_EQ(blocks.size(), 2u);
  Bytes tail(image.begin() + 128, image.end());
  tail.resize(128, 0xFF);
  EXPECT_EQ(blocks[1].data, tail);
  // Asking again after the last block hands out nothing new.
  int more = 1;
  app.GetNextHeader(more);
  EXPECT_EQ(more, 0);
}

TEST(FlashAppVar, FilesThatAreNotApplicationsOfTheModelAreRefused) {
  const Bytes image(300, 0xAB);
  CFlashAppVar app(MainModel());
  // The size field must be nonzero and no larger than the bytes present: of 0, 301 and 300 for a
  // 300-byte image, only 300 is taken.
  EXPECT_EQ(app.LoadImageBytes(FlatFile(image, 0)), LINK_E_NOT_VAR_FILE);
  EXPECT_EQ(app.LoadImageBytes(FlatFile(image, 301)), LINK_E_NOT_VAR_FILE);  // beyond the file
  EXPECT_EQ(app.LoadImageBytes(FlatFile(image, 300)), S_OK);
  Bytes foreign = AppFile({{0, Page(1)}});
  // Offset 48 holds the device byte. 0x73 belongs to the main model and 0x74 to the second, so the
  // same file is refused by one and taken by the other.
  foreign[48] = 0x74;
  EXPECT_EQ(app.LoadImageBytes(foreign), LINK_E_NOT_VAR_FILE);  // another model's application
  CFlashAppVar k3(SecondModel());
  EXPECT_EQ(k3.LoadImageBytes(foreign), S_OK);
  EXPECT_EQ(app.LoadImage("/nonexistent/qw-app.hex"), LINK_E_NOT_VAR_FILE);

  // Every cut of a file fails cleanly and leaves the loaded image alone.
  const Bytes file = AppFile({{2, Page(4)}});
  // Each length below 200 is tried, then steps of 997 keep the run short, since a page written as
  // hex text is over 32,000 characters.
  for (size_t n = 0; n < file.size(); n += (n < 200 ? 1 : 997)) {
    EXPECT_TRUE(FAILED(app.LoadImageBytes(std::span(file).first(n)))) << n;
  }
  const Bytes flat = FlatFile(image, 300);
  for (size_t n = 0; n < flat.size(); ++n) EXPECT_TRUE(FAILED(app.LoadImageBytes(std::span(flat).first(n)))) << n;
  auto blocks = AllBlocks(app);
  // 300 bytes go out as 128 + 128 + 44, so three blocks show that the failed loads did not replace
  // the image.
  EXPECT_EQ(blocks.size(), 3u);  // the 300-byte image loaded before
}

// What a received application saves (its file image and the 2-byte sum)
// loads back into the class, saves the same bytes again, and sends the
// same blocks as the image read from the file; what it does not save is
// refused and leaves the variable as it was.
TEST(FlashAppVar, LoadsWhatItSaves) {
  const Bytes file = AppFile({{0, Page(1)}, {3, Page(9)}});
  CFlashAppVar received(MainModel());
  ASSERT_EQ(received.Init("DEMOAPP"), S_OK);
  ASSERT_EQ(received.SetData(file), S_OK);
  MemoryFile saved;
  ASSERT_EQ(received.Save(saved), S_OK);
  ASSERT_EQ(saved.bytes().size(), file.size() + 2);

  for (const Bytes& form : {saved.bytes(), file}) {  // with and without the sum
    CFlashAppVar app(MainModel());
    MemoryFile in(form);
    ASSERT_EQ(app.Load(in), S_OK);
    EXPECT_EQ(app.GetNameText(), "DEMOAPP");
    EXPECT_EQ(app.GetMemoryType(), 0x80);
    EXPECT_EQ(ToBytes(app.GetHeader().subspan(kEntryNameOffset, 7)), Bytes({'D', 'E', 'M', 'O', 'A', 'P', 'P'}));
    MemoryFile again;
    ASSERT_EQ(app.Save(again), S_OK);
    EXPECT_EQ(again.bytes(), saved.bytes());
    CFlashAppVar from_image(MainModel());
    ASSERT_EQ(from_image.LoadImageBytes(file), S_OK);
    // The same application loaded as a variable and as an image must send identical blocks, so
    // both ways of loading have to end in the same page table.
    const auto sent = AllBlocks(app), expected = AllBlocks(from_image);
    ASSERT_EQ(sent.size(), 256u);
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].header, expected[i].header) << i;
      EXPECT_EQ(sent[i].data, expected[i].data) << i;
    }
  }

  Bytes bad_sum = saved.bytes();
  // Flips one bit in the high byte of the sum, so the application is intact and only the sum
  // disagrees.
  bad_sum.back() ^= 1;
  Bytes trailing = saved.bytes();
  trailing.push_back(0);
  Bytes two = file;
  two.insert(two.end(), file.begin(), file.end());
  // A variable-file entry of the application type: what a load once took
  // and a save then wrote as "7F 7F 00", which did not load back.
  Bytes entry_file = NewVarFileHeader(MainModel());
  // 17 bytes of entry header and one data byte, 0x7F. The entry's length, 18, goes into the file
  // header at offset 53.
  const Bytes entry = {13, 0, 1, 0, 0x24, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 1, 0, 0x7F};
  entry_file[53] = uint8_t(entry.size());
  entry_file.insert(entry_file.end(), entry.begin(), entry.end());
  entry_file.insert(entry_file.end(), {0x7F, 0});
  const Bytes k3_file = AppFile({{0, Page(1)}}, 0x74);
  for (const Bytes& refused : {bad_sum, trailing, two, entry_file, k3_file, Bytes{0x7F, 0x7F, 0x00}, Bytes{}}) {
    CFlashAppVar app(MainModel());
    ASSERT_EQ(app.Init("KEEP"), S_OK);
    // Kept before the load, because a refused file must leave name, header and data as Init made
    // them.
    const Bytes header = ToBytes(app.GetHeader());
    MemoryFile in(refused);
    EXPECT_TRUE(FAILED(app.Load(in))) << refused.size();
    EXPECT_EQ(app.GetNameText(), "KEEP");
    EXPECT_EQ(ToBytes(app.GetHeader()), header);
    EXPECT_TRUE(app.GetData().empty());
  }
}

TEST(FlashAppVar, HeadersNameAndInit) {
  CFlashAppVar app(MainModel());
  EXPECT_EQ(app.GetHeaderLength(), 12u);
  EXPECT_EQ(app.GetHeader()[4], 0x24);
  // SetHeader tells two forms apart: a 12-byte block header, which carries an address, and a
  // 15-byte entry header, which carries a name. Both have the type byte at offset 4.
  const Bytes block = {0x0A, 0, 0x80, 0, 0x24, 0, 0, 0, 0, 0x40, 0, 0};
  EXPECT_EQ(app.SetHeader(block), S_OK);
  EXPECT_EQ(app.GetMemoryType(), 0x80);
  Bytes entry = {13, 0, 0, 0, 0x24, 'A', 0x5B, 'B', 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(app.SetHeader(entry), S_OK);
  EXPECT_EQ(app.GetNameText(), "A_theta_B");
  // 0x23 is the type byte of the operating system's blocks, so an application refuses it.
  entry[4] = 0x23;
  EXPECT_EQ(app.SetHeader(entry), LINK_E_BAD_NAME);
  EXPECT_EQ(app.SetHeader(Bytes(13, 0)), S_OK);  // neither a block nor an entry header: not taken
  EXPECT_EQ(app.GetNameText(), "A_theta_B");
  EXPECT_EQ(app.SetHeader({}), E_INVALIDARG);

  EXPECT_EQ(app.Init(std::nullopt), S_OK);
  // A name over eight characters is cut, not refused, and the header carries the same eight from
  // offset 5.
  EXPECT_EQ(app.Init("LONGAPPNAME"), S_OK);
  EXPECT_EQ(app.GetNameText(), "LONGAPPN");
  EXPECT_EQ(app.GetAppName(), "LONGAPPN");
  EXPECT_EQ(Bytes(app.GetHeader().begin() + 5, app.GetHeader().begin() + 13), Bytes({'L', 'O', 'N', 'G', 'A', 'P', 'P', 'N'}));
  EXPECT_EQ(app.GetTypeName(), "FlashApp");
}

// An operating-system file: a header section, pages 0 and 1, a trailer section.
Bytes OsFile() {
  const Bytes first = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes data0(32, 0x11), data1(32, 0x22), last = {9, 8, 7};
  std::string text;
  auto line = [&text](std::string r) { text += r + "\r\n"; };
  line(HexRecord(0x00, 0x0000, first));
  line(":00000001FF");
  // The type 02 record selects the page for the data after it. Page 0's record address counts from
  // 0 and page 1's from 0x4000, so 0x0100 and 0x4200 land at offsets 0x100 and 0x200 of their
  // pages.
  line(HexRecord(0x02, 0, Bytes{0, 0}));
  line(HexRecord(0x00, 0x0100, data0));
  line(HexRecord(0x02, 0, Bytes{0, 1}));
  line(HexRecord(0x00, 0x4200, data1));
  line(":00000001FF");
  line(HexRecord(0x00, 0x0000, last));
  // No line end follows the last record, so cutting a single byte off the file already damages
  // that record.
  text += ":00000001FF";
  Bytes f = MakeFlashHeader("BASE", kDate, 0x73, uint32_t(text.size()));
  // The loader depends on this byte: the test below sets it to 0 and the load fails.
  f[10] = 1;
  f.insert(f.end(), text.begin(), text.end());
  return f;
}

TEST(BaseCodeVar, FirstBlockPagesAndLastBlock) {
  CBaseCodeVar os(MainModel());
  ASSERT_EQ(os.LoadImageBytes(OsFile()), S_OK);
  const auto blocks = AllBlocks(os);
  // A page goes out whole, as 16384 / 256 = 64 blocks, although the file gives only 32 bytes for
  // each. The header and trailer sections take one block each.
  ASSERT_EQ(blocks.size(), 1u + 64 + 64 + 1);
  // The first and last blocks have 0x80 at offset 7 and address 0, while page blocks have 0 there
  // and a real address.
  EXPECT_EQ(blocks.front().header, (Bytes{0x0A, 0, 0, 1, 0x23, 0, 0, 0x80, 0, 0, 0, 0}));
  Bytes first(256, 0);
  for (int i = 0; i < 8; ++i) first[i] = uint8_t(i + 1);
  EXPECT_EQ(blocks.front().data, first);
  EXPECT_EQ(blocks[1].header[7], 0);
  EXPECT_EQ(Address(blocks[1]), 0x4000u);
  EXPECT_EQ(blocks[2].data[0], 0x11);  // offset 0x100
  // Block 64 is the last of page 0, at 0x7F00, and block 65 opens page 1.
  EXPECT_EQ(Address(blocks[64]), 0x4000u + 63 * 256);
  EXPECT_EQ(Address(blocks[65]), 0x14000u);
  EXPECT_EQ(blocks[67].data[0], 0x22);  // offset 0x200 of page 1
  EXPECT_EQ(blocks.back().header, (Bytes{0x0A, 0, 0, 1, 0x23, 0, 0, 0x80, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(blocks.back().data.begin(), blocks.back().data.begin() + 4), (Bytes{9, 8, 7, 0}));
  for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i].more, 1) << i;
  EXPECT_EQ(blocks.back().more, 0);
  // The blocks carry the image exactly as the reader has it.
  HexPageTable pages;
  Bytes head, trail;
  ASSERT_EQ(ReadHexImageBytes(OsFile(), kHexOperatingSystem, &head, pages, &trail), 0);
  EXPECT_EQ(blocks.front().data, head);
  EXPECT_EQ(blocks.back().data, trail);
  for (size_t i = 1; i + 1 < blocks.size(); ++i) {
    // The upper half of a block's address is the index into the page table, and the lower half
    // less 0x4000 is the offset in the page.
    const HexPage& page = *pages.pages[Address(blocks[i]) >> 16];
    const size_t offset = (Address(blocks[i]) & 0xFFFF) - 0x4000;
    EXPECT_EQ(blocks[i].data, Bytes(page.begin() + offset, page.begin() + offset + 256)) << i;
  }

  EXPECT_EQ(os.SetNameText("X"), S_FALSE);
  EXPECT_EQ(os.SetHeader(Bytes{0x0A, 0, 0, 1, 0x24, 0, 0, 0, 0, 0, 0, 0}), LINK_E_BAD_NAME);
  Bytes wrong_form = OsFile();
  wrong_form[10] = 0;
  EXPECT_EQ(os.LoadImageBytes(wrong_form), E_FAIL);
  const Bytes file = OsFile();
  for (size_t n = 0; n < file.size(); ++n) EXPECT_TRUE(FAILED(os.LoadImageBytes(std::span(file).first(n)))) << n;
}

TEST(CertificateVar, BlocksOf232BytesTheLastFilledWithFF) {
  // 300 bytes behind a 78-byte header need two blocks of 232, 464 bytes in all, so 164 of them are
  // fill.
  Bytes file(78 + 300);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 3);
  CCertificateVar cert(MainModel());
  ASSERT_EQ(cert.LoadImageBytes(file), S_OK);
  const auto blocks = AllBlocks(cert);
  ASSERT_EQ(blocks.size(), 2u);
  // Both blocks carry the same header: the address stays at 0x4000 and does not advance, so only
  // their order tells them apart.
  for (const Block& b : blocks) EXPECT_EQ(b.header, (Bytes{0x0A, 0, 0xE8, 0, 0x25, 0, 0, 4, 0, 0x40, 0, 0}));
  EXPECT_EQ(blocks[0].more, 1);
  EXPECT_EQ(blocks[1].more, 0);
  // Together the blocks are the file behind its header, then 0xFF.
  Bytes sent = blocks[0].data;
  sent.insert(sent.end(), blocks[1].data.begin(), blocks[1].data.end());
  Bytes expected(file.begin() + 78, file.end());
  expected.resize(464, 0xFF);
  EXPECT_EQ(sent, expected);
  // The second block starts at content byte 232, so index 67 is byte 299, the last one, and index
  // 68 is the first fill byte.
  EXPECT_EQ(blocks[1].data[67], file[78 + 299]);
  EXPECT_EQ(blocks[1].data[68], 0xFF);

  // A file of just the 78 header bytes has no content and is refused; one byte more is enough for
  // a single block.
  EXPECT_EQ(cert.LoadImageBytes(Bytes(78, 0)), LINK_E_NOT_VAR_FILE);
  EXPECT_EQ(cert.LoadImageBytes(Bytes()), LINK_E_NOT_VAR_FILE);
  ASSERT_EQ(cert.LoadImageBytes(Bytes(79, 1)), S_OK);
  EXPECT_EQ(AllBlocks(cert).size(), 1u);
  EXPECT_EQ(cert.LoadImage("/nonexistent/qw-cert"), LINK_E_NOT_VAR_FILE);
}

}  // namespace
}  // namespace qwlink
