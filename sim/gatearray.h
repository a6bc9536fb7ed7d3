#pragma once
// The gate array of the QW-K5 Plus and the QW-K3: 24 ports, 6-bit page
// registers with bit 6 selecting RAM, the periodic interrupt, the keypad, the
// ON key and the two link lines.
//
// Threads: the CPU calls in on the stepping thread; the UI thread presses and
// releases keys, slows the timer and moves the link lines at any time. The
// fields both sides write (interrupt status, key code, ON state, link lines,
// timer factor) are atomics; everything else belongs to the stepping thread,
// or is touched by the UI only while the machine is stopped.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "sim/gatearray_base.h"
#include "sim/key_press.h"

class Gatearray : public GatearrayBase {
 public:
  static constexpr int kPorts = 24;
  static constexpr int kSerializedBytes = 68;

  // modelKey picks the application page range ("QWK3": 8-15, else 12-21).
  // The owner sets m_pStore (both) before the first memory access; m_pLcd may
  // stay null (the LCD ports then read 0).
  explicit Gatearray(std::string_view modelKey = "QWK5Plus");

  void Serialize(platform::Archive& ar) override;
  void SetKey(uint16_t code) override { m_nKeyCode.store(code, std::memory_order_relaxed); }
  uint16_t GetKey() override { return m_nKeyCode.load(std::memory_order_relaxed); }
  void TimerExpired() override;
  void SetSlowTimer() override { m_nTimerFactor = 9; }
  bool IsAppPage(uint16_t address) override;
  void PressKey(int32_t code) override;
  int32_t GetStateFlag() override { return m_nStateFlag; }
  void SetStateFlag(int32_t value) override { m_nStateFlag = value; }
  void PressOnKey() override;
  void ReleaseKeys() override;
  uint8_t GetInterruptStatus() override { return m_nIntStatus.load(std::memory_order_relaxed); }
  void SetInterruptStatus(uint8_t value) override { m_nIntStatus.store(value, std::memory_order_relaxed); }
  uint8_t InPort(uint8_t port) override;
  uint8_t GetOutputLatch(uint8_t port) override { return port < kPorts ? m_latch[port] : 0; }
  void OutPort(uint8_t port, uint8_t value) override;
  void SetInputValue(uint8_t port, uint8_t value) override {
    if (port < kPorts) m_port[port] = value;
  }
  uint8_t ReadMemory(uint16_t address) override;
  void WriteMemory(uint16_t address, uint8_t value) override;
  void Reset() override;
  int32_t IsInterruptPending() override {
    return m_nIntStatus.load(std::memory_order_relaxed) & m_port[3];
  }
  void AddTStates(int32_t tstates) override;
  int32_t GetMapMode() override { return m_latch[4] & 1; }
  int32_t IsBankARam() override { return (m_port[6] >> 6) & 1; }
  int32_t IsBankBRam() override { return (m_port[7] >> 6) & 1; }
  uint8_t GetBankAPage() override { return static_cast<uint8_t>((m_port[6] & 0x3F) >> GetMapMode()); }
  uint8_t GetBankBPage() override { return m_port[7] & 0x3F; }
  void GetAddrInfo(uint16_t address, CAddrInfo& info) override;
  void ReleaseLinkLine0() override { m_nLine0Level.store(1, std::memory_order_relaxed); }
  void ReleaseLinkLine1() override { m_nLine1Level.store(1, std::memory_order_relaxed); }
  void PullLinkLine0() override;
  void PullLinkLine1() override;
  uint8_t GetLinkLine0() override { return m_nLine0Level.load(std::memory_order_relaxed); }
  uint8_t GetLinkLine1() override { return m_nLine1Level.load(std::memory_order_relaxed); }
  int32_t IsLinkLine0Low() override { return GetLinkLine0() == 0; }
  int32_t IsLinkLine1Low() override { return GetLinkLine1() == 0; }
  int32_t GetCpuSpeed() override { return m_nCpuSpeed; }
  void HaltTimer() override;
  uint8_t FetchOpcode(uint16_t address) override { return ReadMemory(address); }
  void SetPortValue(int32_t port, uint8_t value) override;

  static const KeyPressCounts kKeyPressCounts;

  int32_t m_nStateFlag = 1;
  std::atomic<uint8_t> m_nLine0Level{1};  // 1 = released (high)
  std::atomic<uint8_t> m_nLine0Drive{0};  // 1 = the calculator pulls it low
  std::atomic<uint8_t> m_nLine1Level{1};
  std::atomic<uint8_t> m_nLine1Drive{0};
  uint8_t m_port[kPorts] = {};   // what IN returns for plain ports
  uint8_t m_latch[kPorts] = {};  // the last byte written to each port
  std::atomic<uint8_t> m_nIntStatus{0};
  int32_t m_nTimerPeriod = 11760;
  int32_t m_bBootPage = 1;  // 0: 0x0000-0x3FFF shows the last flash page
  std::atomic<uint8_t> m_nOnReleased{8};
  std::atomic<uint16_t> m_nKeyCode{0};
  int32_t m_nCpuSpeed = 0;

 private:
  // Where an address lands; marks the boot page seen for bank A accesses.
  void Map(uint16_t address, MemStore*& store, uint32_t& offset);
  void Acknowledge(uint8_t value);
  uint32_t LastFlashPage() const;

  uint8_t m_nAppPageLow;
  uint8_t m_nAppPageHigh;
};
