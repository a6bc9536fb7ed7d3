// Operating systems and applications placed into the simulated flash.
#include "debugger/core/loading/flash_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "debugger/core/program/models.h"
#include "firmware/firmware_paths.h"
#include "sim/machine/simulator.h"
#include "testsupport/result_check.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

// Builds small Intel HEX images as text, loads them into simulated calculators and checks which
// flash bytes, warnings and progress values come out. Record makes one line, Page selects the
// flash page for the records after it, and App joins them into an application named DEMO. The
// fixture's File writes such text to a scratch folder, and Load passes the path to LoadFlashImage
// with host_, which collects what the loader says. Tests then read flash back with At. host_ lives
// for a whole test, so loops that check exact warnings clear them before each load.
std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  char buf[16];
  std::string s = ":";
  std::snprintf(buf, sizeof buf, "%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
  s += buf;
  for (uint8_t b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    s += buf;
    sum += b;
  }
  // The checksum is the two's complement of the byte sum, so that all bytes of a record add up to
  // 0 modulo 256. Page(1) sums 2 + 0 + 0 + 2 + 0 + 1 = 5 and ends in FB, giving ":020000020001FB".
  std::snprintf(buf, sizeof buf, "%02X\r\n", static_cast<unsigned>(-sum & 0xFF));
  return s + buf;
}
std::string Page(uint8_t page) { return Record(2, 0, {0, page}); }

// An application of `pages` pages named "DEMO": its header, then one byte
// 0xA0 + page at offset 0x100 of every page.
std::string App(uint8_t pages, int pagesWithData = -1, const std::string& more = {}) {
  // Address 0x4000 is offset 0 of the selected page, so the header opens page 0 of the image. The
  // `pages` byte is what the header claims, independent of how many pages really follow.
  std::string text = Page(0) + Record(0, 0x4000, {0x80, 0x0F, 0, 0, 0, 0, 0x80, 0x44, 'D', 'E', 'M', 'O', 0x80, 0x81,
                                                  pages, 0x03, 0x26});
  // A negative pagesWithData gives each claimed page its byte. App(200, 1) claims 200 pages but
  // carries data for one, so a refusal there has to come from the header's count.
  for (int p = 0; p < (pagesWithData < 0 ? pages : pagesWithData); ++p)
    text += Page(static_cast<uint8_t>(p)) + Record(0, 0x4100, {static_cast<uint8_t>(0xA0 + p)});
  // `more` goes before the end record, so the extra records are still part of the image.
  return text + more + ":00000001FF\r\n";
}

class RecordingHost final : public IFlashLoadHost {
 public:
  // The texts arrive as views, so they are copied into strings that outlive the call.
  void Message(std::string_view t) override { messages.emplace_back(t); }
  void Warning(std::string_view t) override { warnings.emplace_back(t); }
  void SetProgressPos(int32_t pos) override { progress.push_back(pos); }
  std::vector<std::string> messages, warnings;
  std::vector<int32_t> progress;
};

class FlashLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("qw-flashload-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps the \r\n line ends as built. An existing file of that name is replaced, so
    // a loop can reuse one name.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  FlashLoadResult Load(sim::Simulator& sim, const std::string& path, FlashLoadKind kind) {
    // A new loader for each call, so no records of an earlier image carry over; the extension is
    // passed without its dot.
    CLoadMod loader;
    const std::string ext = path.substr(path.rfind('.') + 1);
    return LoadFlashImage(sim, loader, path, ext, kind, host_);
  }
  static uint8_t At(sim::Simulator& sim, uint32_t page, uint32_t offset) { return sim.m_flash.Peek(page * 0x4000 + offset); }

  fs::path dir_;
  RecordingHost host_;
};

TEST_F(FlashLoad, ApplicationsGrowDownOnTheK5FamilyAndUpOnTheK3) {
  struct Case {
    const char* key;
    uint8_t first;
    int8_t step;
  } cases[] = {{"QWK5Plus", 21, -1}, {"QWK5pg", 0, -1}, {"QWK3", 8, +1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto sim = sim::Simulator::Create(c.key);
    ASSERT_TRUE(sim);
    const FlashLoadResult r = Load(*sim, File("demo.hex", App(2)), FlashLoadKind::kApplication);
    ASSERT_TRUE(r.written);
    EXPECT_TRUE(r.application);
    // A 0 in the table stands for "take the model's own appFirst", as for QWK5pg.
    const uint8_t first = c.first ? c.first : sim->Model().appFirst;
    EXPECT_EQ(r.firstPage, first);
    EXPECT_EQ(At(*sim, first, 0x100), 0xA0);
    // The second page lies one step away: page 20 after 21 on the QWK5Plus, page 9 after 8 on the
    // QWK3.
    EXPECT_EQ(At(*sim, static_cast<uint32_t>(first + c.step), 0x100), 0xA1);
    EXPECT_EQ(At(*sim, first, 0), 0x80);  // the header on the first page
    // The Simulator's page search finds it there.
    sim->FinishAppLoad();
    EXPECT_EQ(sim->AllocateAppPages("DEMO", 2), first);
  }
}

TEST_F(FlashLoad, AnOperatingSystemErasesTheFlashAndIsMarkedOnTheK5Family) {
  for (const char* key : {"QWK5Plus", "QWK3"}) {
    SCOPED_TRACE(key);
    auto sim = sim::Simulator::Create(key);
    ASSERT_TRUE(Load(*sim, File("demo.hex", App(1)), FlashLoadKind::kApplication).written);
    const std::string os = Page(0) + Record(0, 0x0000, {0xC3, 0x00, 0x01}) + ":00000001FF\r\n";
    ASSERT_TRUE(Load(*sim, File("os.hex", os), FlashLoadKind::kOperatingSystem).written);
    EXPECT_EQ(At(*sim, 0, 0), 0xC3);
    EXPECT_EQ(At(*sim, sim->Model().appFirst, 0x100), 0xFF) << "the application did not survive";
    // 0x20000 is the first byte of page 8. On the QWK3 that is also where the application's header
    // byte 0x80 stood, so 0xFF there shows the erase as well.
    EXPECT_EQ(sim->m_flash.Peek(0x20000), std::string(key) == "QWK3" ? 0xFF : 0xFE);
  }
}

TEST_F(FlashLoad, RefusalsLeaveTheFlashAsItWas) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  // A marker at the start of page 3: an erase or a stray write there would change it. One
  // simulator serves all the cases, since none may alter it.
  sim->m_flash.WriteRaw(0x4000 * 3, 0x5A);
  struct Case {
    const char* what;
    std::string text;
    FlashLoadKind kind;
    std::string_view warning;
  } cases[] = {
      {"no header for Load Application", Page(0) + Record(0, 0x0000, {1}) + ":00000001FF\r\n",
       FlashLoadKind::kApplication, kNoAppHeaderText},
      {"more pages than the area holds", App(200, 1), FlashLoadKind::kApplication, kNoRoomText},
      {"records beyond the header's pages", App(1, -1, Page(3) + Record(0, 0x4000, {1})), FlashLoadKind::kApplication,
       kPagesBeyondHeaderText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.warnings.clear();
    const FlashLoadResult r = Load(*sim, File("x.hex", c.text), c.kind);
    EXPECT_FALSE(r.written);
    // Only an application that did not fit keeps the debugger's path to it.
    EXPECT_EQ(r.noRoom, c.warning == kNoRoomText);
    ASSERT_EQ(host_.warnings.size(), 1u);
    EXPECT_EQ(host_.warnings[0], c.warning);
    EXPECT_EQ(At(*sim, 3, 0), 0x5A);
  }
  // A checksum error: the loader's message, nothing written.
  EXPECT_FALSE(Load(*sim, File("bad.hex", ":0140000001BF\r\n"), FlashLoadKind::kOperatingSystem).written);
  // The bytes of bad.hex before the checksum add up to 0x42, which calls for BE, not BF. It was
  // loaded as an operating system, the kind that erases the flash, so the marker also shows that
  // the error is found before the erase.
  EXPECT_EQ(At(*sim, 3, 0), 0x5A);
}

// The default states (Simulator::LoadOperatingSystemFile, what the builder
// of the default state files runs) and Load OS put a system into flash the
// same one way: the same image leaves the same machine, byte for byte, from
// machines that had run and held an application before.
TEST_F(FlashLoad, LoadOsLeavesTheMachineTheDefaultStatesBuilderLeaves) {
  for (const sim::ModelInfo& model : Models()) {
    SCOPED_TRACE(std::string(model.key));
    const auto* fw = firmware::FindDefaultFirmware(model.key);
    ASSERT_NE(fw, nullptr);
    auto built = sim::Simulator::Create(model.key), loaded = sim::Simulator::Create(model.key);
    // Both machines get the same application and the same non-default registers and RAM byte, so a
    // leftover that one path clears and the other keeps shows up as a difference.
    for (sim::Simulator* sim : {built.get(), loaded.get()}) {
      ASSERT_TRUE(Load(*sim, File("demo.hex", App(1)), FlashLoadKind::kApplication).written);
      sim->m_cpu.m_PC = 0x1234;
      sim->m_cpu.m_SP = 0x8100;
      sim->m_ram.WriteRaw(0x100, 0x5A);
    }
    ASSERT_TRUE(testsupport::Succeeded(built->LoadOperatingSystemFile(std::string(fw->hexPath))));
    ASSERT_TRUE(Load(*loaded, std::string(fw->hexPath), FlashLoadKind::kOperatingSystem).written);
    EXPECT_TRUE(host_.warnings.empty());
    const std::vector<uint8_t> a = built->SaveState(), b = loaded->SaveState();
    // The sizes must agree first: std::mismatch is given no end for b and would read past it if b
    // were shorter.
    ASSERT_EQ(a.size(), b.size());
    const auto diff = std::mismatch(a.begin(), a.end(), b.begin());
    EXPECT_TRUE(diff.first == a.end()) << "the machines differ from state byte " << (diff.first - a.begin());
    EXPECT_EQ(loaded->m_cpu.m_PC, 0) << "the system starts from its reset vector";
  }
}

// A page the model's flash does not have would wrap onto a low page (page 0
// holds the reset vector): Load OS refuses the image as the default states
// do, naming the file and the record's line, and the flash stays as it was.
TEST_F(FlashLoad, LoadOsRefusesPagesTheFlashLacks) {
  for (const sim::ModelInfo& model : Models()) {
    SCOPED_TRACE(std::string(model.key));
    auto sim = sim::Simulator::Create(model.key);
    sim->m_flash.WriteRaw(0, 0xC3);
    // Pages count from 0, so the page count is itself the first page number the flash lacks: 32
    // pages run from 0x00 to 0x1F, and 0x20 is refused.
    const uint32_t pages = model.sizes.flash / 0x4000;
    const std::string path = File("os.hex", Page(0) + Record(0, 0x0000, {0xF3}) + "\r\n" +
                                                Page(static_cast<uint8_t>(pages)) + Record(0, 0x4000, {0x11}) +
                                                ":00000001FF\r\n");
    host_.warnings.clear();
    EXPECT_FALSE(Load(*sim, path, FlashLoadKind::kOperatingSystem).written);
    char want[160];
    std::snprintf(want, sizeof want, "\"%s\": Intel HEX line 5: page 0x%02X is not in this model's flash (pages 0x00-0x%02X)",
                  path.c_str(), pages, pages - 1);
    EXPECT_EQ(host_.warnings, std::vector<std::string>{want});
    EXPECT_EQ(At(*sim, 0, 0), 0xC3);
    // The simulator's own loader must refuse the same file with the very same text.
    const platform::Result loaded = sim->LoadOperatingSystemFile(path);
    EXPECT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.message(), want);
  }
}

TEST(FlashWrite, ProgressRunsFromFiftyToAHundred) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  std::vector<LoadRecord> records(100, LoadRecord{0, 1, 0x4000, {1}});
  RecordingHost host;
  WriteRecordsToFlash(*sim, records, 100, host);
  ASSERT_EQ(host.progress.size(), 100u);
  EXPECT_EQ(host.progress[0], 50);
  // Progress is not linear: the 50th of 100 records reports 75 and the 51st already 100.
  EXPECT_EQ(host.progress[49], 75);
  EXPECT_EQ(host.progress[50], 100);
  EXPECT_EQ(host.progress[99], 100);
  // Fewer records counted than written (no line end after the last one).
  host.progress.clear();
  // A count of 0 with one record to write must still finish at 100.
  WriteRecordsToFlash(*sim, std::span(records).first(1), 0, host);
  EXPECT_EQ(host.progress, std::vector<int32_t>{100});
}

TEST(FlashWrite, ApplicationPathKeepsTheFolder) {
  EXPECT_EQ(AppPathOf("/u/apps/demo.q5k"), "/u/apps/demo");
  EXPECT_EQ(AppPathOf("C:\\apps\\demo.q5k"), "C:\\apps\\demo");
  EXPECT_EQ(AppPathOf("demo.hex"), "demo");
  // The folder ends after the last separator, so the dot in "v1.2" does not matter; a name without
  // a separator has an empty folder.
  EXPECT_EQ(GetPathFolder("/u/v1.2/dbg"), "/u/v1.2/");
  EXPECT_EQ(GetPathFolder("plain"), "");
}

}  // namespace
}  // namespace calcdbg
