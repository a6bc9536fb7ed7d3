#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/testing/gilt_fixture.h"

namespace {

TEST(Gatearray1Ports, InputTableAfterConstruction) {
  sim::GiltMachine m;
  struct Case { uint8_t port, value; };
  const Case cases[] = {
      {0x00, 0x03}, {0x02, 0xC3}, {0x03, 0x08}, {0x04, 0x08}, {0x05, 0x00}, {0x09, 0x20},
      {0x0B, 0x0B}, {0x0C, 0x0C}, {0x0D, 0x0D}, {0x14, 0x14}, {0x15, 0x33}, {0x16, 0x16},
      {0x17, 0x17}, {0x18, 0x18}, {0x1B, 0x1B}, {0x1C, 0x00}, {0x21, 0x33}, {0x31, 0x00},
      {0x32, 0x00}, {0x35, 0x00}, {0x37, 0x00}, {0x10, 0x53},
      {0x38, 0}, {0x40, 0}, {0xFF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(m.chip.InPort(c.port), c.value) << std::hex << int(c.port);
  for (uint8_t p = 0x09; p <= 0x0C; ++p) EXPECT_EQ(m.chip.GetOutputLatch(p), 0x16) << int(p);
}

TEST(Gatearray1Ports, OutputsReachLatchAndValueOrLatchOnly) {
  sim::GiltMachine m;
  // Latch and value.
  for (uint8_t p : {0x01, 0x05, 0x06, 0x07, 0x08, 0x0E, 0x0F, 0x15, 0x27, 0x2C, 0x2F}) {
    m.chip.OutPort(p, 0x5A);
    EXPECT_EQ(m.chip.GetOutputLatch(p), 0x5A) << std::hex << int(p);
    if (p != 0x01) {
      EXPECT_EQ(m.chip.InPort(p), 0x5A) << std::hex << int(p);
    }
  }
  // Latch only; the port keeps reading what it read.
  for (uint8_t p : {0x09, 0x0B, 0x0C}) {
    const uint8_t before = m.chip.InPort(p);
    m.chip.OutPort(p, 0x77);
    EXPECT_EQ(m.chip.GetOutputLatch(p), 0x77) << std::hex << int(p);
    EXPECT_EQ(m.chip.InPort(p), before) << std::hex << int(p);
  }
  // 0x14, 0x16 and 0x17 take the value but read their number.
  m.chip.OutPort(0x16, 0x44);
  EXPECT_EQ(m.chip.GetOutputLatch(0x16), 0x44);
  EXPECT_EQ(m.chip.InPort(0x16), 0x16);
  // Beyond the 56 ports nothing changes and nothing is written out of range.
  m.chip.OutPort(0x38, 0x12);
  m.chip.OutPort(0xFF, 0x12);
  m.chip.SetInputValue(0x38, 1);
  m.chip.SetPortValue(0x38, 1);
  m.chip.SetPortValue(-1, 1);
  EXPECT_EQ(m.chip.GetOutputLatch(0x38), 0);
  EXPECT_EQ(m.chip.InPort(0x38), 0);
  // OUT 0 drives the lines, but IN 0 shows only the levels.
  m.chip.OutPort(0x00, 0x03);
  EXPECT_EQ(m.chip.InPort(0x00), 0x00);
  EXPECT_EQ(m.chip.GetOutputLatch(0x00), 0);
  m.chip.OutPort(0x00, 0x02);
  EXPECT_EQ(m.chip.InPort(0x00), 0x01);
}

TEST(Gatearray1Ports, CpuSpeed) {
  sim::GiltMachine m;
  EXPECT_EQ(m.chip.GetCpuSpeed(), 0);
  struct Case { uint8_t out, speed; };
  for (const Case c : {Case{0x00, 4}, Case{0x01, 2}, Case{0x02, 1}, Case{0x03, 0}, Case{0xFD, 2}}) {
    m.chip.OutPort(0x20, c.out);
    EXPECT_EQ(m.chip.GetCpuSpeed(), c.speed) << int(c.out);
    EXPECT_EQ(m.chip.InPort(0x20), c.out);
    EXPECT_EQ(m.chip.GetOutputLatch(0x20), c.out);
  }
}

TEST(Gatearray1Ports, ProtectedPortsNeedTheUnlockLatch) {
  for (uint8_t p = 0x21; p <= 0x26; ++p) {
    sim::GiltMachine m;
    const uint8_t before = m.chip.InPort(p);
    m.chip.OutPort(p, 0x55);
    EXPECT_EQ(m.chip.InPort(p), before) << std::hex << int(p);
    EXPECT_EQ(m.chip.GetOutputLatch(p), 0) << std::hex << int(p);
    m.chip.OutPort(0x14, 0xFE);  // bit 0 is the key
    m.chip.OutPort(p, 0x55);
    EXPECT_EQ(m.chip.GetOutputLatch(p), 0) << std::hex << int(p);
    m.chip.OutPort(0x14, 0x01);
    m.chip.OutPort(p, 0x55);
    EXPECT_EQ(m.chip.InPort(p), 0x55) << std::hex << int(p);
    EXPECT_EQ(m.chip.GetOutputLatch(p), 0x55) << std::hex << int(p);
    m.chip.OutPort(0x14, 0x00);  // locked again
    m.chip.OutPort(p, 0x66);
    EXPECT_EQ(m.chip.GetOutputLatch(p), 0x55) << std::hex << int(p);
  }
  // The application loader's port write needs no key.
  sim::GiltMachine m;
  m.chip.SetPortValue(0x23, 0x20);
  EXPECT_EQ(m.chip.GetOutputLatch(0x23), 0x20);
}

TEST(Gatearray1Ports, LinkAssistPortsFromTheCalculatorSide) {
  sim::GiltMachine m;
  // The computer put a byte in (as the link code does).
  m.chip.SetInputValue(0x0A, 0xC5);
  m.chip.PullLinkLine0();
  m.chip.SetInputValue(0x09, 0x20 | 0x18 | 0x04);
  EXPECT_EQ(m.chip.GetInterruptStatus() & 0x10, 0x10);
  EXPECT_EQ(m.chip.InPort(0x0A), 0xC5);
  EXPECT_EQ(m.chip.GetLinkLine0(), 1);
  EXPECT_EQ(m.chip.InPort(0x09), 0x24);  // bits 3 and 4 cleared, the rest kept
  EXPECT_EQ(m.chip.InPort(0x0A), 0xC5);  // the byte stays readable

  // The calculator sends: bit 5 cleared, bit 7 set, the byte in the latch.
  m.chip.OutPort(0x0D, 0x3C);
  EXPECT_EQ(m.chip.GetOutputLatch(0x0D), 0x3C);
  EXPECT_EQ(m.chip.InPort(0x09), 0x84);
  EXPECT_EQ(m.chip.InPort(0x0D), 0x0D);
}

TEST(Gatearray1Memory, MapModeZeroBanks) {
  sim::GiltMachine m;
  m.chip.OutPort(6, 0x15);   // flash page 0x15
  m.chip.OutPort(7, 0x83);   // RAM page 3
  m.chip.OutPort(5, 0x02);   // bank C: RAM page 2
  EXPECT_EQ(m.chip.ReadMemory(0x0000), 0);
  EXPECT_EQ(m.chip.ReadMemory(0x4000), 0x15);
  EXPECT_EQ(m.chip.ReadMemory(0x8000), 0xA3);
  EXPECT_EQ(m.chip.ReadMemory(0xC000), 0xA2);
  m.chip.OutPort(5, 0xF7);  // only bits 0-3 count
  EXPECT_EQ(m.chip.ReadMemory(0xC000), 0xA7);
  m.chip.OutPort(6, 0x7F);
  EXPECT_EQ(m.chip.ReadMemory(0x4000), 0x7F);
  m.chip.WriteMemory(0x8001, 0x33);
  EXPECT_EQ(m.ram.Peek(3 * 0x4000 + 1), 0x33);
  EXPECT_EQ(m.chip.GetBankAPage(), 0x7F);
  EXPECT_EQ(m.chip.GetBankBPage(), 0x03);
  EXPECT_EQ(m.chip.IsBankARam(), 0);
  EXPECT_EQ(m.chip.IsBankBRam(), 1);
  // Bit 6 is part of the page number now, not the RAM bit.
  m.chip.OutPort(6, 0x40);
  EXPECT_EQ(m.chip.ReadMemory(0x4000), 0x40);
  EXPECT_EQ(m.chip.IsBankARam(), 0);
}

TEST(Gatearray1Memory, RamWindowsMapTheirRamOffsets) {
  struct Case { uint8_t p27, p28; uint16_t address; bool ram; uint32_t offset; };
  // Bank B: RAM page 0x03 of port 7 elsewhere; bank C: RAM page 2 of port 5.
  const Case cases[] = {
      {0, 4, 0x8000, true, 0x4000},  {0, 4, 0x8100, true, 0x4100},  {0, 4, 0x8101, false, 0},
      {0, 0, 0x8000, false, 0},       {0, 0xFF, 0xBFC0, true, 0x7FC0}, {0, 0xFF, 0xBFC1, false, 0},
      {4, 0, 0xFEFF, true, 0x3EFF},   {4, 0, 0xFEFE, false, 0},     {4, 0, 0xFFFF, true, 0x3FFF},
      {0, 0, 0xFFFF, false, 0},       {0xFF, 0, 0xC03F, true, 0x003F}, {0xFF, 0, 0xC03E, false, 0},
  };
  for (const auto& c : cases) {
    sim::GiltMachine m;
    m.chip.OutPort(7, 0x05);  // flash page 5 in bank B
    m.chip.OutPort(5, 0x02);
    m.chip.OutPort(0x27, c.p27);
    m.chip.OutPort(0x28, c.p28);
    const bool bankB = c.address < 0xC000;
    const uint32_t inBank = c.address & 0x3FFF;
    sim::MemStore& store = (c.ram || !bankB) ? static_cast<sim::MemStore&>(m.ram) : m.flash;
    const uint32_t offset = c.ram ? c.offset : (bankB ? 5 : 2) * 0x4000 + inBank;
    const int32_t page = c.ram ? (bankB ? 1 : 0) : (bankB ? 5 : 2);
    store.WriteRaw(offset, 0x5E);
    EXPECT_EQ(m.chip.ReadMemory(c.address), 0x5E) << std::hex << c.address << " " << int(c.p27) << " " << int(c.p28);
    sim::CAddrInfo info;
    m.chip.GetAddrInfo(c.address, info);
    EXPECT_EQ(info.m_pByte, store.GetBytePointer(offset)) << std::hex << c.address;
    EXPECT_EQ(info.m_nPage, page) << std::hex << c.address;
    EXPECT_EQ(info.m_bRam, store.IsRam() ? 1 : 0) << std::hex << c.address;
  }

  // A write through the bank B window changes the byte a read sees.
  sim::GiltMachine m;
  m.chip.OutPort(0x28, 4);
  m.chip.WriteMemory(0x8100, 0x99);
  EXPECT_EQ(m.ram.Peek(0x4100), 0x99);
  EXPECT_EQ(m.chip.ReadMemory(0x8100), 0x99);
}

TEST(Gatearray1Memory, MapModeOneWindowAndAddrInfo) {
  sim::GiltMachine m;
  m.chip.OutPort(4, 0x01);
  m.chip.OutPort(6, 0x15);  // window over flash pages 0x14 and 0x15
  m.chip.OutPort(7, 0x86);  // RAM page 6 at 0xC000
  m.chip.OutPort(0x27, 0xFF);  // the RAM windows are map mode 0's only
  m.chip.OutPort(0x28, 0xFF);
  EXPECT_EQ(m.chip.ReadMemory(0x4000), 0x14);
  EXPECT_EQ(m.chip.ReadMemory(0x8000), 0x15);
  EXPECT_EQ(m.chip.ReadMemory(0xC000), 0xA6);
  EXPECT_EQ(m.chip.GetBankAPage(), 0x0A);
  sim::CAddrInfo info;
  m.chip.GetAddrInfo(0x8000, info);
  EXPECT_EQ(info.m_nPage, 0x0A);  // the window number
  EXPECT_EQ(info.m_pByte, m.flash.GetBytePointer(0x15 * 0x4000));
  m.chip.GetAddrInfo(0xC000, info);
  EXPECT_EQ(info.m_nPage, 6);
  EXPECT_EQ(info.m_bRam, 1);
  m.chip.OutPort(6, 0xFF);  // a RAM window; the number keeps six bits
  m.chip.GetAddrInfo(0x4000, info);
  EXPECT_EQ(info.m_nPage, 0x3F);
  EXPECT_EQ(info.m_bRam, 1);
}

TEST(Gatearray1Memory, BootPageFlagAndAddrInfoLeavesIt) {
  sim::GiltMachine m;
  m.chip.m_bBootPage = 0;  // as after loading such a state file
  EXPECT_EQ(m.chip.ReadMemory(0x0000), 0x7F);
  sim::CAddrInfo info;
  m.chip.GetAddrInfo(0x4000, info);
  EXPECT_EQ(m.chip.m_bBootPage, 0);
  m.chip.GetAddrInfo(0x0000, info);
  EXPECT_EQ(info.m_nPage, 0x7F);
  m.chip.ReadMemory(0x8000);
  m.chip.ReadMemory(0xC000);
  EXPECT_EQ(m.chip.m_bBootPage, 0);
  m.chip.WriteMemory(0x4000, 0x00);
  EXPECT_EQ(m.chip.ReadMemory(0x0000), 0x00);
  // In map mode 1 bank B is the window too.
  m.chip.m_bBootPage = 0;
  m.chip.OutPort(4, 0x01);
  m.chip.ReadMemory(0x8000);
  EXPECT_EQ(m.chip.m_bBootPage, 1);
}

TEST(Gatearray1, AppPagesWhateverTheModel) {
  sim::Gatearray1 chip;
  struct Case { uint8_t page; uint16_t address; bool app; };
  const Case cases[] = {{12, 0x4000, true}, {21, 0x7FFF, true}, {11, 0x4000, false},
                        {22, 0x4000, false}, {15, 0x8000, false}, {0x8C, 0x4000, true}};
  for (const auto& c : cases) {
    chip.OutPort(6, c.page);
    EXPECT_EQ(chip.IsAppPage(c.address), c.app) << int(c.page);
  }
}

// Execution limits: flash pages lo..hi (but page 0 and pages 0x7C and up)
// when latches 0x22-0x24 name any; else RAM pages outside 0x25..0x26.
TEST(Gatearray1Limits, FetchesFromLimitedPagesRequestAReset) {
  struct Case {
    const char* what;
    uint8_t l22, l23, l24, l25, l26;
    uint8_t p6, p5, mapMode;
    uint16_t address;
    bool violation;
  };
  const Case cases[] = {
      {"flash page in range", 0x10, 0x20, 0, 0, 0, 0x15, 0, 0, 0x4000, true},
      {"low edge", 0x10, 0x20, 0, 0, 0, 0x10, 0, 0, 0x4123, true},
      {"high edge", 0x10, 0x20, 0, 0, 0, 0x20, 0, 0, 0x7FFF, true},
      {"below range", 0x10, 0x20, 0, 0, 0, 0x0F, 0, 0, 0x4000, false},
      {"above range", 0x10, 0x20, 0, 0, 0, 0x21, 0, 0, 0x4000, false},
      {"RAM ignored under flash limits", 0x10, 0x20, 0, 1, 1, 0x80, 0, 0, 0x4000, false},
      {"page 0 never", 0x00, 0x20, 0, 0, 0, 0x15, 0, 0, 0x0000, false},
      {"top pages never", 0x70, 0xFF, 0, 0, 0, 0x7C, 0, 0, 0x4000, false},
      {"page 0x7B still", 0x70, 0xFF, 0, 0, 0, 0x7B, 0, 0, 0x4000, true},
      {"high bit of 0x24 extends hi", 0x10, 0x00, 0x02, 0, 0, 0x7B, 0, 0, 0x4000, true},
      {"low bit of 0x24 lifts lo past every page", 0x10, 0x20, 0x03, 0, 0, 0x15, 0, 0, 0x4000, false},
      // Map mode 1: the 16 KB page of the fetch counts, not the window number.
      {"window second half in range", 0x15, 0x15, 0, 0, 0, 0x14, 0, 1, 0x8000, true},
      {"window first half out of range", 0x15, 0x15, 0, 0, 0, 0x14, 0, 1, 0x4000, false},
      {"window number 0x0A not compared", 0x0A, 0x0A, 0, 0, 0, 0x14, 0, 1, 0x4000, false},
      // RAM limits.
      {"RAM page below 0x25", 0, 0, 0, 1, 2, 0, 0, 0, 0xC000, true},
      {"RAM page inside", 0, 0, 0, 1, 2, 0, 1, 0, 0xC000, false},
      {"RAM page above 0x26", 0, 0, 0, 1, 2, 0, 3, 0, 0xC000, true},
      {"flash under RAM limits", 0, 0, 0, 1, 2, 0x15, 0, 0, 0x4000, false},
      {"RAM page register wraps onto page 1", 0, 0, 0, 1, 2, 0, 9, 0, 0xC000, false},
      {"no limits", 0, 0, 0, 0, 0, 0x15, 0, 0, 0x4000, false},
  };
  for (const auto& c : cases) {
    sim::GiltMachine m;
    m.Unlock();
    m.chip.OutPort(0x22, c.l22);
    m.chip.OutPort(0x23, c.l23);
    m.chip.OutPort(0x24, c.l24);
    m.chip.OutPort(0x25, c.l25);
    m.chip.OutPort(0x26, c.l26);
    m.chip.OutPort(4, c.mapMode);
    m.chip.OutPort(6, c.p6);
    m.chip.OutPort(5, c.p5);
    m.ram.WriteRaw(1 * 0x4000, 0xA1);
    const uint8_t plain = m.chip.ReadMemory(c.address);
    const uint8_t opcode = m.chip.FetchOpcode(c.address);
    EXPECT_EQ(m.chip.IsResetRequested(), c.violation ? 1 : 0) << c.what;
    EXPECT_EQ(opcode, c.violation ? 0 : plain) << c.what;
  }
}

TEST(Gatearray1Limits, LoaderPortAndResetClearThem) {
  sim::GiltMachine m;
  m.chip.OutPort(6, 0x15);
  m.chip.SetPortValue(0x23, 0x20);  // page below a newly placed application
  m.chip.FetchOpcode(0x4000);
  EXPECT_EQ(m.chip.IsResetRequested(), 1);
  m.chip.Reset();
  EXPECT_EQ(m.chip.IsResetRequested(), 0);
  EXPECT_EQ(m.chip.GetOutputLatch(0x23), 0);
  m.chip.OutPort(6, 0x15);
  EXPECT_EQ(m.chip.FetchOpcode(0x4000), 0x15);
  EXPECT_EQ(m.chip.IsResetRequested(), 0);
}

// Drives one MD5 step through the ports the way software does.
uint32_t PortStep(sim::Gatearray1& chip, const uint32_t regs[6], uint8_t rotate, uint8_t function) {
  chip.OutPort(0x1E, rotate);
  chip.OutPort(0x1F, function);
  for (int r = 0; r < 6; ++r)
    for (int i = 0; i < 4; ++i) chip.OutPort(static_cast<uint8_t>(0x18 + r), static_cast<uint8_t>(regs[r] >> (8 * i)));
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) result |= uint32_t{chip.InPort(static_cast<uint8_t>(0x1C + i))} << (8 * i);
  return result;
}

TEST(Gatearray1Md5, OneStepThroughThePorts) {
  sim::Gatearray1 chip;
  chip.OutPort(0x1F, 2);  // H
  for (uint8_t v : {0x01, 0x00, 0x00, 0x00}) chip.OutPort(0x19, v);
  EXPECT_EQ(chip.m_md5.m_reg[sim::Md5StepUnit::kB], 1u);
  EXPECT_EQ(chip.InPort(0x1C), 0x02);
  EXPECT_EQ(chip.InPort(0x1D), 0x00);
  EXPECT_EQ(chip.GetOutputLatch(0x19), 0);  // register ports keep no latch

  // Each function and the rotation, against values worked by hand:
  // B=0xF0F0F0F0 C=0xFF00FF00 D=0x0F0F0F0F, A=X=T=0 except as given.
  struct Case { uint8_t rotate, function; uint32_t a, expected; };
  const Case cases[] = {
      {0, 0, 0, 0xF0F0F0F0u + 0xFF0FFF0Fu},     // F = (B&C)|(~B&D)
      {0, 1, 0, 0xF0F0F0F0u + 0xF000F000u},     // G = (B&D)|(C&~D)
      {0, 2, 0, 0xF0F0F0F0u + 0x00FF00FFu},     // H = B^C^D
      {0, 3, 0, 0xF0F0F0F0u + 0x0FF00FF0u},     // I = C^(B|~D)
      {4, 2, 0, 0xF0F0F0F0u + 0x0FF00FF0u},     // H rotated left by 4
      {36, 2, 0, 0xF0F0F0F0u + 0x0FF00FF0u},    // rotation is modulo 32
      {0, 6, 0, 0xF0F0F0F0u + 0x00FF00FFu},     // only bits 0-1 select
      {8, 2, 0x01000000u, 0xF0F0F0F0u + 0xFF00FF01u},  // A is added before rotating
  };
  for (const auto& c : cases) {
    const uint32_t regs[6] = {c.a, 0xF0F0F0F0u, 0xFF00FF00u, 0x0F0F0F0Fu, 0, 0};
    EXPECT_EQ(PortStep(chip, regs, c.rotate, c.function), c.expected) << int(c.rotate) << " " << int(c.function);
  }
}

// A whole MD5 digest computed by the chip one step at a time, compared with
// digests from an independent implementation (python3 hashlib.md5).
std::string DigestThroughChip(sim::Gatearray1& chip, const std::string& message) {
  static constexpr uint8_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  uint32_t k[64];
  for (int i = 0; i < 64; ++i) k[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
  std::vector<uint8_t> data(message.begin(), message.end());
  const uint64_t bits = uint64_t{message.size()} * 8;
  data.push_back(0x80);
  while (data.size() % 64 != 56) data.push_back(0);
  for (int i = 0; i < 8; ++i) data.push_back(static_cast<uint8_t>(bits >> (8 * i)));

  uint32_t h[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  for (size_t block = 0; block < data.size(); block += 64) {
    uint32_t x[16];
    for (int j = 0; j < 16; ++j) {
      const uint8_t* p = &data[block + 4 * j];
      x[j] = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      const int round = i / 16;
      const int g = round == 0 ? i : round == 1 ? (5 * i + 1) % 16 : round == 2 ? (3 * i + 5) % 16 : (7 * i) % 16;
      const uint32_t regs[6] = {a, b, c, d, x[g], k[i]};
      const uint32_t r = PortStep(chip, regs, kShift[round][i % 4], static_cast<uint8_t>(round));
      a = d;
      d = c;
      c = b;
      b = r;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
  std::string hex;
  char buf[3];
  for (uint32_t word : h)
    for (int i = 0; i < 4; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xFF));
      hex += buf;
    }
  return hex;
}

TEST(Gatearray1Md5, WholeDigestsMatchAnIndependentMd5) {
  sim::Gatearray1 chip;
  EXPECT_EQ(DigestThroughChip(chip, ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(DigestThroughChip(chip, "abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(DigestThroughChip(chip, "The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

}  // namespace
