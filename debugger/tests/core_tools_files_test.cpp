// The Tools commands' files: memory-monitor text (the exact bytes, the round
// trip, every way a line can be bad), screen images and their comparison,
// the playback interval, default file names and the link port numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/core/tools/tools_files.h"
#include "sim/hardware/mem_store.h"

namespace calcdbg {
namespace {

// The two marks the monitor text carries. An entry is ff for both, 11 for accessed, 99 for
// programmed and 00 for neither.
constexpr uint8_t kBoth = sim::MemStore::kAccessed | sim::MemStore::kProgrammed;

// Creates the folder on each call, which does no harm when it exists, so tests can run alone or in
// any order. An empty name yields the folder itself.
std::string TestFile(const std::string& name) {
  const auto dir = std::filesystem::path(QW_BINARY_DIR) / "tools_files_test";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}
// Binary mode keeps CR LF as it stands in the file, so line ends can be checked byte by byte.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Both stores are made of 16 KB pages: 32 * 0x4000 = 0x80000 for flash and 2 * 0x4000 = 0x8000 for
// RAM. Each test builds its own pair, so marks never carry over.
struct Stores {
  sim::MemStore flash{0x80000, 32, false};  // 32 pages
  sim::MemStore ram{0x8000, 2, true};       // 2 pages
};

// ---- saving ----

TEST(MonitorText, LinesBreakBeforeEveryMultipleOf32) {
  Stores s;
  // Page 1 begins at store offset 0x4000, and address 0x8010 lies 0x10 into its page, so this mark
  // appears at 0x8010 in the text.
  s.ram.SetFlagBits(0x4000 + 0x10, kBoth);
  s.ram.SetFlagBits(0x4000 + 0x11, sim::MemStore::kAccessed);
  s.ram.SetFlagBits(0x4000 + 0x12, sim::MemStore::kProgrammed);
  s.ram.SetFlagBits(0x4000 + 0x21, sim::MemStore::kAccessed);
  const std::string text = MonitorText(s.ram, true, {1, 0x8010, 0x8021});
  // A header is the store letter, two page digits and four address digits. The range starts in
  // mid-line, so the first line holds only the 16 entries 0x8010-0x801F: three marked and 13 zero.
  // Every entry is followed by a blank, even before the line end.
  std::string want = "R:0x018010 ff 11 99";
  for (int i = 0; i < 13; ++i) want += " 00";
  want += " \r\nR:0x018020 00 11 ";
  EXPECT_EQ(text, want);
}

TEST(MonitorText, OneAddressIsOneLineWithoutALineEnd) {
  Stores s;
  s.flash.SetFlagBits(0, kBoth);
  EXPECT_EQ(MonitorText(s.flash, false, {0, 0x4000, 0x4000}), "F:0x004000 ff ");
}

TEST(MonitorText, AnEndOf0xFFFFEndsTheText) {
  Stores s;
  // The end is the highest 16-bit address, so the walk has to stop after it and not wrap round to
  // 0x0000. 0xFFE0-0xFFFF is exactly one line of 32 entries.
  std::string want = "F:0x03ffe0 ";
  for (int i = 0; i < 32; ++i) want += "00 ";
  EXPECT_EQ(MonitorText(s.flash, false, {3, 0xFFE0, 0xFFFF}), want);
  // The whole 64 KB address space: 2,048 lines, 2,047 line ends.
  const std::string all = MonitorText(s.flash, false, {0, 0x0000, 0xFFFF});
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2047);
  // The last line is 11 header characters and 32 entries of three characters each, preceded by the
  // two characters of the line end; nothing may follow it.
  EXPECT_EQ(all.rfind("\r\nF:0x00ffe0 "), all.size() - 2 - 11 - 32 * 3);
}

TEST(MonitorRequest, ChecksTextsInOrderAndThePageAgainstTheStore) {
  Stores s;
  // The first bad field decides the message: "0g" is reported although "zz" is bad too. Pages are
  // hexadecimal, so "20" is 32, one past the last flash page "1F".
  struct Case {
    MonitorSaveRequest r;
    bool ram;
    std::string message;
  } cases[] = {
      {{"0g", "zz", "0000"}, false, "Invalid page."},
      {{"01", "80x0", "0000"}, true, "Invalid address."},
      {{"01", "8000", "-1"}, true, "Invalid address."},
      {{"02", "8000", "8001"}, true, "Exceed memory size."},  // two RAM pages
      {{"20", "4000", "4001"}, false, "Exceed memory size."},
      {{"01", "8000", "8001"}, true, ""},
      {{"1F", "4000", "7FFF"}, false, ""},
  };
  for (const Case& c : cases) {
    MonitorRange range;
    EXPECT_EQ(CheckMonitorRequest(c.r, c.ram ? s.ram : s.flash, &range), c.message) << c.r.page << c.r.start;
  }
  MonitorRange range;
  ASSERT_EQ(CheckMonitorRequest({"15", "4010", "4000", 0}, s.flash, &range), "");
  EXPECT_EQ(range.page, 0x15u);
  EXPECT_EQ(range.end, 0x4010u) << "an end below the start is the start";
  EXPECT_EQ(CheckMonitorPage("1f", s.flash), "");
  EXPECT_EQ(CheckMonitorPage("2", s.ram), "Exceed memory size.");
  EXPECT_EQ(CheckMonitorPage("q", s.ram), "Invalid page.");
}

// ---- loading ----

TEST(MonitorLoad, EntriesSetAndClearTheTwoMarks) {
  Stores s;
  // The byte starts with both marks and a foreign bit. The entry 00 must clear the marks and leave
  // 0x02, which is why the last check compares the whole flag byte.
  s.flash.SetFlagBits(0x15 * 0x4000 + 3, kBoth | 0x02);  // 0x02 is no monitor bit
  const platform::Result r = ApplyMonitorText("F:0x154000 ff 11 99 00 ", s.flash, s.ram);
  ASSERT_TRUE(r.ok()) << r.message();
  const uint32_t base = 0x15 * 0x4000;
  EXPECT_EQ(s.flash.GetFlags(base + 0) & kBoth, kBoth);
  EXPECT_EQ(s.flash.GetFlags(base + 1) & kBoth, sim::MemStore::kAccessed);
  EXPECT_EQ(s.flash.GetFlags(base + 2) & kBoth, sim::MemStore::kProgrammed);
  EXPECT_EQ(s.flash.GetFlags(base + 3), 0x02);
}

TEST(MonitorLoad, SaveThenLoadGivesTheSameMarks) {
  Stores a, b;
  // Cycles through both marks, accessed only and none, so neighbouring entries differ and a shift
  // by one address would be noticed.
  for (uint32_t i = 0; i < 300; ++i)
    a.ram.SetFlagBits(0x4000 + i, uint8_t(i % 3 == 0 ? kBoth : i % 3 == 1 ? sim::MemStore::kAccessed : 0));
  const std::string path = TestFile("round.txt");
  ASSERT_TRUE(SaveMonitorFile(path, a.ram, true, {1, 0x8000, 0x8000 + 299}));
  const std::string text = ReadText(path);
  // Writing in text mode on Windows would turn CR LF into CR CR LF.
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  int32_t lines = 0;
  const platform::Result r = LoadMonitorFile(path, b.flash, b.ram, &lines);
  ASSERT_TRUE(r.ok()) << r.message();
  // 300 entries at 32 to a line fill nine lines and leave 12 for a tenth.
  EXPECT_EQ(lines, 10);
  // Compares the whole RAM, so a mark set outside the saved range would fail as well.
  for (uint32_t i = 0; i < 0x8000; ++i) ASSERT_EQ(b.ram.GetFlags(i), a.ram.GetFlags(i)) << i;
}

TEST(MonitorLoad, BadLinesEndTheLoadAndKeepWhatWasApplied) {
  const std::string good = "F:0x004000 ff ";
  struct Case {
    std::string second;
    bool ok;
  } cases[] = {
      {"", false},                     // an empty line between lines
      {"F:0x0040", false},             // short header
      {"F", false},
      {"X:0x004000 ff ", false},       // store letter
      {"F:0xg04000 ff ", false},       // page digits
      {"F:0x0040z0 ff ", false},       // address digits
      {"R:0x024000 ff ", false},       // RAM has two pages
      {"F:0x204000 ff ", false},       // flash has 32
      {"   F:0x004001 11 ", true},     // leading blanks are dropped
      {"F:0x004001", true},            // a header without entries
      {"F:0x004001 11 zz 99", true},   // an unknown entry changes nothing
      {"F:0x007fff ff ff ff", true},   // past the page end: the next page
  };
  for (const Case& c : cases) {
    Stores s;
    // The tested line sits between two good ones. Offset 0 shows that the line before it was
    // applied, and offset 5 shows whether loading went on after it.
    const platform::Result r = ApplyMonitorText(good + "\r\n" + c.second + "\r\nF:0x004005 ff ", s.flash, s.ram);
    EXPECT_EQ(r.ok(), c.ok) << c.second;
    EXPECT_EQ(r.message(), c.ok ? "" : "Wrong file format. Loading terminated!") << c.second;
    EXPECT_EQ(s.flash.GetFlags(0) & kBoth, kBoth) << "the first line stays applied: " << c.second;
    EXPECT_EQ((s.flash.GetFlags(5) & kBoth) != 0, c.ok) << c.second;
  }
  Stores s;
  ASSERT_TRUE(ApplyMonitorText("F:0x004001 11 zz 99", s.flash, s.ram).ok());
  // The unknown entry still uses up an address: 11 goes to offset 1, zz skips offset 2 and 99
  // lands on offset 3.
  EXPECT_EQ(s.flash.GetFlags(3) & kBoth, sim::MemStore::kProgrammed);
  ASSERT_TRUE(ApplyMonitorText("F:0x1f7fff ff ff", s.flash, s.ram).ok()) << "beyond the store: nothing";
  // Page 0x1F at 0x7FFF is offset 0x1F * 0x4000 + 0x3FFF = 0x7FFFF, the last flash byte, so the
  // first entry fits and the second is dropped without an error.
  EXPECT_EQ(s.flash.GetFlags(0x7FFFF) & kBoth, kBoth);
}

TEST(MonitorLoad, TrailingBlankLinesAndLowerOrUpperCaseAreAccepted) {
  Stores s;
  int32_t lines = 0;
  // Blank lines at the end are accepted and not counted, unlike an empty line between two lines,
  // which ends the load. Address 0xC000 is the start of a page just as 0x4000 and 0x8000 are.
  const platform::Result r = ApplyMonitorText("R:0x00c000 FF 11 \r\n\r\n  \n", s.flash, s.ram, &lines);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(s.ram.GetFlags(0) & kBoth, kBoth);
  EXPECT_EQ(s.ram.GetFlags(1) & kBoth, sim::MemStore::kAccessed);
  EXPECT_TRUE(ApplyMonitorText("", s.flash, s.ram).ok());
}

TEST(MonitorLoad, AFileThatCannotBeReadLoadsNothing) {
  Stores s;
  const platform::Result r = LoadMonitorFile(TestFile("no such file.txt"), s.flash, s.ram);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.message().find("no such file.txt"), std::string::npos);
}

// ---- screen images ----

TEST(ScreenImage, SavesTheBytesAndReadsShortFilesAsZerosAfter) {
  ScreenImage img{};
  // Multiplying by 7 runs through all 256 byte values before repeating, so lost or shifted bytes
  // show up.
  for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7);
  const std::string path = TestFile("screen.dat");
  ASSERT_TRUE(SaveScreenImage(path, img));
  EXPECT_EQ(std::filesystem::file_size(path), 1024u);
  ScreenImage back{};
  size_t n = 0;
  ASSERT_TRUE(ReadScreenImage(path, &back, &n));
  EXPECT_EQ(n, 1024u);
  EXPECT_EQ(back, img);

  WriteText(TestFile("ten.dat"), "0123456789");
  // The buffer still holds the pattern from the first read, with 70 at index 10 and 249 at index
  // 1023. The zeros found there prove that the read clears what the file does not fill.
  ASSERT_TRUE(ReadScreenImage(TestFile("ten.dat"), &back, &n));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(back[9], '9');
  EXPECT_EQ(back[10], 0);
  EXPECT_EQ(back[1023], 0);
  EXPECT_FALSE(ReadScreenImage(TestFile(""), &back, &n)) << "a folder is no image";
  // Saving does not create missing folders; it fails.
  EXPECT_FALSE(SaveScreenImage(TestFile("missing/dir/x.dat"), img));
}

TEST(ScreenImage, CompareTellsSameDifferentTruncatedAndMissing) {
  ScreenImage zeros{};
  ScreenImage one{};
  one[512] = 0x80;
  const std::string a = TestFile("a.dat"), b = TestFile("b.dat"), z = TestFile("z.dat"), cut = TestFile("cut.dat");
  ASSERT_TRUE(SaveScreenImage(a, one));
  ASSERT_TRUE(SaveScreenImage(b, one));
  ASSERT_TRUE(SaveScreenImage(z, zeros));
  WriteText(cut, std::string(1000, '\0'));  // the zero image, cut short
  const std::string same = "File one and file two are identical.";
  const std::string diff = "File one and file two are different.";
  using V = std::vector<std::string>;
  EXPECT_EQ(CompareScreenFiles(a, a), V{same});
  EXPECT_EQ(CompareScreenFiles(a, b), V{same});
  EXPECT_EQ(CompareScreenFiles(a, z), V{diff});
  // Padded with zeros the cut file would equal the full one, so the length has to count too. Both
  // orders are tried because either file may be the short one.
  EXPECT_EQ(CompareScreenFiles(z, cut), V{diff});
  EXPECT_EQ(CompareScreenFiles(cut, z), V{diff});
  const std::string gone = TestFile("gone.dat");
  EXPECT_EQ(CompareScreenFiles(gone, a), V{"Can not open file " + gone + "."});
  // Each file that cannot be opened gets its own message, even when both names are the same, and
  // no verdict follows.
  EXPECT_EQ(CompareScreenFiles(gone, gone), (V{"Can not open file " + gone + ".", "Can not open file " + gone + "."}));
}

// ---- playback interval, default names, link ports ----

TEST(ToolSettings, IntervalsDefaultNamesAndPorts) {
  // Multiplied by 1,000,000 the interval must fit a signed 32-bit number: 2147 gives
  // 2,147,000,000, while 2148 exceeds 2,147,483,647. 4295 would wrap past 32 bits to the
  // harmless-looking 32,704, so a check made after the multiplication would miss it.
  for (int64_t v : {0LL, -1LL, 2148LL, 4295LL}) EXPECT_FALSE(PlaySecondsValid(v)) << v;
  for (int64_t v : {1LL, 10LL, 2147LL}) EXPECT_TRUE(PlaySecondsValid(v)) << v;
  EXPECT_LE(int64_t(kMaxPlaySeconds) * 1000000, int64_t(INT32_MAX));

  // Relative names are joined to the folder with a single slash, whether or not the folder ends in
  // one; an absolute name ignores the folder.
  EXPECT_EQ(ResolveToolFile("Keypress.txt", "/home/u/Documents"), "/home/u/Documents/Keypress.txt");
  EXPECT_EQ(ResolveToolFile("sub/k.txt", "/d/"), "/d/sub/k.txt");
  EXPECT_EQ(ResolveToolFile("/abs/k.txt", "/d"), "/abs/k.txt");

  // Button and port numbers are not the same, since button 4 is port 5, so the two conversions
  // have to undo each other.
  for (int32_t radio = 0; radio < 5; ++radio) EXPECT_EQ(RadioFromPort(PortFromRadio(radio)), radio);
  EXPECT_EQ(PortFromRadio(4), 5) << "USB";
  EXPECT_EQ(RadioFromPort(0), 0);
  // The port is passed on only when the first argument is true; otherwise the result is 0.
  EXPECT_EQ(ServerCablePort(true, 5), 5);
  EXPECT_EQ(ServerCablePort(false, 5), 0);
}

}  // namespace
}  // namespace calcdbg
