#pragma once
// The gate array of the QW-K5 Plus Gilt Edition: 56 ports, 7-bit page
// registers (bit 7 selects RAM) over a 2 MB flash and a 128 KB RAM, two RAM
// windows at the ends of banks B and C, link assist (whole bytes through
// ports 9, 0x0A and 0x0D), the MD5 step unit, the CPU-speed port, ports
// 0x21-0x26 that take writes only while bit 0 of latch 0x14 is set, three
// crystal timers, and execution limits that reset the machine when code runs
// where it may not. Threads: as GatearrayCommon.
#include <cstdint>

#include "sim/hardware/crystal_timer.h"
#include "sim/hardware/gatearray_common.h"
#include "sim/hardware/md5_unit.h"

namespace sim {

class Gatearray1 : public GatearrayCommon {
 public:
  static constexpr int kPorts = 0x38;
  static constexpr int kSerializedBytes = 136;
  static constexpr uint8_t kLastFlashPage = 0x7F;

  // The owner sets m_pStore (both) before the first memory access; m_pLcd may
  // stay null (the LCD ports then read 0).
  Gatearray1();

  void Serialize(platform::Archive& ar) override;
  void SetSlowTimer() override { m_nTimerFactor = 7; }
  bool IsAppPage(uint16_t address) override;
  uint8_t InPort(uint8_t port) override;
  void OutPort(uint8_t port, uint8_t value) override;
  uint8_t ReadMemory(uint16_t address) override;
  void WriteMemory(uint16_t address, uint8_t value) override;
  void Reset() override;
  void AddTStates(int32_t tstates) override;
  int32_t TStatesToNextEvent() override;
  void RemapBanks() override;
  int32_t IsBankARam() override { return m_port[6] >> 7; }
  int32_t IsBankBRam() override { return m_port[7] >> 7; }
  uint8_t GetBankAPage() override { return static_cast<uint8_t>((m_port[6] & 0x7F) >> GetMapMode()); }
  uint8_t GetBankBPage() override { return m_port[7] & 0x7F; }
  void GetAddrInfo(uint16_t address, CAddrInfo& info) override;
  void PeekAddrInfo(uint16_t address, CAddrInfo& info) override;
  uint8_t FetchOpcode(uint16_t address) override {
    if (m_nLimitMode != kNoLimits) [[unlikely]]
      return FetchLimited(address);
    return ReadMemory(address);
  }
  void SetPortValue(int32_t port, uint8_t value) override;

  static const KeyPressCounts kKeyPressCounts;

  Md5StepUnit m_md5;
  CrystalTimers m_timers;

 private:
  enum LimitMode : uint8_t { kNoLimits, kFlashLimits, kRamLimits };

  // Where an address lands; with kTouch, an access to bank A (or the 32 KB
  // window) marks the boot page seen.
  template <bool kTouch>
  void Map(uint16_t address, MemStore*& store, uint32_t& offset);
  void AddrInfo(uint16_t address, bool bytePointer, CAddrInfo& info);
  uint8_t FetchLimited(uint16_t address);
  // Caches which limits latches 0x22-0x26 set, so a fetch without limits
  // costs one compare.
  void UpdateLimits();
  void HashStep();
  void ProgramTimer(int i);
  void RebuildTimers();
  void SetInitialPorts();

  LimitMode m_nLimitMode = kNoLimits;
  uint32_t m_nLimitLow = 0;
  uint32_t m_nLimitHigh = 0;
};

}  // namespace sim
