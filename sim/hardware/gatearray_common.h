#pragma once
// What the two gate arrays have in common: the periodic interrupt, interrupt
// status and acknowledge, the keypad and ON key, the two link lines, the LCD
// ports (16-19 on both chips), the port values and output latches, and the
// state-file fields both write. Each chip adds its own port table, bank map
// and reset values.
//
// Threads: the CPU calls in on the stepping thread; the UI thread presses and
// releases keys, slows the timer and moves the link lines at any time. The
// fields both sides write (interrupt status, key code, ON state, link lines,
// timer factor) are atomics; everything else belongs to the stepping thread,
// or is touched by the UI only while the machine is stopped.
#include <atomic>
#include <cstdint>

#include "sim/hardware/gatearray_base.h"
#include "sim/hardware/key_press.h"

namespace sim {

class GatearrayCommon : public GatearrayBase {
 public:
  static constexpr int kMaxPorts = 56;
  // Interrupt status bits both chips use.
  static constexpr uint8_t kOnKeyBit = 0x01;
  static constexpr uint8_t kTimerBit = 0x02;
  static constexpr uint8_t kLinkBit = 0x10;

  void SetKey(uint16_t code) override { m_nKeyCode.store(code, std::memory_order_relaxed); }
  uint16_t GetKey() override { return m_nKeyCode.load(std::memory_order_relaxed); }
  void TimerExpired() override;
  void PressKey(int32_t code) override { RunKeyPress(*this, code, m_keyCounts); }
  int32_t GetStateFlag() override { return m_nStateFlag; }
  void SetStateFlag(int32_t value) override { m_nStateFlag = value; }
  void PressOnKey() override;
  void ReleaseKeys() override;
  uint8_t GetInterruptStatus() override { return m_nIntStatus.load(std::memory_order_relaxed); }
  void SetInterruptStatus(uint8_t value) override { m_nIntStatus.store(value, std::memory_order_relaxed); }
  uint8_t GetOutputLatch(uint8_t port) override { return port < m_nPorts ? m_latch[port] : 0; }
  void SetInputValue(uint8_t port, uint8_t value) override {
    if (port >= m_nPorts) return;
    m_port[port] = value;
    RemapBanks();
  }
  int32_t GetMapMode() override { return m_latch[4] & 1; }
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
  void SetPortValue(int32_t port, uint8_t value) override;
  uint8_t PeekPort(uint8_t port) override;

  int32_t m_nStateFlag = 1;
  std::atomic<uint8_t> m_nLine0Level{1};  // 1 = released (high)
  std::atomic<uint8_t> m_nLine0Drive{0};  // 1 = the calculator pulls it low
  std::atomic<uint8_t> m_nLine1Level{1};
  std::atomic<uint8_t> m_nLine1Drive{0};
  uint8_t m_port[kMaxPorts] = {};   // what IN returns for plain ports (first m_nPorts used)
  uint8_t m_latch[kMaxPorts] = {};  // the last byte written to each port
  int32_t m_nTimerPeriod = 11760;
  int32_t m_bBootPage = 1;  // 0: 0x0000-0x3FFF shows the last flash page
  std::atomic<uint8_t> m_nOnReleased{8};
  std::atomic<uint16_t> m_nKeyCode{0};
  int32_t m_nCpuSpeed = 0;

 protected:
  GatearrayCommon(int ports, const KeyPressCounts& keyCounts);

  // IN for the ports both chips answer alike (1-4 and the LCD at 16-19).
  // False for any other port.
  bool InShared(uint8_t port, uint8_t& value);
  // OUT for the ports both chips handle alike (0, 2, 3, 4, 6, 7, 16-19).
  bool OutShared(uint8_t port, uint8_t value);
  void Acknowledge(uint8_t value);
  // The periodic interrupt's share of AddTStates and TStatesToNextEvent.
  void CountPeriodic(int32_t tstates) {
    if (!m_bTimerRunning) return;
    m_nIntCountdown -= tstates;
    if (m_nIntCountdown <= 0) TimerExpired();
  }
  int32_t PeriodicDistance() const {
    if (!m_bTimerRunning) return kNoEvent;
    return m_nIntCountdown > 1 ? m_nIntCountdown : 1;
  }
  static constexpr int32_t kNoEvent = 1 << 30;
  // Opens bank `bank`'s windows onto `store` at `offset` as far as the direct
  // path may use them: reads unless a flash command is under way, writes to
  // RAM pages with a written flag, fetches (as reads) when `fetch`.
  void OpenBank(int bank, MemStore* store, uint32_t offset, bool fetch);
  // After a slow access to `store`: a flash command that began or ended, or a
  // boot page that became seen, changes what the windows may show.
  void AfterSlowAccess(const MemStore* store, bool commandWasOpen, int32_t bootPageBefore);
  // A byte through the store's own read or write (watch prompts, monitor
  // marks, flash commands) once the chip has mapped the address, then the
  // window update that access may call for.
  uint8_t SlowRead(MemStore* store, uint32_t offset, int32_t bootPageBefore);
  void SlowWrite(MemStore* store, uint32_t offset, uint8_t value, int32_t bootPageBefore);
  // The reset steps both chips share after setting their own port values:
  // request, timer, speed, key, period, status, RAM erase, monitor marks.
  void ResetShared();
  // The state-file fields in both chips' order; the Gilt Edition's section
  // carries the CPU speed behind the port values.
  void SerializeShared(platform::Archive& ar, bool withCpuSpeed);
  // The common half of GetAddrInfo and PeekAddrInfo once an address is mapped.
  void FillAddrInfo(MemStore* store, uint32_t offset, int32_t page, bool bytePointer, CAddrInfo& info);

  const int m_nPorts;

 private:
  const KeyPressCounts& m_keyCounts;
};

}  // namespace sim
