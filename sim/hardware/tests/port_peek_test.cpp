// The debugger's look without touching: peeking every port and mapping every
// bank changes nothing a CPU could notice, and returns what IN would.
#include <gtest/gtest.h>

#include <vector>

#include "sim/hardware/gatearray.h"
#include "sim/hardware/port_peek.h"
#include "sim/testing/gilt_fixture.h"

namespace {

struct K5Machine {
  sim::FlashStore flash{0x80000, 32};
  sim::RamStore ram{0x8000, 32};
  sim::CLcdDriver lcd;
  sim::Gatearray chip{"QWK5Plus"};
  K5Machine() {
    chip.m_pStore[0] = &flash;
    chip.m_pStore[1] = &ram;
    chip.m_pLcd = &lcd;
  }
};

// Everything a peek could disturb: chip, LCD registers and picture, both
// stores' flags.
template <class M>
std::vector<uint8_t> State(M& m) {
  platform::Archive ar;
  m.chip.Serialize(ar);
  m.lcd.Serialize(ar);
  std::vector<uint8_t> out = ar.Bytes();
  for (uint32_t o = 0; o < m.ram.GetSize(); ++o) out.push_back(m.ram.GetFlags(o));
  for (uint32_t o = 0; o < 0x8000; ++o) out.push_back(m.flash.GetFlags(o));
  out.push_back(m.lcd.m_bResetFlag);
  return out;
}

template <class M>
void ExpectPeeksChangeNothing(M& m, int chipPorts) {
  // An LCD with a counter and a read buffer that a real read would move.
  m.lcd.WriteCommand(0x05);  // count up, column mode
  m.lcd.WriteCommand(0x80);
  m.lcd.WriteCommand(0x20);
  for (int i = 0; i < 1024; ++i) m.lcd.SetPictureByte(i, static_cast<uint8_t>(i * 7));
  m.lcd.ReadData();  // dummy read fills the buffer
  m.chip.SetKey(0x0102);
  const std::vector<uint8_t> before = State(m);
  std::vector<uint8_t> first(256);
  for (int round = 0; round < 1000; ++round)
    for (int p = 0; p < 256; ++p) {
      const uint8_t v = m.chip.PeekPort(static_cast<uint8_t>(p));
      if (round == 0) first[p] = v;
      else ASSERT_EQ(v, first[p]) << "port " << p;
    }
  sim::CAddrInfo info;
  for (uint32_t a = 0; a < 0x10000; a += 0x1000) m.chip.PeekAddrInfo(static_cast<uint16_t>(a), info);
  EXPECT_EQ(State(m), before);
  // What IN returns, port by port: the side-effect ports last, since a real
  // IN there changes what follows.
  for (int p = 0; p < 256; ++p)
    if (sim::PortPeekRule(chipPorts, static_cast<uint8_t>(p)) == sim::PortPeek::kIn)
      EXPECT_EQ(first[p], m.chip.InPort(static_cast<uint8_t>(p))) << "port " << p;
  EXPECT_EQ(first[0x11], m.chip.InPort(0x11));
}

TEST(PortPeek, RulesTable) {
  struct Case { int chipPorts; uint8_t port; sim::PortPeek rule; };
  const Case cases[] = {
      {24, 0x11, sim::PortPeek::kLcdData},   {24, 0x13, sim::PortPeek::kLcdData}, {0x38, 0x11, sim::PortPeek::kLcdData},
      {24, 0x10, sim::PortPeek::kIn},        {24, 0x01, sim::PortPeek::kIn},      {24, 0x0A, sim::PortPeek::kIn},
      {0x38, 0x0A, sim::PortPeek::kLatchedValue}, {0x38, 0x32, sim::PortPeek::kIn}, {0x38, 0x00, sim::PortPeek::kIn},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::PortPeekRule(c.chipPorts, c.port), c.rule) << int(c.port);
}

TEST(PortPeek, StandardChipPeeksChangeNothing) {
  K5Machine m;
  m.chip.m_bBootPage = 0;  // a bank A mapping would mark it
  ExpectPeeksChangeNothing(m, sim::Gatearray::kPorts);
  sim::CAddrInfo info;
  m.chip.PeekAddrInfo(0x4000, info);
  EXPECT_EQ(m.chip.m_bBootPage, 0);
  m.chip.GetAddrInfo(0x4000, info);  // the CPU-side lookup still marks it
  EXPECT_EQ(m.chip.m_bBootPage, 1);
}

TEST(PortPeek, GiltChipPeeksChangeNothing) {
  sim::GiltMachine m;
  m.chip.SetInputValue(0x0A, 0x5C);  // a byte waiting in the link assist
  m.chip.PullLinkLine0();
  ExpectPeeksChangeNothing(m, sim::Gatearray1::kPorts);
  EXPECT_EQ(m.chip.PeekPort(0x0A), 0x5C);
  EXPECT_EQ(m.chip.GetLinkLine0(), 0);  // still pulled: the byte was not taken
}

TEST(PortPeek, AddrInfoPeekMatchesTheCpuLookup) {
  sim::GiltMachine m;
  m.chip.OutPort(6, 0x15);
  m.chip.OutPort(7, 0x81);
  for (uint32_t a : {0x0000u, 0x4123u, 0x8000u, 0xC005u}) {
    sim::CAddrInfo peek, cpu;
    m.chip.PeekAddrInfo(static_cast<uint16_t>(a), peek);
    m.chip.GetAddrInfo(static_cast<uint16_t>(a), cpu);
    EXPECT_EQ(peek.m_pStore, cpu.m_pStore);
    EXPECT_EQ(peek.m_nPage, cpu.m_nPage);
    EXPECT_EQ(peek.m_bRam, cpu.m_bRam);
    EXPECT_EQ(peek.m_pByte, nullptr);
    EXPECT_EQ(peek.m_pStore->Peek(peek.m_nOffset), *cpu.m_pByte) << a;
  }
}

}  // namespace
