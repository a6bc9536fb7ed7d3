// Our own firmware on the real machine: it boots to a known screen, reads
// keys, switches the display with ON and counts timer ticks at the rate the
// gate array's timer gives.
//
// The golden screens in golden/ are the LCD pictures (1024 bytes, 16 a line)
// of the firmware at its first idle HALT after reset. After a deliberate
// change to the firmware's screen, rewrite them with QW_UPDATE_GOLDEN=1 and
// look at them (sim/testing/golden/lcd_to_png.py) before committing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sim/hardware/key_press.h"
#include "sim/testing/simulator_fixture.h"
#include "testsupport/result_check.h"

namespace {

using simtest::Firmware;
using simtest::FirmwareFor;

// The path lies in the source tree, not the build tree, so a rewritten golden screen shows up as a
// change to commit. "QWK3" gives sim/testing/golden/boot_QWK3.lcd.
std::string GoldenPath(std::string_view key) {
  return std::string(QW_SOURCE_DIR) + "/sim/testing/golden/boot_" + std::string(key) + ".lcd";
}

// Gives each test its own machine of the model named by the parameter, already run to the
// firmware's idle loop, so key presses and tick counts start from a known state.
class FirmwareBoot : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    key_ = GetParam();
    fw_ = FirmwareFor(key_);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, which is why the tests
    // use fw_ and sim_ without checking them again.
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::MachineWithFirmware(key_);
    ASSERT_TRUE(sim_);
    // Fast HALTs: the tests step through idle time without sleeping.
    sim_->m_cpu.m_bHaltFast = 1;
    ASSERT_TRUE(simtest::RunToIdle(*sim_, fw_)) << "the firmware does not reach its idle loop";
  }

  void Press(int32_t code) { simtest::PlayKey(*sim_, code); }

  // Points at a string literal from the Values list below, so it outlives the fixture and needs no
  // copy.
  const char* key_ = nullptr;
  Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
};

TEST_P(FirmwareBoot, BootsToTheGoldenScreen) {
  const auto picture = sim_->m_lcd.Snapshot();
  const std::string path = GoldenPath(key_);
  // Only the variable's presence counts, so even QW_UPDATE_GOLDEN=0 rewrites the file. The
  // temporary stream closes at the end of its statement, so the read below already finds the new
  // picture and the remaining checks still run.
  if (std::getenv("QW_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()), picture.size());
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden screen " << path << " (QW_UPDATE_GOLDEN=1 writes it)";
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This must stop the test on a wrong size: std::equal below takes its length from golden alone
  // and would read past the picture if the file were longer.
  ASSERT_EQ(golden.size(), 1024u);
  EXPECT_TRUE(std::equal(golden.begin(), golden.end(), picture.begin())) << "the boot screen differs from " << path;

  EXPECT_TRUE(sim_->m_lcd.IsDisplayOn());
  // Interrupt mode 1 with interrupts enabled is what lets the idle HALT end: a halted Z80 goes on
  // only after an interrupt or a reset.
  EXPECT_EQ(sim_->m_cpu.m_IM, 1);
  EXPECT_EQ(sim_->m_cpu.m_IFF1, 1);
  const std::string title = std::string_view(key_) == "QWK3" ? "QW-K3" : std::string_view(key_) == "QWK5pg" ? "QW-K5 Plus GE" : "QW-K5 Plus";
  EXPECT_EQ(simtest::LineText(*sim_, fw_, 0).substr(0, title.size()), title);
  // The Gilt Edition's line 1 holds its speed and crystal-timer count; the
  // fields are drawn by the first screen update after this HALT.
  const std::string line1 = std::string_view(key_) == "QWK5pg" ? "Spd   Xtal      " : "test firmware   ";
  EXPECT_EQ(simtest::LineText(*sim_, fw_, 1), line1);
  EXPECT_EQ(simtest::LineText(*sim_, fw_, 2).substr(0, 6), "Ticks ");
}

TEST_P(FirmwareBoot, AKeyPressReachesTheFirmware) {
  // The address comes from the firmware's symbol by name, so the test survives a change of the RAM
  // layout.
  const uint32_t text = fw_["textBuf"];
  Press(0x1002);  // 1
  Press(0x0802);  // 2
  Press(0x0202);  // +
  EXPECT_EQ(simtest::Ram(*sim_, text + 0), '1');
  EXPECT_EQ(simtest::Ram(*sim_, text + 1), '2');
  EXPECT_EQ(simtest::Ram(*sim_, text + 2), '+');
  EXPECT_EQ(simtest::LineText(*sim_, fw_, 3).substr(0, 3), "12+");
  EXPECT_EQ(simtest::Cell(sim_->m_lcd, 3, 0), simtest::Glyph(*sim_, fw_, '1'));
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0) << "a played key is released again";
  EXPECT_EQ(sim_->m_cpu.m_bKeyPolled.load(), 1);
}

// The presses build on one another. ON alone comes first, to show that the later switch-off is due
// to 2nd and not to ON itself; the last press starts from the dark display the second ON left
// behind.
TEST_P(FirmwareBoot, OnSwitchesTheDisplay) {
  Press(sim::kOnKeyCode);
  EXPECT_TRUE(sim_->m_lcd.IsDisplayOn()) << "ON alone keeps the display on";
  Press(0x4020);  // 2nd
  Press(sim::kOnKeyCode);
  EXPECT_FALSE(sim_->m_lcd.IsDisplayOn()) << "2nd, ON switches it off";
  EXPECT_EQ(sim_->m_cpu.m_bDisplayOffSeen.load(), 1);
  Press(sim::kOnKeyCode);
  EXPECT_TRUE(sim_->m_lcd.IsDisplayOn()) << "ON switches it on again";
}

// Runs the machine for 500 tick periods, 500 x 11760 = 5880000 T-states, and compares how far the
// firmware's own counter in RAM moved.
TEST_P(FirmwareBoot, TicksCountAtTheTimersRate) {
  // The firmware runs the fastest period: 196 x 60 T-states per tick.
  constexpr uint32_t kTick = 196 * 60;
  const uint32_t ticks = fw_["tickCount"];
  const uint32_t before = simtest::Ram32(*sim_, ticks);
  const uint32_t start = sim_->m_cpu.m_totalTStates;
  while (sim_->m_cpu.m_totalTStates - start < 500 * kTick) ASSERT_NE(sim_->Step(), 0);
  // Unsigned subtraction gives the right distance even if the firmware's 32-bit count wraps in
  // between.
  const uint32_t counted = simtest::Ram32(*sim_, ticks) - before;
  // One tick either way is allowed because the span starts at an arbitrary point within a period
  // and its last step may run past the end.
  EXPECT_GE(counted, 499u);
  EXPECT_LE(counted, 501u);
}

// The model key becomes the end of the test's name, as in
// Models/FirmwareBoot.OnSwitchesTheDisplay/QWK3. GoogleTest accepts only letters, digits and
// underscores there, and the same key also picks the golden file.
INSTANTIATE_TEST_SUITE_P(Models, FirmwareBoot, ::testing::Values("QWK5Plus", "QWK3", "QWK5pg"),
                         [](const auto& info) { return std::string(info.param); });

TEST(FirmwareImage, LoadingASystemErasesFlashMarksItAndResets) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  // The byte at the start of page 21 (offset 0x54000) and the odd PC below are planted so that the
  // 0xFF and 0 expected after the load can only come from the load.
  sim->m_flash.WriteRaw(21 * 0x4000, 0x80);  // an application that must go
  sim->m_cpu.m_PC = 0x1234;
  const auto* files = firmware::FindDefaultFirmware("QWK5Plus");
  ASSERT_TRUE(testsupport::Succeeded(sim->LoadOperatingSystemFile(std::string(files->hexPath))));
  EXPECT_EQ(sim->m_flash.Peek(0), 0xF3) << "DI at the reset vector";
  EXPECT_EQ(sim->m_flash.Peek(21 * 0x4000), 0xFF);
  EXPECT_EQ(sim->m_flash.Peek(sim::Simulator::kOsMarkOffset), sim::Simulator::kOsMark);
  EXPECT_EQ(sim->m_cpu.m_PC, 0);

  auto k3 = sim::Simulator::Create("QWK3");
  ASSERT_TRUE(testsupport::Succeeded(
      k3->LoadOperatingSystemFile(std::string(firmware::FindDefaultFirmware("QWK3")->hexPath))));
  EXPECT_EQ(k3->m_flash.Peek(sim::Simulator::kOsMarkOffset), 0xFF) << "the QW-K3 gets no mark";

  // A file that cannot be read comes back as a failed result that names the path.
  const platform::Result missing = sim->LoadOperatingSystemFile("/nonexistent/os.hex");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("/nonexistent/os.hex"), std::string::npos) << missing.message();
}

TEST(FirmwareImage, TheReaderTakesPageRecordsAndRefusesBadRecords) {
  // A 78-byte header (8 characters, 70 NULs) stands before the first record, and one line ends in
  // a bare \n. Checksums make each record's bytes sum to 0 modulo 256: 02+00+00+02+00+05 = 09, so
  // F7. The record after the end record is well formed, so a reader that went on would return
  // three records.
  const std::string good =
      "**QWFL**" + std::string(70, '\0') +
      ":020000020005F7\r\n:02400000123478\r\n:020000020000FC\n:0100100099" "56\r\n:00000001FF\r\n:0100000011EE\r\n";
  std::vector<sim::FlashRecord> records;
  ASSERT_TRUE(testsupport::Succeeded(
      sim::ParseFlashImage(std::span(reinterpret_cast<const uint8_t*>(good.data()), good.size()), &records)));
  ASSERT_EQ(records.size(), 2u) << "reading ends at the end record";
  EXPECT_EQ(records[0].page, 5);
  // The address stays as written in the record; the page is kept beside it and not folded into a
  // flash offset.
  EXPECT_EQ(records[0].address, 0x4000);
  EXPECT_EQ(records[0].data, (std::vector<uint8_t>{0x12, 0x34}));
  EXPECT_EQ(records[1].page, 0);
  EXPECT_EQ(records[1].data, (std::vector<uint8_t>{0x99}));

  // In turn: wrong checksum, odd number of digits, no colon, a letter that is no digit, a count
  // larger than the data, an unknown type.
  for (const char* bad : {":02400000123479\r\n", ":02400000123\r\n", "0240000012348A\r\n", ":024000001G3478\r\n",
                          ":03400000123478\r\n", ":0100000405F6\r\n"}) {
    std::string text = bad;
    const platform::Result parsed =
        sim::ParseFlashImage(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &records);
    EXPECT_FALSE(parsed.ok()) << bad;
    // The vector still holds the two good records when the first bad text is parsed, so this also
    // shows that a failed parse clears what the caller passed in.
    EXPECT_TRUE(records.empty());
    EXPECT_NE(parsed.message().find("line 1"), std::string::npos) << parsed.message();
  }
}

// Each fault of a record has its own message, in a fixed order: the line's
// form, then a bad digit anywhere in it, then a count the line does not
// hold, then the checksum, then what the type allows.
TEST(FirmwareImage, EachBadRecordHasItsMessage) {
  // Some lines carry two faults to pin the order. ":034000001G3478" has both a bad digit and a
  // count of 3 for two data bytes, and the digit is reported. The last three have correct
  // checksums (01+04+05 = 0A, so F6), so only the type's own rule can refuse them.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"0240000012348A", "a record must begin with ':'"},
      {":02400000123", "the record is cut short"},
      {":024000001234789", "the record is cut short"},
      {":024000001G3478", "a character is not a hexadecimal digit"},
      {":02400000123478ZZ", "a character is not a hexadecimal digit"},
      {":034000001G3478", "a character is not a hexadecimal digit"},
      {":03400000123478", "the byte count does not match the record"},
      {":0240000012347800", "the byte count does not match the record"},
      {":02400000123479", "wrong checksum"},
      {":0100000405F6", "unknown record type"},
      {":03000002000005F6", "a page record holds two bytes"},
      {":01800000017E", "the address lies outside the page's window 0x4000-0x7FFF"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(":00000003FD\r\n") + c.line + "\r\n";
    std::vector<sim::FlashRecord> records;
    const platform::Result parsed =
        sim::ParseFlashImage(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &records);
    EXPECT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.message(), std::string("Intel HEX line 2: ") + c.message) << c.line;
  }
}

// A text of records behind a page record, as an operating-system file holds them.
std::string PageThenData(uint8_t page, uint16_t address, uint8_t count) {
  // Writes one record with a correct checksum, so a refusal in the tests below comes from its page
  // or address and not from its form.
  auto record = [](uint8_t type, uint16_t at, const std::vector<uint8_t>& data) {
    char text[16];
    std::string r = ":";
    unsigned sum = unsigned(data.size()) + (at >> 8) + (at & 0xFF) + type;
    std::snprintf(text, sizeof text, "%02X%04X%02X", unsigned(data.size()), unsigned(at), unsigned(type));
    r += text;
    for (uint8_t b : data) {
      std::snprintf(text, sizeof text, "%02X", unsigned(b));
      r += text;
      sum += b;
    }
    // The two's complement of the sum: page 5 gives 02+02+05 = 09 and so F7.
    std::snprintf(text, sizeof text, "%02X", (0u - sum) & 0xFF);
    return r + text + "\r\n";
  };
  return record(0x02, 0, {0, page}) + record(0x00, address, std::vector<uint8_t>(count, 0x5A)) + ":00000001FF\r\n";
}

TEST(FirmwareImage, TheReaderKeepsEveryRecordInsideItsPageWindow) {
  struct Case {
    const char* what;
    uint8_t page;
    uint16_t address;
    uint8_t count;
    bool ok;
  };
  // The accepted edge cases end exactly at the window's end: 0x3FF0 + 16 = 0x4000. Starting at
  // 0x3FF8, the same 16 bytes would run 8 past it.
  const Case cases[] = {
      {"page 0 in the low window", 0, 0x0000, 16, true},
      {"page 0 to the end of the low window", 0, 0x3FF0, 16, true},
      {"page 5 in its window", 5, 0x4000, 16, true},
      {"page 5 to the end of its window", 5, 0x7FF0, 16, true},
      {"page 0 across 0x4000", 0, 0x3FF8, 16, false},
      {"page 5 across 0x8000", 5, 0x7FF8, 16, false},
      {"page 5 at 0x8000", 5, 0x8000, 1, false},
      {"page 5 at 0xC000", 5, 0xC000, 1, false},
      {"page 5 below its window", 5, 0x0100, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = PageThenData(c.page, c.address, c.count);
    std::vector<sim::FlashRecord> records;
    const platform::Result parsed =
        sim::ParseFlashImage(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &records);
    EXPECT_EQ(parsed.ok(), c.ok);
    if (!c.ok) {
      // Nothing is returned from a refused text, so a caller cannot load part of it.
      EXPECT_TRUE(records.empty());
      EXPECT_NE(parsed.message().find("line 2"), std::string::npos) << parsed.message();
    }
  }
}

TEST(FirmwareImage, ASystemForPagesTheFlashLacksIsRefusedAndTheFlashKept) {
  struct Case {
    const char* model;
    // Equals the number of 16 KB pages in the model's flash: 0x20 pages are 512 KB, 0x80 pages are
    // 2 MB.
    uint8_t first_missing_page;
  };
  for (const Case& c : {Case{"QWK5Plus", 0x20}, Case{"QWK3", 0x20}, Case{"QWK5pg", 0x80}}) {
    SCOPED_TRACE(c.model);
    auto sim = sim::Simulator::Create(c.model);
    const auto* files = firmware::FindDefaultFirmware(c.model);
    ASSERT_TRUE(testsupport::Succeeded(sim->LoadOperatingSystemFile(std::string(files->hexPath))));
    const uint8_t reset_vector = sim->m_flash.Peek(0);

    const std::string path = std::string(QW_BINARY_DIR) + "/os_page_" + c.model + ".hex";
    // The missing page must come first: a successful load erases the flash, and the firmware in
    // page 0 is needed to show that the refused load changed nothing. The last existing page then
    // proves that the limit is not one too low.
    for (uint8_t page : {c.first_missing_page, uint8_t(c.first_missing_page - 1)}) {
      { std::ofstream(path, std::ios::binary) << PageThenData(page, 0x4000, 16); }
      const bool fits = page < c.first_missing_page;
      // The stream's own block above has closed the file by now, so the load reads it complete.
      const platform::Result loaded = sim->LoadOperatingSystemFile(path);
      EXPECT_EQ(loaded.ok(), fits) << int(page);
      if (!fits) {
        EXPECT_NE(loaded.message().find("line 2"), std::string::npos) << loaded.message();
        EXPECT_NE(loaded.message().find(path), std::string::npos) << loaded.message();
        // Page 0x20 on a flash of 0x20 pages would wrap to offset 0 and leave 0x5A there in place
        // of the firmware's first byte.
        EXPECT_EQ(sim->m_flash.Peek(0), reset_vector) << "the wrapped page must not reach page 0";
      }
    }
    std::remove(path.c_str());
  }
}

}  // namespace
