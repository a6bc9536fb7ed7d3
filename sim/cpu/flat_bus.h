#pragma once
// A flat 64 KB memory and 256 ports behind GatearrayBase, for running the CPU
// without a calculator: tests, the reference-vector runner and the benchmark.
// It counts the calls the CPU makes so tests can check the CPU's side of the
// bus protocol; port traffic is logged only when asked for. By default every
// access is a call; UseDirectPath() opens the direct windows over the same
// 64 KB, so reads, writes and fetches no longer call (nor count, nor log).
#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdint>
#include <vector>

#include "sim/hardware/gatearray_base.h"

namespace sim {

class FlatBus : public GatearrayBase {
 public:
  struct PortAccess {
    uint8_t port;
    uint8_t value;
    bool write;
  };

  // In a flagged block (see DirectBank), so that the direct windows can
  // reach the flags; starts zeroed.
  FlaggedBlock::Ptr m_block = FlaggedBlock::Allocate(0x10000);
  std::array<uint8_t, 0x10000>& m_mem = *reinterpret_cast<std::array<uint8_t, 0x10000>*>(m_block.get());
  std::array<uint8_t, 256> m_portIn{};   // what IN reads, per port
  std::array<uint8_t, 256> m_portOut{};  // the last value OUT wrote, per port
  bool m_bLogPorts = false;
  std::vector<PortAccess> m_portLog;
  // Memory writes, logged only when asked for (the vector runner checks that
  // nothing outside the expected addresses was written).
  bool m_bLogWrites = false;
  std::vector<uint16_t> m_writeLog;

  uint8_t m_nPending = 0;  // the interrupt line (every status bit stays raised)
  int64_t m_nTStates = 0;  // sum of AddTStates
  int32_t m_nResets = 0;
  int32_t m_nWakeUps = 0;
  int32_t m_nFetches = 0;

  FlatBus() {
    m_nIntStatus.store(0xFF, std::memory_order_relaxed);
    m_pIntEnable = &m_nPending;
  }
  FlatBus(const FlatBus&) = delete;
  FlatBus& operator=(const FlatBus&) = delete;

  void UseDirectPath(bool on = true) {
    m_bDirect = on;
    RemapBanks();
  }
  void RemapBanks() override {
    CloseBanks();
    if (!m_bDirect) return;
    // The flags stay zero: every byte marked and unwatched.
    for (int bank = 0; bank < kBanks; ++bank) {
      m_readBank[bank] = m_writeBank[bank] = m_fetchBank[bank] = DirectBank::Open(bank, &m_mem[bank * 0x4000]);
      m_pWritten[bank] = &m_nWritten;
    }
  }
  // What TStatesToNextEvent answers: a bus without timers has no events.
  int32_t m_nToEvent = 1 << 30;
  int32_t TStatesToNextEvent() override { return m_nToEvent; }

  void Load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) m_mem[at++] = b;
  }

  uint8_t ReadMemory(uint16_t address) override { return m_mem[address]; }
  void WriteMemory(uint16_t address, uint8_t value) override {
    m_mem[address] = value;
    if (m_bLogWrites) m_writeLog.push_back(address);
  }
  uint8_t FetchOpcode(uint16_t address) override {
    ++m_nFetches;
    return m_mem[address];
  }
  uint8_t InPort(uint8_t port) override {
    if (m_bLogPorts) m_portLog.push_back({port, m_portIn[port], false});
    return m_portIn[port];
  }
  void OutPort(uint8_t port, uint8_t value) override {
    m_portOut[port] = value;
    if (m_bLogPorts) m_portLog.push_back({port, value, true});
  }
  void AddTStates(int32_t t) override { m_nTStates += t; }
  void Reset() override { ++m_nResets; m_bResetRequest = 0; }
  void WakeUp() override {
    ++m_nWakeUps;
    GatearrayBase::WakeUp();
  }

  // The rest of the interface has no meaning on a flat bus.
  void Serialize(platform::Archive&) override {}
  void SetKey(uint16_t) override {}
  uint16_t GetKey() override { return 0; }
  void TimerExpired() override {}
  void SetSlowTimer() override {}
  bool IsAppPage(uint16_t) override { return false; }
  void PressKey(int32_t) override {}
  int32_t GetStateFlag() override { return 0; }
  void SetStateFlag(int32_t) override {}
  void PressOnKey() override {}
  void ReleaseKeys() override {}
  uint8_t GetInterruptStatus() override { return 0; }
  void SetInterruptStatus(uint8_t) override {}
  uint8_t GetOutputLatch(uint8_t port) override { return m_portOut[port]; }
  void SetInputValue(uint8_t port, uint8_t value) override { m_portIn[port] = value; }
  int32_t GetMapMode() override { return 0; }
  int32_t IsBankARam() override { return 0; }
  int32_t IsBankBRam() override { return 0; }
  uint8_t GetBankAPage() override { return 0; }
  uint8_t GetBankBPage() override { return 0; }
  void GetAddrInfo(uint16_t address, CAddrInfo& info) override {
    info.m_pByte = &m_mem[address];
    info.m_bRam = 1;
    info.m_nPage = 0;
    info.m_bPageWritten = 0;
    info.m_pStore = nullptr;
  }
  void ReleaseLinkLine0() override {}
  void ReleaseLinkLine1() override {}
  void PullLinkLine0() override {}
  void PullLinkLine1() override {}
  uint8_t GetLinkLine0() override { return 1; }
  uint8_t GetLinkLine1() override { return 1; }
  int32_t IsLinkLine0Low() override { return 0; }
  int32_t IsLinkLine1Low() override { return 0; }
  bool PumpMessage() override { return false; }
  void PumpMessages() override {}
  void Delay(uint16_t) override {}
  int32_t GetCpuSpeed() override { return 0; }
  void HaltTimer() override {}
  void SetPortValue(int32_t port, uint8_t value) override {
    m_portIn[port & 0xFF] = value;
    m_portOut[port & 0xFF] = value;
  }

 private:
  bool m_bDirect = false;
  int32_t m_nWritten = 1;
};

}  // namespace sim
