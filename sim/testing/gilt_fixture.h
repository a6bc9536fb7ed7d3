#pragma once
// A Gilt Edition chip wired to its stores and LCD, with every flash page's
// first byte set to its page number so a read shows where it landed.
#include "sim/hardware/gatearray1.h"
#include "sim/hardware/lcd_driver.h"
#include "sim/hardware/mem_store.h"

namespace sim {

struct GiltMachine {
  StoreSizes sizes = StoreSizesFor("QWK5pg");
  FlashStore flash{sizes.flash, sizes.pageFlags};
  RamStore ram{sizes.ram, sizes.pageFlags};
  CLcdDriver lcd;
  Gatearray1 chip;

  GiltMachine() {
    chip.m_pStore[0] = &flash;
    chip.m_pStore[1] = &ram;
    chip.m_pLcd = &lcd;
    for (uint32_t p = 0; p < sizes.flash / 0x4000; ++p) flash.WriteRaw(p * 0x4000, static_cast<uint8_t>(p));
    for (uint32_t p = 0; p < sizes.ram / 0x4000; ++p) ram.WriteRaw(p * 0x4000, static_cast<uint8_t>(0xA0 + p));
  }
  void Unlock() { chip.OutPort(0x14, 0x01); }
};

}  // namespace sim
