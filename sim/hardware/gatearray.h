#pragma once
// The gate array of the QW-K5 Plus and the QW-K3: 24 ports, 6-bit page
// registers with bit 6 selecting RAM, the periodic interrupt, the keypad, the
// ON key and the two link lines. What it shares with the Gilt Edition's chip
// lives in GatearrayCommon (threads: see there).
#include <cstdint>
#include <string_view>

#include "sim/hardware/gatearray_common.h"
#include "sim/model/machine_model.h"

namespace sim {

class Gatearray : public GatearrayCommon {
 public:
  static constexpr int kPorts = 24;
  static constexpr int kSerializedBytes = 68;

  // modelKey picks the application page range from the model table (a key
  // that names no model, or the Gilt Edition's, gets the fallback model's).
  // The owner sets m_pStore (both) before the first memory access; m_pLcd may
  // stay null (the LCD ports then read 0).
  explicit Gatearray(std::string_view modelKey = FallbackModel().key);

  void Serialize(platform::Archive& ar) override;
  void SetSlowTimer() override { m_nTimerFactor = 9; }
  bool IsAppPage(uint16_t address) override;
  uint8_t InPort(uint8_t port) override;
  void OutPort(uint8_t port, uint8_t value) override;
  uint8_t ReadMemory(uint16_t address) override;
  void WriteMemory(uint16_t address, uint8_t value) override;
  void Reset() override;
  void AddTStates(int32_t tstates) override { CountPeriodic(tstates); }
  int32_t TStatesToNextEvent() override { return PeriodicDistance(); }
  void RemapBanks() override;
  int32_t IsBankARam() override { return (m_port[6] >> 6) & 1; }
  int32_t IsBankBRam() override { return (m_port[7] >> 6) & 1; }
  uint8_t GetBankAPage() override { return static_cast<uint8_t>((m_port[6] & 0x3F) >> GetMapMode()); }
  uint8_t GetBankBPage() override { return m_port[7] & 0x3F; }
  void GetAddrInfo(uint16_t address, CAddrInfo& info) override;
  void PeekAddrInfo(uint16_t address, CAddrInfo& info) override;
  uint8_t FetchOpcode(uint16_t address) override { return ReadMemory(address); }

  static const KeyPressCounts kKeyPressCounts;

 private:
  // Where an address lands; with kTouch, marks the boot page seen for bank A
  // accesses.
  template <bool kTouch>
  void Map(uint16_t address, MemStore*& store, uint32_t& offset);
  void AddrInfo(uint16_t address, bool touch, CAddrInfo& info);
  uint32_t LastFlashPage() const;

  uint8_t m_nAppPageLow;
  uint8_t m_nAppPageHigh;
};

}  // namespace sim
