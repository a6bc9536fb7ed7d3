// The module loader: Intel HEX images behind an optional flash-file header,
// debug-record files, the application-header check, and files cut short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "debugger/core/loading/module_loader.h"
#include "debugger/core/views/z80_disasm.h"
#include "debugger/tests/load_fixtures.h"
#include "firmware/firmware_paths.h"
#include "sim/testing/simulator_fixture.h"
#include "sim/machine/flash_image.h"
#include "testsupport/result_check.h"

namespace calcdbg {
namespace {

using namespace testing_fixtures;

struct RecordingHost : ILoadModHost {
  std::vector<std::string> messages;
  std::vector<int32_t> progress;
  void Message(std::string_view t) override { messages.emplace_back(t); }
  void SetProgressPos(int32_t p) override { progress.push_back(p); }
};

std::vector<uint8_t> Of(std::string_view s) { return {s.begin(), s.end()}; }

struct LoadResult {
  bool ok;
  std::vector<LoadRecord> records;
  std::vector<std::string> messages;
};

LoadResult LoadText(std::string_view text, std::string_view ext = "hex") {
  RecordingHost host;
  CLoadMod m(&host);
  const bool ok = m.LoadFromBytes(Of(text), ext);
  return {ok, m.GetRecords(), host.messages};
}

TEST(LoadHex, FlashHeaderAndPages) {
  const std::string hex = AppHexText();
  RecordingHost host;
  CLoadMod plain(&host), headed(&host), starred(&host);
  ASSERT_TRUE(plain.LoadFromBytes(Of(hex), "hex"));
  ASSERT_TRUE(headed.LoadFromBytes(Of(WithFlashHeader(hex)), "APP"));
  ASSERT_TRUE(starred.LoadFromBytes(Of("*12345" + hex), "q5k"));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(plain.GetRecords(), headed.GetRecords());
  EXPECT_EQ(plain.GetRecords(), starred.GetRecords());
  ASSERT_EQ(plain.GetRecords().size(), 9u);
  for (const LoadRecord& r : plain.GetRecords()) EXPECT_EQ(r.page, 0x15u);
  EXPECT_EQ(plain.GetRecords()[8].address, 0x4080u);
  EXPECT_EQ(plain.m_nRecords, 10);  // the page record counts too
  EXPECT_TRUE(plain.m_bApplication);
  EXPECT_EQ(plain.GetAppName(), "HELLOAPP");
  EXPECT_EQ(plain.m_nAppPages, 1u);
}

TEST(LoadHex, RecordRules) {
  struct Case {
    std::string text;
    bool ok;
    size_t records;
    std::vector<std::string> messages;
  } cases[] = {
      // Records before the first page record are on page 0; lower-case digits read the same.
      {HexRecord(0, 0x4000, {0xAB}) + ":01400100ab13\r\n:00000001FF\r\n", true, 2, {}},
      {"x" + HexRecord(0, 0x4000, {1}), true, 0, {}},                   // no ':' first: nothing, quietly
      {"", true, 0, {}},
      {HexRecord(0, 0x4000, {}) , true, 1, {}},                          // byte count 0
      {HexRecord(1, 0, {}) + HexRecord(0, 0x4000, {1}), true, 0, {}},    // the end record ends reading
      {HexRecord(0, 0x4000, {1}) + ":01400100AB14\r\n", false, 1, {" Incorrect Checksum!!"}},
      // A record of unknown type fails the load: no part of the image is kept.
      {HexRecord(0, 0x4000, {1}) + HexRecord(5, 0, {}) + HexRecord(0, 0x4001, {2}), false, 0,
       {"Invalid Record Type!"}},
      {HexRecord(3, 0, {0, 0, 0x40, 0}) + HexRecord(0, 0x4000, {1}), true, 1, {}},
      // A character that is no digit reads as its own code: 'G' is 71 here,
      // so the record holds 0x47 and its checksum holds; elsewhere such a
      // record fails its checksum.
      {":014000000G78\r\n", true, 1, {}},
      {":0140000001BG\r\n", false, 0, {" Incorrect Checksum!!"}},
      // A page record reads two bytes whatever its count says.
      {":00000002000AF4\r\n" + HexRecord(0, 0x4000, {1}), true, 1, {}},
      // LF-only line ends read like CR LF.
      {":0140000001BE\n:0140010002BC\n", true, 2, {}},
      // The last line may lack its line end.
      {":0140000001BE", true, 1, {}},
      // A record cut short is refused.
      {":01400000", false, 0, {"Unexpected end of file"}},
      {"*QW", false, 0, {"Unexpected end of file"}},
      {"**QWFL**", false, 0, {"Unexpected end of file"}},
  };
  for (const Case& c : cases) {
    const LoadResult r = LoadText(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.records.size(), c.records) << c.text;
    EXPECT_EQ(r.messages, c.messages) << c.text;
  }
  const LoadResult garbled = LoadText(":014000000G78\r\n");
  ASSERT_EQ(garbled.records.size(), 1u);
  EXPECT_EQ(garbled.records[0].data, std::vector<uint8_t>{0x47});
  const LoadResult countless = LoadText(":00000002000AF4\r\n" + HexRecord(0, 0x4000, {1}));
  ASSERT_EQ(countless.records.size(), 1u);
  EXPECT_EQ(countless.records[0].page, 10u);
  // Each record knows its line (for messages), blank lines counted.
  const LoadResult lines = LoadText(HexRecord(0, 0x4000, {1}) + "\r\n\n" + HexRecord(0, 0x4001, {2}));
  ASSERT_EQ(lines.records.size(), 2u);
  EXPECT_EQ(lines.records[0].line, 1);
  EXPECT_EQ(lines.records[1].line, 4);
  const LoadResult twoPages = LoadText(HexRecord(0, 0x4000, {1}) + HexRecord(2, 0, {0, 7}) + HexRecord(0, 0x4000, {2}) +
                                       HexRecord(2, 0, {0, 8}));
  ASSERT_EQ(twoPages.records.size(), 2u);
  EXPECT_EQ(twoPages.records[0].page, 0u);
  EXPECT_EQ(twoPages.records[1].page, 7u);
}

TEST(LoadHex, ProgressIsHalfTheRangeByFilePosition) {
  // 50 / (file length / position) in whole numbers after every record.
  std::string text;
  for (int i = 0; i < 6; ++i) text += HexRecord(0, static_cast<uint16_t>(0x4000 + i), {static_cast<uint8_t>(i)});
  RecordingHost host;
  CLoadMod m(&host);
  ASSERT_TRUE(m.LoadFromBytes(Of(text), "hex"));
  const size_t line = HexRecord(0, 0x4000, {0}).size();
  std::vector<int32_t> want;
  for (size_t i = 1; i <= 6; ++i) {
    const size_t q = text.size() / (i * line);
    want.push_back(q > 50 ? 0 : static_cast<int32_t>(50 / q));
  }
  EXPECT_EQ(host.progress, want);
  EXPECT_EQ(host.progress.back(), 50);
}

TEST(LoadHex, ExtensionsAndOpenFailures) {
  RecordingHost host;
  CLoadMod m(&host);
  EXPECT_FALSE(m.LoadFromBytes(Of(AppHexText()), "txt"));
  EXPECT_EQ(host.messages, std::vector<std::string>{"Invalid file extension"});
  EXPECT_TRUE(m.GetRecords().empty());
  EXPECT_FALSE(m.m_bApplication);

  host.messages.clear();
  m.SetFile("/nonexistent/dir/app.hex", "hex");
  EXPECT_FALSE(m.Load(platform::UserFile::kApplication));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("/nonexistent/dir/app.hex"), std::string::npos);
}

TEST(LoadHex, FirmwareImageMatchesTheSimulatorsReader) {
  const auto* fw = firmware::FindDefaultFirmware("QWK5Plus");
  std::vector<sim::FlashRecord> want;
  ASSERT_TRUE(testsupport::Succeeded(sim::ReadFlashImageFile(std::string(fw->hexPath), &want)));
  CLoadMod m;
  m.SetFile(std::string(fw->hexPath), "hex");
  ASSERT_TRUE(m.Load(platform::UserFile::kOsImage));
  ASSERT_EQ(m.GetRecords().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(m.GetRecords()[i].page, want[i].page);
    EXPECT_EQ(m.GetRecords()[i].address, want[i].address);
    EXPECT_EQ(m.GetRecords()[i].data, want[i].data);
  }
  EXPECT_FALSE(m.m_bApplication);  // a system image has no application header
}

TEST(LoadDebugRecords, TheApplicationFixture) {
  RecordingHost host;
  CLoadMod m(&host);
  ASSERT_TRUE(m.LoadFromBytes(AppSld(0x0200), "SLD"));
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Untested tag ENTRY_REC", "Untested tag END_REC"}));
  ASSERT_EQ(m.GetRecords().size(), 2u);
  EXPECT_EQ(m.m_nRecords, 2);
  EXPECT_EQ(m.GetRecords()[0].page, 0u);
  EXPECT_EQ(m.GetRecords()[0].address, 0x4000u);
  EXPECT_EQ(m.GetRecords()[1].address, 0x4080u);
  EXPECT_EQ(m.GetRecords()[1].data, AppCode(0x0200));
  EXPECT_TRUE(m.m_bApplication);
  EXPECT_EQ(m.GetAppName(), "HELLOAPP");
  EXPECT_EQ(m.SourceNames(), (std::vector<std::string>{"hello.asm", "incl.inc"}));
  ASSERT_EQ(m.LineTable().size(), 3u);
  EXPECT_EQ(m.LineIndex(), 3u);
  EXPECT_EQ(m.LineTable()[2].third, 0x4086u);
  ASSERT_EQ(m.SymbolTable().size(), 2u);
  EXPECT_EQ(m.SymbolTable()[1].name, "again");
  EXPECT_EQ(m.GlobalBlock(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(m.EntryValue16(), 0x4080);

  m.RelocatePages(0x15, false);
  EXPECT_EQ(m.GetRecords()[0].page, 0x15u);
  m.RelocatePages(2, true);
  EXPECT_EQ(m.GetRecords()[0].page, 0x17u);
  m.ClearRecords();
  EXPECT_TRUE(m.GetRecords().empty());
}

TEST(LoadDebugRecords, FormatRulesAndBounds) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool ok;
    size_t records;
    std::vector<std::string> messages;
  } cases[] = {
      {"padding only", {0, 0, 0}, true, 0, {}},
      {"two code records", SldWriter().Code(0x4000, {1}).Code(0x8000, {2, 3}).Bytes(), true, 2, {}},
      {"invalid tag skips the rest", SldWriter().Code(0x4000, {1}).Raw({0x77, 0xE0, 1, 0}).Bytes(), true, 1,
       {"Invalid Tag"}},
      {"code cut short", SldWriter().Code(0x4000, {1}).Raw({0xE0, 3, 0, 0, 0x40, 0, 0, 1, 2}).Bytes(), false, 1,
       {"Unexpected end of file"}},
      {"line count past the end", SldWriter().LineTable(0, 1).Raw({0xE3, 0xFF, 0xFF, 1, 2, 3}).Bytes(), false, 0,
       {"Unexpected end of file"}},
      {"symbol count past the end", SldWriter().SymbolTable(1, 0).Raw({0xEB, 0x10, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}).Bytes(),
       false, 0, {"Unexpected end of file"}},
      {"names block past the end", SldWriter().NamesHeader(1, 0xFFFFFFF0).Names("a").Bytes(), false, 0,
       {"Unexpected end of file"}},
      {"global block past the end", SldWriter().GlobalHeader(0, 0x7FFFFFFF).Global({1}).Bytes(), false, 0,
       {"Unexpected end of file"}},
      {"lines beyond the table", SldWriter().LineTable(0, 1).Lines({{1, 1, 1}, {2, 2, 2}}).Bytes(), true, 0,
       {"More records than the debug tables hold; the rest are skipped"}},
      {"symbols without a table",
       SldWriter().Symbols({{1, 1, 1, 1, "x"}}).Symbols({{1, 1, 1, 1, "y"}}).Bytes(), true, 0,
       {"More records than the debug tables hold; the rest are skipped"}},
      {"untested tags", SldWriter().Raw({0xF3, 0xFB, 0xE5, 0x01, 0x00}).Bytes(), true, 0,
       {"Untested tag LINE_REC", "Untested tag FSCOPE_REC", "Untested tag PART_GLOBAL_REC"}},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    CLoadMod m(&host);
    EXPECT_EQ(m.LoadFromBytes(c.file, "sld"), c.ok) << c.what;
    EXPECT_EQ(m.GetRecords().size(), c.records) << c.what;
    EXPECT_EQ(host.messages, c.messages) << c.what;
    for (const auto& r : m.GetRecords()) EXPECT_EQ(r.page, 0u) << c.what;
  }
}

TEST(LoadDebugRecords, NamesAndTables) {
  CLoadMod m;
  // "a", "bc"; a names count above what the block holds stops at its end.
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().NamesHeader(2, 5).Names(std::string_view("a\0bc\0", 5)).Bytes(), "sld"));
  EXPECT_EQ(m.SourceNames(), (std::vector<std::string>{"a", "bc"}));
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().NamesHeader(9, 5).Names(std::string_view("a\0bc\0", 5)).Bytes(), "sld"));
  EXPECT_EQ(m.SourceNames(), (std::vector<std::string>{"a", "bc"}));
  // Names longer than 255 bytes are cut there.
  const std::string longName(300, 'n');
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().SymbolTable(1, 0).Symbols({{1, 2, 3, 4, longName}}).Bytes(), "sld"));
  ASSERT_EQ(m.SymbolTable().size(), 1u);
  EXPECT_EQ(m.SymbolTable()[0].name, std::string(255, 'n'));
  // A huge line table is bounded by what the file could still fill.
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().LineTable(0, 0xFFFFFFFF).Lines({{1, 1, 1}}).Bytes(), "sld"));
  EXPECT_LE(m.LineTable().size(), 2u);
  EXPECT_EQ(m.LineIndex(), 1u);
  // A global record before its header carries an empty block.
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().Global({}).Bytes(), "sld"));
  EXPECT_TRUE(m.GlobalBlock().empty());
}

TEST(LoadDebugRecords, EveryLoadStartsAfresh) {
  CLoadMod m;
  ASSERT_TRUE(m.LoadFromBytes(AppSld(), "sld"));
  ASSERT_TRUE(m.m_bApplication);
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().Code(0x0000, {0xC3, 0, 0}).Bytes(), "sld"));
  EXPECT_FALSE(m.m_bApplication);
  EXPECT_EQ(m.GetAppName(), "");
  EXPECT_EQ(m.m_nAppPages, 1u);
  EXPECT_EQ(m.GetRecords().size(), 1u);
  EXPECT_TRUE(m.SourceNames().empty());
  EXPECT_TRUE(m.LineTable().empty());
  EXPECT_TRUE(m.SymbolTable().empty());
}

TEST(LoadAppHeader, ARefusedHeaderKeepsOnePage) {
  // A page-count field of 0 without a name field: no application, and its
  // count is not taken (it would read as an application of no pages).
  CLoadMod m;
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().Code(0x4000, {0x80, 0x81, 0x00, 0xFF}).Bytes(), "sld"));
  EXPECT_FALSE(m.m_bApplication);
  EXPECT_EQ(m.m_nAppPages, 1u);
}

TEST(LoadAppHeader, ShortImagesReadAsErasedFlash) {
  // A header whose name field runs past the image's end: the name stops at
  // the image, which reads on as 0xFF.
  CLoadMod m;
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().Code(0x4000, {0x80, 0x0F, 0, 0, 0, 0, 0x80, 0x43, 'A', 'B'}).Bytes(), "sld"));
  EXPECT_TRUE(m.m_bApplication);
  EXPECT_EQ(m.GetAppName(), std::string("AB\xFF", 3));
  ASSERT_TRUE(m.LoadFromBytes(SldWriter().Code(0x4000, {0x80}).Bytes(), "sld"));
  EXPECT_FALSE(m.m_bApplication);
}

// Every prefix of a fixture either loads a prefix of its records or is
// refused with a message; nothing is read outside the bytes (ASan).
void CheckTruncations(const std::vector<uint8_t>& whole, std::string_view ext) {
  CLoadMod full;
  ASSERT_TRUE(full.LoadFromBytes(whole, ext));
  for (size_t n = 0; n < whole.size(); ++n) {
    RecordingHost host;
    CLoadMod m(&host);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    const bool ok = m.LoadFromBytes(cut, ext);
    ASSERT_LE(m.GetRecords().size(), full.GetRecords().size()) << n;
    for (size_t i = 0; i < m.GetRecords().size(); ++i) ASSERT_EQ(m.GetRecords()[i], full.GetRecords()[i]) << n;
    if (!ok) {
      ASSERT_FALSE(host.messages.empty()) << n;
      EXPECT_EQ(host.messages.back(), "Unexpected end of file") << n;
    }
  }
}

TEST(LoadTruncated, EveryCutOfTheFixturesIsRefusedCleanly) {
  CheckTruncations(AppSld(), "sld");
  CheckTruncations(Of(WithFlashHeader(AppHexText())), "app");
}

TEST(LoadDebugRecords, TheApplicationDisassembledWithItsNames) {
  // The whole road: the application's debug-record file and symbol file on
  // disk, loaded, and its code listed with the firmware's and its own names.
  std::map<std::string, uint32_t> fw = simtest::ReadSymbols(firmware::FindDefaultFirmware("QWK5Plus")->incPath);
  ASSERT_TRUE(fw.count("put_string"));
  const auto dir = std::filesystem::temp_directory_path() / ("qw_sld_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string stem = (dir / "hello").string();
  {
    const std::vector<uint8_t> sld = AppSld(static_cast<uint16_t>(fw["put_string"]));
    std::ofstream(stem + ".sld", std::ios::binary).write(reinterpret_cast<const char*>(sld.data()),
                                                         static_cast<std::streamsize>(sld.size()));
    std::ofstream(stem + ".sym") << "main X4080\nagain X4086\n";
  }
  CLoadMod m;
  m.SetFile(stem + ".sld", "sld");
  ASSERT_TRUE(m.Load(platform::UserFile::kApplication));
  CZ80Disasm d("QWK5Plus", std::string(firmware::kFirmwareDir) + "/");
  d.LoadAppSymbols(stem);
  const LoadRecord& code = m.GetRecords().at(1);
  std::vector<std::string> texts;
  for (size_t off = 0; off < code.data.size();) {
    d.DisassembleAt(code.data, off, static_cast<uint16_t>(code.address + off));
    texts.push_back(d.m_strText);
    off += static_cast<size_t>(d.m_nLength);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"LD  HL,9000", "B_CALL put_string", "JR  4080"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace calcdbg
