// The calculator state file: layout, round trip, and loads that must change
// nothing unless they change everything.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string_view>
#include <fstream>

#include "platform/files.h"
#include "sim/testing/simulator_fixture.h"
#include "testsupport/result_check.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory for one test, removed with its contents when the object goes out of scope.
// Build it inside a running test: the name comes from current_test_info(), which is null outside
// one.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("qw-sim-state-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by an earlier run with the same process id would spoil the entry count in
    // AFailedSaveKeepsTheOldFile.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Marks the first byte of each section with a value of its own.
void MarkSections(sim::Simulator& sim) {
  // Works only while these five members are the first fields of their sections. The countdown is
  // wider than a byte; 0xA5 lands in its first byte because the file is little-endian.
  sim.m_flash.WriteRaw(0, 0xA1);
  sim.m_ram.WriteRaw(0, 0xA2);
  sim.m_cpu.m_IFF1 = 0xA3;
  sim.m_lcd.m_bBusy = 0xA4;
  sim.m_pGateArray->m_nIntCountdown = 0xA5;
}

struct Layout {
  const char* key;
  uint32_t ram, cpu, lcd, gate, size;
};

// The sections lie end to end, so each offset is the sum of the sizes before it. For QWK5Plus,
// 0x80000 bytes of flash and 0x8000 of RAM put the CPU at 0x88000; 43 CPU bytes lead to 0x8802B,
// 1035 LCD bytes to 0x88436 and 68 gate-array bytes to the end, 0x8847A.
TEST(StateFile, SizesAndSectionOffsetsOfBothLayouts) {
  // The Gilt Edition's gate-array section is 136 bytes by its field table.
  for (const Layout& l : {Layout{"QWK5Plus", 0x80000, 0x88000, 0x8802B, 0x88436, 0x8847A},
                          Layout{"QWK3", 0x80000, 0x88000, 0x8802B, 0x88436, 0x8847A},
                          Layout{"QWK5pg", 0x200000, 0x220000, 0x22002B, 0x220436, 0x2204BE}}) {
    SCOPED_TRACE(l.key);
    auto sim = sim::Simulator::Create(l.key);
    MarkSections(*sim);
    const std::vector<uint8_t> bytes = sim->SaveState();
    EXPECT_EQ(sim->StateFileSize(), l.size);
    // ASSERT, not EXPECT: the reads below would run past the end of a shorter vector.
    ASSERT_EQ(bytes.size(), l.size);
    EXPECT_EQ(bytes[0], 0xA1);
    EXPECT_EQ(bytes[l.ram], 0xA2);
    EXPECT_EQ(bytes[l.cpu], 0xA3);
    EXPECT_EQ(bytes[l.lcd], 0xA4);
    EXPECT_EQ(bytes[l.gate], 0xA5);
  }
}

TEST(StateFile, ABootedMachineRoundTripsByteForByte) {
  TempDir dir;
  const simtest::Firmware fw = simtest::FirmwareFor("QWK5Plus");
  auto sim = simtest::MachineWithFirmware("QWK5Plus");
  ASSERT_TRUE(sim);
  sim->m_cpu.m_bHaltFast = 1;
  ASSERT_TRUE(simtest::RunToIdle(*sim, fw));
  simtest::Run(*sim, 20000);
  const std::string path = dir.File("QWK5Plus.clc");
  ASSERT_TRUE(testsupport::Succeeded(sim->SaveStateFile(path)));
  EXPECT_EQ(fs::file_size(path), 0x8847Au);

  auto copy = sim::Simulator::Create("QWK5Plus");
  ASSERT_TRUE(testsupport::Succeeded(copy->LoadStateFile(path)));
  EXPECT_EQ(copy->SaveState(), sim->SaveState());

  // The loaded machine goes on exactly like the saved one.
  copy->m_cpu.m_bHaltFast = 1;
  // A load leaves R alone (LoadKeepsRAndSetsPortTwo checks this), so it is copied by hand;
  // otherwise code that reads R could take another path in the two machines.
  copy->m_cpu.SetR(sim->m_cpu.GetR());
  for (int i = 0; i < 50000; ++i) {
    sim->Step();
    copy->Step();
  }
  EXPECT_EQ(copy->SaveState(), sim->SaveState());
  EXPECT_EQ(simtest::LineText(*copy, fw, 0).substr(0, 10), "QW-K5 Plus");
}

// Both models have the same section sizes, 0x8847A bytes in all, so the length of a file cannot
// tell them apart and the load accepts either.
TEST(StateFile, AFileFromOneStandardModelFitsTheOther) {
  auto k5 = sim::Simulator::Create("QWK5Plus");
  auto k3 = sim::Simulator::Create("QWK3");
  EXPECT_TRUE(testsupport::Succeeded(k3->LoadState(k5->SaveState())));
}

TEST(StateFile, ShortLongAndWrongModelFilesLeaveTheMachineUntouched) {
  TempDir dir;
  auto sim = sim::Simulator::Create("QWK5Plus");
  MarkSections(*sim);
  sim->m_cpu.m_PC = 0x4321;
  const std::vector<uint8_t> before = sim->SaveState();

  // Comes from a fresh machine without the marks and the PC set above, so a load that copied some
  // sections before refusing would show up against `before`.
  const std::vector<uint8_t> good = sim::Simulator::Create("QWK5Plus")->SaveState();
  std::vector<std::vector<uint8_t>> files = {
      {good.begin(), good.end() - 1},    // one byte short
      {good.begin(), good.begin() + 100},  // cut off inside the flash section
      good,                              // one byte too many (below)
      sim::Simulator::Create("QWK5pg")->SaveState(),
      {}};
  files[2].push_back(0);
  for (const auto& bytes : files) {
    const std::string path = dir.File("bad.clc");
    ASSERT_TRUE(platform::ReplaceFile(path, bytes).ok());
    const platform::Result loaded = sim->LoadStateFile(path);
    EXPECT_FALSE(loaded.ok());
    EXPECT_NE(loaded.message().find("bad.clc"), std::string::npos) << loaded.message();
    // The message gives the size this model needs (0x8847A), whatever the size of the refused
    // file.
    EXPECT_NE(loaded.message().find("558202 bytes"), std::string::npos) << loaded.message();
    EXPECT_EQ(sim->SaveState(), before);
  }
  const platform::Result missing = sim->LoadStateFile(dir.File("missing.clc"));
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("missing.clc"), std::string::npos) << missing.message();
  EXPECT_EQ(sim->SaveState(), before);
}

TEST(StateFile, LoadKeepsRAndSetsPortTwo) {
  auto source = sim::Simulator::Create("QWK5Plus");
  source->m_pGateArray->SetInputValue(2, 0x11);
  source->m_cpu.SetR(0x22);
  source->m_lcd.WriteCommand(0x45);  // z-address 5
  source->m_lcd.SetPictureByte(0, 0x81);
  const std::vector<uint8_t> bytes = source->SaveState();

  auto sim = sim::Simulator::Create("QWK5Plus");
  sim->m_cpu.SetR(0x5A);
  ASSERT_TRUE(testsupport::Succeeded(sim->LoadState(bytes)));
  EXPECT_EQ(sim->m_cpu.GetR(), 0x5A);
  // Not the source's 0x11: after a load, input port 2 reads 0x3F.
  EXPECT_EQ(sim->m_pGateArray->InPort(2), 0x3F);
  EXPECT_EQ(sim->m_lcd.m_nZAddress, 5);
  EXPECT_EQ(sim->m_lcd.PictureByte(0), 0x81);
}

TEST(StateFile, AFailedSaveKeepsTheOldFile) {
  TempDir dir;
  auto sim = sim::Simulator::Create("QWK3");
  const std::string path = dir.File("QWK3.clc");
  ASSERT_TRUE(testsupport::Succeeded(sim->SaveStateFile(path)));
  const auto size = fs::file_size(path);
  const platform::Result refused = sim->SaveStateFile(dir.File("no/such/dir/x.clc"));
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(refused.message().empty());
  // A directory in the way is refused; nothing is left beside it.
  fs::create_directories(dir.File("taken.clc"));
  EXPECT_FALSE(sim->SaveStateFile(dir.File("taken.clc")).ok());
  EXPECT_EQ(fs::file_size(path), size);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.File(""))) ++entries;
  // These are QWK3.clc and the directory taken.clc; a temporary file left here by a refused save
  // would make three.
  EXPECT_EQ(entries, 2u);
}

// Writes the low 32 bits of `value`, lowest byte first; the four bytes from `at` must lie inside
// `bytes`. The cast to uint64_t keeps the two's complement pattern of a negative value: -6350401
// is 0xFF9F19BF and is stored as BF 19 9F FF.
void PutLe32(std::vector<uint8_t>& bytes, size_t at, int64_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
}

TEST(StateFile, GateArrayFieldsOutsideTheirRangeRefuseTheWholeFile) {
  // Offsets inside the gate-array section: the Gilt Edition's carries the CPU
  // speed behind its 56 port values, which moves every field after it.
  struct Field {
    const char* name;
    // In the Gilt section the port values fill bytes 8 to 63 and the speed 64 to 67, so the fields
    // behind them sit 36 bytes further on than in the standard section: the boot-page flag moves
    // from 33 to 69 (0x45).
    size_t k5_offset, gilt_offset, width;
    int64_t bad, good;
  };
  // Two countdown rows sit right at the limits: 6350400 in either direction loads, one more is
  // refused.
  const Field fields[] = {
      {"interrupt countdown", 0, 0, 4, INT32_MIN + 10, 0},
      {"interrupt countdown", 0, 0, 4, -6350401, -6350400},
      {"interrupt countdown", 0, 0, 4, 6350401, 6350400},
      {"timer period", 4, 4, 4, 0, 918},
      {"timer period", 4, 4, 4, 0x7FFFFFFF, 11760},
      {"boot-page flag", 33, 0x45, 4, 2, 0},
      {"link line state", 37, 0x49, 1, 2, 0},
      {"link line state", 43, 0x4F, 1, 0xFF, 1},
      {"ON state", 41, 0x4D, 1, 1, 0},
      {"CPU speed", 0, 0x40, 4, 3, 4},
  };
  for (const char* key : {"QWK5Plus", "QWK3", "QWK5pg"}) {
    const bool gilt = std::string_view(key) == "QWK5pg";
    auto sim = sim::Simulator::Create(key);
    sim->m_cpu.m_PC = 0x4321;
    const std::vector<uint8_t> before = sim->SaveState();
    // The gate array is the last section, so its start is counted back from the end of the file.
    const size_t gate = before.size() - (gilt ? 136 : 68);
    for (const Field& f : fields) {
      // The standard section has no such field; its k5_offset of 0 is a filler that would hit the
      // interrupt countdown instead.
      if (!gilt && std::string_view(f.name) == "CPU speed") continue;
      SCOPED_TRACE(std::string(key) + " " + f.name + " " + std::to_string(f.bad));
      const size_t at = gate + (gilt ? f.gilt_offset : f.k5_offset);
      std::vector<uint8_t> bytes = before;
      if (f.width == 4) PutLe32(bytes, at, f.bad); else bytes[at] = uint8_t(f.bad);
      const platform::Result refused = sim->LoadState(bytes);
      EXPECT_FALSE(refused.ok());
      EXPECT_NE(refused.message().find(f.name), std::string::npos) << refused.message();
      EXPECT_EQ(sim->SaveState(), before);

      // The same bytes with the field put right go into a second machine, so `sim` still equals
      // `before` for the next row.
      if (f.width == 4) PutLe32(bytes, at, f.good); else bytes[at] = uint8_t(f.good);
      auto other = sim::Simulator::Create(key);
      EXPECT_TRUE(testsupport::Succeeded(other->LoadState(bytes)));
      other->Step();  // the countdown moves without overflow (UBSan watches)
    }
  }
}

}  // namespace
