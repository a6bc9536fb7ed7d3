// The CPU's direct windows onto the stores: after every change of the bank
// map each open window shows exactly the page the map selects; RAM alone has
// write windows; flash reads leave the direct path while a command sequence
// is open, fetches while execution limits are set; and through the real CPU
// the accessed marks, watch prompts and flash commands behave as on the slow
// path.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/clock.h"
#include "sim/cpu/cz80.h"
#include "sim/hardware/gatearray.h"
#include "sim/testing/gilt_fixture.h"
#include "sim/testing/recording_sim_host.h"
#include "testsupport/fake_clock.h"

namespace {

struct K5Machine {
  sim::FlashStore flash{0x80000, 32};
  sim::RamStore ram{0x8000, 32};
  sim::Gatearray chip{"QWK5Plus"};
  K5Machine() {
    chip.m_pStore[0] = &flash;
    chip.m_pStore[1] = &ram;
    chip.Reset();
  }
};

// Every open window starts at the byte the slow path maps the bank's first
// address to; write windows are RAM only; fetch windows equal read windows
// unless `fetchClosed`.
void ExpectWindowsFollowTheMap(sim::GatearrayBase& chip, bool fetchClosed) {
  for (int bank = 0; bank < sim::GatearrayBase::kBanks; ++bank) {
    SCOPED_TRACE(testing::Message() << "bank " << bank);
    const sim::DirectBank& read = chip.m_readBank[bank];
    const sim::DirectBank& write = chip.m_writeBank[bank];
    if (read.Page(bank) || write.Page(bank)) {
      sim::CAddrInfo info;
      chip.GetAddrInfo(static_cast<uint16_t>(bank << 14), info);
      if (read.Page(bank)) EXPECT_EQ(read.Page(bank), info.m_pByte);
      if (write.Page(bank)) {
        EXPECT_EQ(write.Page(bank), info.m_pByte);
        EXPECT_TRUE(info.m_bRam);
        EXPECT_NE(chip.m_pWritten[bank], nullptr);
      }
    }
    if (fetchClosed) EXPECT_EQ(chip.m_fetchBank[bank].Page(bank), nullptr);
    else EXPECT_EQ(chip.m_fetchBank[bank].Page(bank), read.Page(bank));
  }
}

struct PortWrite {
  uint8_t port, value;
};

TEST(DirectPath, K5WindowsFollowEveryBankMapChange) {
  K5Machine m;
  ExpectWindowsFollowTheMap(m.chip, false);
  const std::vector<PortWrite> writes = {
      {6, 0x05}, {7, 0x41}, {7, 0x40}, {6, 0x41}, {4, 0x01}, {6, 0x06}, {7, 0x03}, {4, 0x00}, {6, 0x1F}, {7, 0x7F},
  };
  for (const PortWrite& w : writes) {
    SCOPED_TRACE(testing::Message() << "OUT (" << int(w.port) << "),0x" << std::hex << int(w.value));
    const uint32_t generation = m.chip.m_nMapGeneration;  // what a cache of the map compares
    m.chip.OutPort(w.port, w.value);
    ExpectWindowsFollowTheMap(m.chip, false);
    EXPECT_NE(m.chip.m_nMapGeneration, generation);
  }
  // Before bank A is first used, bank 0 shows the last flash page and bank A
  // stays on the slow path, whose first access flips both.
  m.chip.m_bBootPage = 0;
  m.chip.RemapBanks();
  EXPECT_EQ(m.chip.m_readBank[1].Page(1), nullptr);
  EXPECT_EQ(m.chip.m_readBank[0].Page(0), m.flash.Bytes() + 0x7C000);
  m.chip.ReadMemory(0x4000);
  EXPECT_EQ(m.chip.m_readBank[0].Page(0), m.flash.Bytes());
  ExpectWindowsFollowTheMap(m.chip, false);
  // So does looking a bank A address up (the debugger's bank information).
  m.chip.m_bBootPage = 0;
  m.chip.RemapBanks();
  sim::CAddrInfo info;
  m.chip.GetAddrInfo(0x4000, info);
  EXPECT_EQ(m.chip.m_readBank[0].Page(0), m.flash.Bytes());
  ExpectWindowsFollowTheMap(m.chip, false);
  // Input values and a state load remap too.
  m.chip.SetInputValue(6, 0x42);
  ExpectWindowsFollowTheMap(m.chip, false);
  platform::Archive out;
  m.chip.Serialize(out);
  K5Machine other;
  platform::Archive in(out.Bytes());
  other.chip.Serialize(in);
  ExpectWindowsFollowTheMap(other.chip, false);
}

TEST(DirectPath, GiltWindowsFollowTheMapTheRamWindowsAndTheLimits) {
  sim::GiltMachine m;
  m.chip.Reset();
  ExpectWindowsFollowTheMap(m.chip, false);
  const std::vector<PortWrite> writes = {
      {6, 0x05}, {7, 0x81}, {5, 0x03}, {4, 0x01}, {6, 0x86}, {4, 0x00}, {7, 0x7F},
  };
  for (const PortWrite& w : writes) {
    m.chip.OutPort(w.port, w.value);
    ExpectWindowsFollowTheMap(m.chip, false);
  }
  // A RAM window splits bank B or C: that bank goes to the slow path.
  m.chip.OutPort(0x28, 0x10);
  EXPECT_EQ(m.chip.m_readBank[2].Page(2), nullptr);
  m.chip.OutPort(0x28, 0x00);
  m.chip.OutPort(0x27, 0x10);
  EXPECT_EQ(m.chip.m_readBank[3].Page(3), nullptr);
  EXPECT_NE(m.chip.m_readBank[2].Page(2), nullptr);
  m.chip.OutPort(0x27, 0x00);
  // Execution limits: every fetch is checked, so no fetch window.
  m.Unlock();
  m.chip.OutPort(0x22, 0x10);
  ExpectWindowsFollowTheMap(m.chip, true);
  m.chip.OutPort(0x22, 0x00);
  ExpectWindowsFollowTheMap(m.chip, false);
}

TEST(DirectPath, FlashReadsLeaveTheDirectPathWhileACommandIsOpen) {
  K5Machine m;
  m.chip.OutPort(7, 0x02);  // bank B: flash page 2, where offset 0xAAAA lies
  ASSERT_NE(m.chip.m_readBank[2].Page(2), nullptr);
  EXPECT_EQ(m.chip.m_writeBank[2].Page(2), nullptr);  // flash: commands, never bytes
  m.chip.WriteMemory(0xAAAA, 0xAA);
  for (int bank = 0; bank < 3; ++bank) EXPECT_EQ(m.chip.m_readBank[bank].Page(bank), nullptr) << bank;
  EXPECT_NE(m.chip.m_readBank[3].Page(3), nullptr);  // RAM
  m.chip.ReadMemory(0x0000);  // a read ends the command
  EXPECT_NE(m.chip.m_readBank[2].Page(2), nullptr);
}

// The real CPU on the chip: LD A,(nn) and LD (nn),A through the windows.
class CpuOnChip : public testing::Test {
 protected:
  CpuOnChip() {
    cpu.m_pHardware = &m.chip;
    m.chip.OutPort(6, 0x01);  // bank A: flash page 1
    m.chip.OutPort(7, 0x41);  // bank B: RAM page 1
  }
  // Runs `code` placed in RAM at 0xC000 to its HALT.
  void RunCode(std::initializer_list<uint8_t> code) {
    uint32_t o = 0;
    for (uint8_t b : code) m.ram.WriteRaw(o++, b);
    m.ram.WriteRaw(o, 0x76);
    cpu.m_PC = 0xC000;
    cpu.m_bHaltFast = 1;
    const auto r = cpu.Run({.tstates = 100000});
    ASSERT_EQ(r.stop, sim::Cz80::RunStop::kBudget);
    ASSERT_EQ(cpu.m_bHalted, 1u);
  }

  platform::FakeClock clock;
  platform::ScopedClock scopedClock{clock};
  sim::RecordingSimHost host;
  sim::ScopedSimHost scopedHost{host};
  K5Machine m;
  sim::Cz80 cpu;
};

TEST_F(CpuOnChip, FirstReadsMarkBytesAndWatchedBytesPromptEveryTime) {
  m.ram.WriteRaw(0x4010, 0x5A);
  m.ram.SetFlagBits(0x4011, sim::MemStore::kReadWatch);
  EXPECT_EQ(m.ram.GetFlags(0x4010) & sim::MemStore::kAccessed, 0);
  // LD A,(8010h); LD B,A; LD A,(8011h); LD A,(8011h)
  RunCode({0x3A, 0x10, 0x80, 0x47, 0x3A, 0x11, 0x80, 0x3A, 0x11, 0x80});
  EXPECT_EQ(cpu.m_reg[sim::Cz80::B], 0x5A);
  EXPECT_NE(m.ram.GetFlags(0x4010) & sim::MemStore::kAccessed, 0);
  int prompts = 0;
  for (const auto& e : host.Entries()) prompts += e.kind == sim::RecordingSimHost::Entry::kYesNo;
  EXPECT_EQ(prompts, 2);
}

TEST_F(CpuOnChip, WritesMarkThePageAndFlashTakesThemAsCommands) {
  m.ram.ClearPageWritten(1);
  // LD A,77h; LD (8020h),A; LD (8020h),A  (the second write is direct)
  RunCode({0x3E, 0x77, 0x32, 0x20, 0x80, 0x32, 0x20, 0x80});
  EXPECT_EQ(m.ram.Peek(0x4020), 0x77);
  EXPECT_EQ(m.ram.IsPageWritten(1), 1);
  m.ram.ClearPageWritten(1);
  RunCode({0x3E, 0x78, 0x32, 0x20, 0x80});
  EXPECT_EQ(m.ram.IsPageWritten(1), 1) << "a direct write marks a cleared page again";

  // Program 12h at flash 4100h: AA to AAAAh, 55 to 5555h, A0 to AAAAh, byte.
  m.chip.OutPort(7, 0x02);  // bank B: flash page 2, offset 0xAAAA at 0xAAAA
  const uint8_t before = m.flash.Peek(0x4100);
  RunCode({0x3A, 0x00, 0x41,                     // LD A,(4100h): the byte is marked read
           0x3E, 0xAA, 0x32, 0xAA, 0xAA, 0x3E, 0x55, 0x32, 0x55, 0x55, 0x3E, 0xA0, 0x32, 0xAA, 0xAA,
           0x3E, 0x12, 0x32, 0x00, 0x41,         // the byte
           0x3A, 0x00, 0x41, 0x47});             // LD A,(4100h); LD B,A
  EXPECT_EQ(before, 0xFF);
  EXPECT_EQ(m.flash.Peek(0x4100), 0x12);
  EXPECT_EQ(cpu.m_reg[sim::Cz80::B], 0x12);
}

}  // namespace
