/*
 * Checks the base Gatearray chip model against small stores and an LCD driver, mostly by writing
 * ports and reading ports or memory back. Each port has a value that the CPU reads and a latch
 * that holds what was written, and many tests show where the two differ. Ports 4, 6 and 7 decide
 * which flash or RAM page an address reaches, so the memory tests set them before reading. The
 * remaining tests cover interrupts, the periodic timer, reset, saved state and the LCD ports.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/hardware/gatearray.h"
#include "sim/hardware/lcd_driver.h"
#include "sim/hardware/mem_store.h"
#include "sim/testing/recording_sim_host.h"

namespace {

// A QW-K5 Plus chip with its stores and LCD.
struct Machine {
  // The chip keeps plain pointers to the stores and the LCD. They are declared before it, so they
  // are destroyed after it, and a Machine has to stay where it was built.
  sim::FlashStore flash{0x80000, 32};
  sim::RamStore ram{0x8000, 32};
  sim::CLcdDriver lcd;
  sim::Gatearray chip{"QWK5Plus"};
  Machine() {
    chip.m_pStore[0] = &flash;
    chip.m_pStore[1] = &ram;
    chip.m_pLcd = &lcd;
  }
};

TEST(GatearrayPorts, InputTable) {
  Machine m;
  struct Case { uint8_t port, value; };
  // The ports from 8 to 23 listed here read back their own number, except port 16, which goes to
  // the LCD. From port 24 on, reads give 0.
  const Case cases[] = {
      {0, 0x03}, {2, 0x3F}, {3, 0x08}, {4, 0x08}, {5, 0x00}, {6, 0x00}, {7, 0x00},
      {8, 8}, {13, 13}, {15, 15}, {20, 20}, {23, 23},
      {24, 0}, {0x40, 0}, {0xFF, 0},
      {16, 0x53},  // LCD status after reset
  };
  for (const auto& c : cases) EXPECT_EQ(m.chip.InPort(c.port), c.value) << int(c.port);
}

TEST(GatearrayPorts, OutputsReachLatchesAndUnusedPortsAreIgnored) {
  Machine m;
  for (uint8_t p : {1, 5, 8, 12, 15, 20, 23}) {
    m.chip.OutPort(p, 0x5A);
    EXPECT_EQ(m.chip.GetOutputLatch(p), 0x5A) << int(p);
    // Writing 0x5A does not change what these ports read: port 1 gives 0xFF with no key down, port
    // 5 gives 0 and the others still give their number.
    EXPECT_EQ(m.chip.InPort(p), p == 1 ? 0xFF : p == 5 ? 0 : p) << int(p);  // latch only
  }
  m.chip.OutPort(24, 0x77);
  m.chip.OutPort(0xFF, 0x77);
  EXPECT_EQ(m.chip.GetOutputLatch(24), 0);
  EXPECT_EQ(m.chip.GetOutputLatch(0xFF), 0);
  m.chip.SetInputValue(24, 1);  // ignored, no out-of-range write
  m.chip.SetPortValue(99, 1);
  // The port is a signed number here, so a negative one has to be rejected as well as one that is
  // too large.
  m.chip.SetPortValue(-1, 1);

  m.chip.SetInputValue(2, 0x12);  // value only, latch untouched
  EXPECT_EQ(m.chip.InPort(2), 0x12);
  EXPECT_EQ(m.chip.GetOutputLatch(2), 0);
  // Unlike SetInputValue, this sets both the value read back and the latch.
  m.chip.SetPortValue(7, 0x41);
  EXPECT_EQ(m.chip.InPort(7), 0x41);
  EXPECT_EQ(m.chip.GetOutputLatch(7), 0x41);
}

TEST(GatearrayPorts, LinkLines) {
  Machine m;
  m.chip.OutPort(0, 3);
  EXPECT_EQ(m.chip.InPort(0), 0x30);
  EXPECT_EQ(m.chip.GetOutputLatch(0), 0);  // latch of port 0 is left alone
  EXPECT_TRUE(m.chip.IsLinkLine0Low());
  EXPECT_TRUE(m.chip.IsLinkLine1Low());
  m.chip.OutPort(0, 0);
  EXPECT_EQ(m.chip.InPort(0), 0x03);
  m.chip.OutPort(0, 2);
  EXPECT_EQ(m.chip.InPort(0), 0x21);

  sim::Gatearray g;
  g.PullLinkLine1();
  EXPECT_EQ(g.GetLinkLine1(), 0);
  EXPECT_EQ(g.GetLinkLine0(), 1);
  EXPECT_EQ(g.GetInterruptStatus(), 0x10);
  g.ReleaseLinkLine1();
  EXPECT_EQ(g.IsLinkLine1Low(), 0);
  g.PullLinkLine0();
  EXPECT_EQ(g.InPort(0), 0x02);
}

TEST(GatearrayPorts, KeyGroupMasking) {
  Machine m;
  // The high byte of a key code is its group bit and the low byte its key bit. Port 1 reads active
  // low, so key bit 0x40 appears as 0xBF, and only while the group's bit in the port 1 latch is 0.
  // Writing 0x01 deselects group 0x01, and writing 0xFE selects it again.
  m.chip.SetKey(0x0140);
  EXPECT_EQ(m.chip.InPort(1), 0xBF);
  m.chip.OutPort(1, 0x01);
  EXPECT_EQ(m.chip.InPort(1), 0xFF);
  m.chip.OutPort(1, 0xFE);
  EXPECT_EQ(m.chip.InPort(1), 0xBF);
  m.chip.SetKey(0x4080);
  m.chip.OutPort(1, 0xBF);
  EXPECT_EQ(m.chip.InPort(1), 0x7F);
  m.chip.OutPort(1, 0xFF);
  EXPECT_EQ(m.chip.InPort(1), 0xFF);
  m.chip.SetKey(0);
  m.chip.OutPort(1, 0);
  EXPECT_EQ(m.chip.InPort(1), 0xFF);
}

TEST(GatearrayInterrupts, OnKeyAndAcknowledge) {
  Machine m;
  m.chip.PressOnKey();
  EXPECT_EQ(m.chip.InPort(3), 0x00);
  m.chip.OutPort(3, 0x0B);  // mask: ON, timer, bit 3
  EXPECT_TRUE(m.chip.IsInterruptPending());
  m.chip.SetInterruptStatus(0xFF);
  // Two bits survive: 0x01, because the ON key is still down, and 0x08, which an acknowledge does
  // not clear. Once the key is released, bit 0x01 can be cleared as well.
  m.chip.OutPort(2, 0xFF);  // acknowledge everything while ON is held
  EXPECT_EQ(m.chip.GetInterruptStatus(), 0x09);
  m.chip.ReleaseKeys();
  m.chip.OutPort(2, 0x01);
  EXPECT_EQ(m.chip.GetInterruptStatus(), 0x08);
  EXPECT_EQ(m.chip.InPort(3), 0x08 | 0x0B);

  // IN 4: status masked by the port 3 latch, without bit 3, or ON released.
  m.chip.SetInterruptStatus(0x1F);
  m.chip.OutPort(3, 0x1E);  // acknowledge clears 0x16 of it
  m.chip.SetInterruptStatus(0x1F);
  EXPECT_EQ(m.chip.InPort(4), (0x1F & 0x1E & 0xF7) | 8);
  // Port 3's value is the interrupt mask; SetInputValue splits it from the latch.
  m.chip.SetInputValue(3, 0);
  EXPECT_FALSE(m.chip.IsInterruptPending());
  EXPECT_EQ(m.chip.InPort(4), (0x1F & 0x1E & 0xF7) | 8);
}

TEST(GatearrayTimer, FirstExpiryAndReloads) {
  sim::Gatearray g;
  g.AddTStates(11759);
  EXPECT_EQ(g.GetInterruptStatus() & 2, 0);
  g.AddTStates(1);
  EXPECT_EQ(g.GetInterruptStatus() & 2, 2);
  EXPECT_EQ(g.m_nIntCountdown, 11760 * 60);

  struct Case { uint8_t out4; bool slow; int32_t reload; };
  // A reload is period * 60 * factor. Bits 1-2 of port 4 pick the period, for example 0x02 gives
  // 458 * 60 = 27480. Bit 0 has no part in it, so 0x06 and 0x07 agree. The slow factor is 9: 55080
  // * 9 = 495720.
  const Case cases[] = {
      {0x00, false, 11760}, {0x02, false, 27480}, {0x04, false, 43140}, {0x06, false, 55080},
      {0x07, false, 55080}, {0x07, true, 495720}, {0x00, true, 105840},
  };
  for (const auto& c : cases) {
    sim::Gatearray t;
    t.OutPort(4, c.out4);
    if (c.slow) t.SetSlowTimer();
    t.AddTStates(t.m_nIntCountdown);  // the current countdown runs out first
    EXPECT_EQ(t.m_nIntCountdown, c.reload) << int(c.out4) << c.slow;
    t.SetInterruptStatus(0);
    // One T-state short of the reload must leave the status empty, and the next one must set bit
    // 2. This shows that the countdown value really is the time to the next expiry.
    t.AddTStates(c.reload - 1);
    EXPECT_EQ(t.GetInterruptStatus(), 0);
    t.AddTStates(1);
    EXPECT_EQ(t.GetInterruptStatus(), 2);
    t.SetNormalTimer();
    EXPECT_EQ(t.m_nTimerFactor.load(), 1);
  }
}

TEST(GatearrayTimer, HaltedTimerDoesNotCount) {
  sim::Gatearray g;
  g.HaltTimer();
  // Well past the first expiry at 11760, so a countdown that went on during the halt would show in
  // the status.
  g.AddTStates(100000);
  EXPECT_EQ(g.GetInterruptStatus(), 0);
  g.WakeUp();
  g.AddTStates(100000);
  EXPECT_EQ(g.GetInterruptStatus(), 2);
  g.OutPort(3, 0x08);  // bit 3 of the port 3 latch keeps the timer running
  g.HaltTimer();
  EXPECT_EQ(g.m_bTimerRunning, 1);
}

TEST(GatearrayMemory, MapModeZero) {
  Machine m;
  // Puts each page's number in its first byte, so a read at the start of a bank tells which flash
  // page is mapped there.
  for (uint32_t p = 0; p < 32; ++p) m.flash.WriteRaw(p * 0x4000, static_cast<uint8_t>(p));
  m.ram.WriteRaw(0x0000, 0xA0);
  m.ram.WriteRaw(0x4000, 0xA1);
  m.chip.OutPort(6, 0x05);
  // Bit 6 selects RAM and the low bits the page. In this mode 0x0000 is flash page 0, 0x4000
  // follows port 6, 0x8000 follows port 7 and 0xC000 is RAM page 0.
  m.chip.OutPort(7, 0x41);  // RAM page 1
  EXPECT_EQ(m.chip.ReadMemory(0x0000), 0);
  EXPECT_EQ(m.chip.ReadMemory(0x4000), 5);
  EXPECT_EQ(m.chip.ReadMemory(0x8000), 0xA1);
  EXPECT_EQ(m.chip.ReadMemory(0xC000), 0xA0);
  m.chip.WriteMemory(0x8001, 0x33);
  EXPECT_EQ(m.ram.Peek(0x4001), 0x33);
  EXPECT_EQ(m.chip.GetBankAPage(), 5);
  EXPECT_EQ(m.chip.GetBankBPage(), 1);
  EXPECT_EQ(m.chip.IsBankARam(), 0);
  EXPECT_EQ(m.chip.IsBankBRam(), 1);
  EXPECT_EQ(m.chip.GetMapMode(), 0);
}

TEST(GatearrayMemory, MapModeOneWindow) {
  Machine m;
  for (uint32_t p = 0; p < 32; ++p) m.flash.WriteRaw(p * 0x4000, static_cast<uint8_t>(p));
  // Bit 0 of port 4 turns on map mode 1. Port 6 then maps a 32 KB window over 0x4000-0xBFFF, and
  // port 7 moves to 0xC000.
  m.chip.OutPort(4, 0x07);
  m.chip.OutPort(6, 0x05);
  m.chip.OutPort(7, 0x40);  // RAM page 0 at 0xC000
  m.ram.WriteRaw(0x0002, 0x99);
  EXPECT_EQ(m.chip.GetMapMode(), 1);
  EXPECT_EQ(m.chip.ReadMemory(0x4000), 4);  // offset 0x10000
  EXPECT_EQ(m.chip.ReadMemory(0x8000), 5);  // offset 0x14000
  EXPECT_EQ(m.chip.ReadMemory(0xC002), 0x99);
  // The bank A number is now that of the 32 KB window, not of a 16 KB page: 5 / 2 = 2, and 2 *
  // 0x8000 is the offset 0x10000 read above.
  EXPECT_EQ(m.chip.GetBankAPage(), 2);

  sim::CAddrInfo info;
  m.chip.GetAddrInfo(0x8000, info);
  EXPECT_EQ(info.m_nPage, 2);
  EXPECT_EQ(info.m_bRam, 0);
  EXPECT_EQ(info.m_pStore, &m.flash);
  EXPECT_EQ(info.m_pByte, m.flash.GetBytePointer(0x14000));
  EXPECT_EQ(info.m_bPageWritten, 1);  // flags of "page" 2, the window number
  m.chip.GetAddrInfo(0xC005, info);
  EXPECT_EQ(info.m_nPage, 0);
  EXPECT_EQ(info.m_bRam, 1);
  EXPECT_EQ(info.m_pByte, m.ram.GetBytePointer(5));

  // A RAM window: bit 6 of port 6.
  m.chip.OutPort(6, 0x40);
  // Window 0 of RAM starts at 0x4000, so address 0x8003 lies 0x4003 bytes into it.
  m.chip.WriteMemory(0x8003, 0x44);
  EXPECT_EQ(m.ram.Peek(0x4003), 0x44);
}

TEST(GatearrayMemory, AddrInfoInMapModeZero) {
  Machine m;
  m.chip.OutPort(6, 0x55);  // RAM page 0x15 (wraps onto page 1 of 32 KB)
  m.chip.OutPort(7, 0x1F);
  sim::CAddrInfo info;
  struct Case { uint16_t address; int32_t page; uint8_t ram; uint32_t offset; };
  const Case cases[] = {
      {0x0010, 0, 0, 0x10}, {0x4010, 0x15, 1, 0x4010}, {0x8010, 0x1F, 0, 0x7C010}, {0xC010, 0, 1, 0x10},
  };
  for (const auto& c : cases) {
    // The reported page is the number that was selected, 0x15, while the byte pointer uses the
    // wrapped one: 0x15 modulo the two RAM pages is 1, so 0x4010 maps to offset 0x4010.
    m.chip.GetAddrInfo(c.address, info);
    EXPECT_EQ(info.m_nPage, c.page) << std::hex << c.address;
    EXPECT_EQ(info.m_bRam, c.ram) << std::hex << c.address;
    sim::MemStore* store = c.ram ? static_cast<sim::MemStore*>(&m.ram) : &m.flash;
    EXPECT_EQ(info.m_pByte, store->GetBytePointer(c.offset)) << std::hex << c.address;
  }
}

TEST(GatearrayMemory, PagesBeyondTheStoreWrap) {
  Machine m;
  m.flash.WriteRaw(0x7C000, 0x3F);  // page 31; page 0x3F wraps onto it
  // 0x3F is 63, and 63 modulo 32 pages is 31, which starts at 31 * 0x4000 = 0x7C000.
  m.chip.OutPort(6, 0x3F);
  EXPECT_EQ(m.chip.ReadMemory(0x4000), 0x3F);
  m.ram.WriteRaw(0x4000, 0x51);  // RAM page 5 of 32 KB is page 1
  m.chip.OutPort(7, 0x45);
  EXPECT_EQ(m.chip.ReadMemory(0x8000), 0x51);
}

TEST(GatearrayMemory, BootPageFlag) {
  Machine m;
  m.flash.WriteRaw(0x0000, 0x00);
  m.flash.WriteRaw(0x7C000, 0x1F);
  m.chip.m_bBootPage = 0;  // as after loading such a state file
  EXPECT_EQ(m.chip.ReadMemory(0x0000), 0x1F);
  m.chip.ReadMemory(0x8000);  // banks B and C leave it
  m.chip.ReadMemory(0xC000);
  EXPECT_EQ(m.chip.ReadMemory(0x0000), 0x1F);
  // While the flag is 0, address 0x0000 shows the last flash page. The first access to bank A sets
  // the flag to 1, and from then on page 0 appears there.
  m.chip.ReadMemory(0x4000);
  EXPECT_EQ(m.chip.ReadMemory(0x0000), 0x00);

  m.chip.m_bBootPage = 0;
  sim::CAddrInfo info;
  m.chip.GetAddrInfo(0x0000, info);
  EXPECT_EQ(info.m_nPage, 31);
  // GetAddrInfo is therefore not a pure query: asking about a bank A address ends the boot
  // mapping, while the call for 0x0000 above did not.
  m.chip.GetAddrInfo(0x7FFF, info);  // like a read, bank A sets it
  EXPECT_EQ(m.chip.m_bBootPage, 1);
}

TEST(GatearrayMemory, WatchPointsSeeCpuAccesses) {
  sim::RecordingSimHost host;
  sim::ScopedSimHost scoped(host);
  Machine m;
  m.chip.OutPort(7, 0x41);
  // RAM page 1 is mapped at 0x8000, so the watched offset 0x4005 is CPU address 0x8005. The read
  // and the opcode fetch each report a hit, and the message names the page and the CPU address,
  // not the offset.
  m.ram.SetFlagBits(0x4005, sim::MemStore::kReadWatch);
  m.chip.ReadMemory(0x8005);
  m.chip.FetchOpcode(0x8005);
  ASSERT_EQ(host.Texts().size(), 2u);
  EXPECT_EQ(host.Texts()[0], "Address watch point - When read:R:0x01::0x8005 - was hit. Do you want stop the simulator?");
  EXPECT_EQ(m.ram.GetFlags(0x4005), sim::MemStore::kReadWatch | sim::MemStore::kAccessed);
  // Flash writes reach the command machine (a lone write changes nothing).
  m.chip.WriteMemory(0x0005, 0x00);
  EXPECT_EQ(m.flash.Peek(5), 0xFF);
}

TEST(Gatearray, ResetKeepsLinkLinesCountdownAndBootPage) {
  Machine m;
  m.chip.OutPort(0, 1);
  m.chip.OutPort(6, 0x12);
  m.chip.OutPort(4, 0x06);
  m.chip.SetKey(0x0101);
  m.chip.PressOnKey();
  m.chip.SetSlowTimer();
  m.chip.m_bBootPage = 0;
  m.chip.m_nIntCountdown = 1234;
  m.chip.SetStateFlag(7);
  m.ram.WriteRaw(5, 0);
  // One flag of each kind: Reset drops the access mark but keeps the watch point, so a user's
  // watch points survive it. On the flash below, it drops the mark and leaves the byte alone.
  m.ram.SetFlagBits(5, sim::MemStore::kAccessed | sim::MemStore::kWriteWatch);
  m.flash.SetFlagBits(9, sim::MemStore::kProgrammed);
  m.flash.WriteRaw(9, 0);

  m.chip.Reset();
  EXPECT_EQ(m.chip.InPort(2), 0x3F);
  EXPECT_EQ(m.chip.InPort(6), 0);
  EXPECT_EQ(m.chip.GetOutputLatch(4), 0);
  EXPECT_EQ(m.chip.m_nTimerPeriod, 196);
  EXPECT_EQ(m.chip.GetKey(), 0);
  EXPECT_EQ(m.chip.InPort(3), 8);
  EXPECT_EQ(m.chip.GetInterruptStatus(), 0);
  EXPECT_EQ(m.ram.Peek(5), 0xFF);
  EXPECT_EQ(m.ram.GetFlags(5), sim::MemStore::kWriteWatch);
  EXPECT_EQ(m.flash.GetFlags(9), 0);
  EXPECT_EQ(m.flash.Peek(9), 0);  // flash keeps its contents
  // Kept:
  EXPECT_EQ(m.chip.InPort(0), 0x12);
  EXPECT_EQ(m.chip.m_nIntCountdown, 1234);
  EXPECT_EQ(m.chip.m_nTimerFactor.load(), 9);
  EXPECT_EQ(m.chip.m_bBootPage, 0);
  EXPECT_EQ(m.chip.GetStateFlag(), 7);
}

TEST(Gatearray, AppPagesByModel) {
  sim::Gatearray k5("QWK5Plus"), k3("QWK3");
  struct Case { sim::Gatearray* chip; uint8_t page; uint16_t address; bool app; };
  const Case cases[] = {
      {&k5, 12, 0x4000, true}, {&k5, 21, 0x7FFF, true}, {&k5, 11, 0x4000, false}, {&k5, 22, 0x4000, false},
      {&k5, 15, 0x8000, false}, {&k5, 15, 0x3FFF, false},
      {&k3, 8, 0x4000, true},  {&k3, 15, 0x4000, true}, {&k3, 16, 0x4000, false}, {&k3, 7, 0x4000, false},
  };
  for (const auto& c : cases) {
    // No store is attached, as the answer depends only on the model, the page in port 6 and the
    // address. The range is 12-21 for one model and 8-15 for the other, and only 0x4000-0x7FFF
    // counts.
    c.chip->OutPort(6, c.page);
    EXPECT_EQ(c.chip->IsAppPage(c.address), c.app) << int(c.page) << " " << std::hex << c.address;
  }
}

TEST(Gatearray, SerializeLayoutAndLoadDefaults) {
  Machine m;
  m.chip.m_nIntCountdown = -5;
  m.chip.OutPort(4, 0x02);
  m.chip.OutPort(6, 0x11);
  m.chip.SetInputValue(2, 0x00);
  m.chip.SetInterruptStatus(0x12);
  m.chip.m_bBootPage = 0;
  m.chip.OutPort(0, 1);
  m.chip.SetKey(0x0208);
  m.chip.PressOnKey();
  platform::Archive out;
  m.chip.Serialize(out);
  // The section is little-endian: countdown at 0, period at 4, 24 port values from 8, status at
  // 32, link levels at 37, key code at 39, link drive at 42 and the output latches from 44.
  // Existing state files depend on these offsets.
  const auto& b = out.Bytes();
  ASSERT_EQ(b.size(), static_cast<size_t>(sim::Gatearray::kSerializedBytes));
  EXPECT_EQ(b[0], 0xFB);  // countdown -5
  EXPECT_EQ(b[3], 0xFF);
  EXPECT_EQ(b[4], 0xCA);  // period 458 = 0x01CA
  EXPECT_EQ(b[5], 0x01);
  EXPECT_EQ(b[8 + 6], 0x11);
  EXPECT_EQ(b[32], 0x13);  // status 0x12 | ON
  EXPECT_EQ(b[33], 0);     // boot-page flag
  EXPECT_EQ(b[37], 0);     // line 0 level
  EXPECT_EQ(b[38], 1);
  EXPECT_EQ(b[39], 0x08);  // key code
  EXPECT_EQ(b[40], 0x02);
  EXPECT_EQ(b[41], 0);     // ON held
  EXPECT_EQ(b[42], 1);     // line 0 drive
  EXPECT_EQ(b[43], 0);
  EXPECT_EQ(b[44 + 4], 0x02);
  EXPECT_EQ(b[44 + 6], 0x11);

  // A bare chip is enough for loading, since the section holds the chip's own state and not the
  // contents of its stores.
  sim::Gatearray copy;
  platform::Archive in(out.Bytes());
  copy.Serialize(in);
  EXPECT_EQ(copy.InPort(2), 0x3F);  // whatever the file held
  EXPECT_EQ(copy.m_nIntCountdown, -5);
  EXPECT_EQ(copy.GetKey(), 0x0208);
  EXPECT_EQ(copy.InPort(0), 0x12);
  EXPECT_EQ(copy.GetInterruptStatus(), 0x13);
  EXPECT_EQ(copy.GetBankAPage(), 0x11);
  EXPECT_EQ(copy.m_bBootPage, 0);

  // Byte 40 is the high half of the key code, so the data ends in the middle of a field, and the
  // load must throw.
  std::vector<uint8_t> shortFile(b.begin(), b.begin() + 40);
  platform::Archive tooShort(shortFile);
  sim::Gatearray other;
  EXPECT_THROW(other.Serialize(tooShort), platform::ArchiveError);
}

TEST(Gatearray, LcdPorts) {
  Machine m;
  // These two commands put the driver at picture byte 0. Data written through port 17 and then
  // port 19 lands in bytes 0 and 1, so both ports share one position that moves on after each
  // write.
  m.chip.OutPort(16, 0x80);
  m.chip.OutPort(18, 0x20);
  m.chip.OutPort(17, 0xAB);
  m.chip.OutPort(19, 0xCD);
  EXPECT_EQ(m.lcd.PictureByte(0), 0xAB);
  EXPECT_EQ(m.lcd.PictureByte(1), 0xCD);
  EXPECT_EQ(m.chip.GetOutputLatch(17), 0xAB);
  // Goes back to the first column. The first read after that does not return the picture byte yet;
  // byte 0, 0xAB, comes with the second read, whichever of the two data ports is used.
  m.chip.OutPort(16, 0x20);
  EXPECT_EQ(m.chip.InPort(17), 0xAA);
  EXPECT_EQ(m.chip.InPort(19), 0xAB);
  EXPECT_EQ(m.chip.InPort(18), 0x43);
}

}  // namespace
