#pragma once
// The calculator's glue chip as the rest of the system sees it. The CPU, the
// Simulator, the link port, the key handling and the debugger's views reach
// memory, ports, keys, timers and link lines only through these operations.
#include <atomic>
#include <cstdint>

#include "platform/archive.h"
#include "platform/sync.h"
#include "sim/hardware/direct_bank.h"

namespace sim {

class MemStore;
class CLcdDriver;
class CCycleTimer;

// What a key press needs from the machine that owns the chip (the Simulator):
// stepping on the calling thread and the key playback state.
class IKeyPressMachine {
 public:
  virtual ~IKeyPressMachine() = default;
  virtual int32_t Step() = 0;         // one machine step; 0 on an invalid instruction
  virtual bool IsPlaying() = 0;       // key playback is running
  // This thread may step the machine. A press that began off the stepping
  // thread while playback was off stays a plain press when playback starts
  // under it, instead of stepping beside the running machine.
  virtual bool MayStepHere() { return true; }
  virtual bool IsAutoPlay() = 0;      // playback is driven by its timer (play mode 0)
  virtual CCycleTimer* PlayTimer() = 0;
};

// Where one 16-bit address lands.
class CAddrInfo {
 public:
  virtual ~CAddrInfo() = default;
  uint8_t* m_pByte = nullptr;    // the byte in its store
  uint32_t m_nOffset = 0;        // its offset in that store
  uint8_t m_bRam = 0;            // 1 = RAM store, 0 = flash store
  int32_t m_nPage = 0;           // page number (see GetAddrInfo)
  int32_t m_bPageWritten = 0;    // the store's written flag of that page number
  MemStore* m_pStore = nullptr;
};

// A countdown in T-states: screen refresh, key playback, crystal timers.
class CCycleTimer {
 public:
  virtual ~CCycleTimer() = default;
  void CountDown(int32_t n) {
    if (!m_bEnabled) return;
    m_nCounter -= n;
    if (m_nCounter <= 0) {
      m_bFired = 1;
      m_nCounter = static_cast<int32_t>(m_nReload);
    }
  }
  void Disable() { m_bEnabled = 0; }
  void Enable() {
    m_bEnabled = 1;
    m_nCounter = static_cast<int32_t>(m_nReload);
  }
  void SetReload(uint32_t v) { m_nReload = v; }
  void SetDivisor(uint32_t v) { m_nDivisor = v; }
  uint32_t GetDivisor() const { return m_nDivisor; }
  int32_t GetCounter() const { return m_nCounter; }

  int32_t m_bFired = 0;  // cleared by whoever consumes it
  int32_t m_bEnabled = 0;
  uint32_t m_nDivisor = 1;
  uint32_t m_nReload = 0;
  int32_t m_nCounter = 0;
};

class GatearrayBase {
 public:
  static constexpr int kBanks = 4;

  virtual ~GatearrayBase() = default;
  virtual void Serialize(platform::Archive& ar) = 0;

  virtual void SetKey(uint16_t code) = 0;
  virtual uint16_t GetKey() = 0;
  virtual void TimerExpired() = 0;
  virtual void SetSlowTimer() = 0;
  virtual void SetNormalTimer() { m_nTimerFactor = 1; }
  virtual bool IsAppPage(uint16_t address) = 0;
  virtual void PressKey(int32_t code) = 0;
  virtual int32_t GetStateFlag() = 0;
  virtual void SetStateFlag(int32_t value) = 0;
  virtual void PressOnKey() = 0;
  virtual void ReleaseKeys() = 0;
  virtual uint8_t GetInterruptStatus() = 0;
  virtual void SetInterruptStatus(uint8_t value) = 0;
  virtual uint8_t InPort(uint8_t port) = 0;
  virtual uint8_t GetOutputLatch(uint8_t port) = 0;
  virtual void OutPort(uint8_t port, uint8_t value) = 0;
  virtual void SetInputValue(uint8_t port, uint8_t value) = 0;
  virtual uint8_t ReadMemory(uint16_t address) = 0;
  virtual void WriteMemory(uint16_t address, uint8_t value) = 0;
  virtual void Reset() = 0;
  // The interrupt line: a status bit raised and enabled. A plain read, so the
  // CPU samples it after every instruction for the price of two loads.
  int32_t IsInterruptPending() const {
    return m_nIntStatus.load(std::memory_order_relaxed) & *m_pIntEnable;
  }
  // Counts the timers down. A sum smaller than TStatesToNextEvent() may come
  // in one call instead of instruction by instruction with the same effect;
  // so may the sum that reaches it, as long as the instruction reaching it is
  // the last one in that sum.
  virtual void AddTStates(int32_t tstates) = 0;
  // T-states until a timer runs out (at least 1; a large number when no timer
  // counts). Valid until the next AddTStates, port access, WakeUp or Reset.
  virtual int32_t TStatesToNextEvent() { return 1; }
  virtual int32_t GetMapMode() = 0;
  virtual int32_t IsBankARam() = 0;
  virtual int32_t IsBankBRam() = 0;
  virtual uint8_t GetBankAPage() = 0;
  virtual uint8_t GetBankBPage() = 0;
  virtual void GetAddrInfo(uint16_t address, CAddrInfo& info) = 0;
  // ---- looking without touching (the debugger's views) ----
  // Where an address lands, like GetAddrInfo, but with no side effect at all
  // (no boot-page mark) and no byte pointer (m_pByte stays null: read the
  // byte with m_pStore->Peek(m_nOffset)). A chip without a map leaves
  // m_pStore null.
  virtual void PeekAddrInfo(uint16_t /*address*/, CAddrInfo& info) { info = CAddrInfo(); }
  // What IN would return from `port`, without any of its side effects (see
  // PortPeekRule in port_peek.h for the ports that have some). Call it where
  // InPort may be called: on the stepping thread or with the machine stopped.
  virtual uint8_t PeekPort(uint8_t /*port*/) { return 0; }
  virtual void ReleaseLinkLine0() = 0;
  virtual void ReleaseLinkLine1() = 0;
  virtual void PullLinkLine0() = 0;
  virtual void PullLinkLine1() = 0;
  virtual uint8_t GetLinkLine0() = 0;
  virtual uint8_t GetLinkLine1() = 0;
  virtual int32_t IsLinkLine0Low() = 0;
  virtual int32_t IsLinkLine1Low() = 0;
  // Shared by both chips: they pump the calling thread's UI messages through
  // the installed host (sim/sim_host.h) and time through the platform clock.
  virtual bool PumpMessage();
  virtual void PumpMessages();
  virtual void Delay(uint16_t ms);
  virtual int32_t GetCpuSpeed() = 0;
  virtual void WakeUp() { m_bTimerRunning = 1; }
  virtual void HaltTimer() = 0;
  uint8_t IsResetRequested() const { return m_bResetRequest; }
  virtual uint8_t FetchOpcode(uint16_t address) = 0;
  // Rebuilds the direct-path windows from the bank map. The chip calls it
  // itself whenever the map changes through its own operations; whoever
  // writes the port values, latches, boot-page flag or store pointers
  // directly calls it afterwards (until then the old windows stay).
  virtual void RemapBanks() {}
  virtual void SetPortValue(int32_t port, uint8_t value) = 0;

  platform::AutoResetEvent m_keyEvent;  // set when the OS polls the keypad
  // 1 normally; larger while slowed. Key playback changes it from the UI
  // thread while the machine runs, hence atomic.
  std::atomic<int32_t> m_nTimerFactor{1};
  int32_t m_nIntCountdown = 0;          // T-states left to the periodic interrupt
  MemStore* m_pStore[2] = {nullptr, nullptr};  // [0] flash, [1] RAM
  CLcdDriver* m_pLcd = nullptr;
  uint8_t m_bTimerRunning = 1;
  // Set by the chip on the stepping thread (an execution limit broken during
  // an opcode fetch); the CPU resets after that instruction.
  uint8_t m_bResetRequest = 0;

  // Interrupt status bits: raised by timers on the stepping thread and by key
  // and link-line changes on any thread, hence atomic. m_pIntEnable points at
  // the chip's enable mask (the port 3 value), which only the stepping thread
  // writes.
  std::atomic<uint8_t> m_nIntStatus{0};
  const uint8_t* m_pIntEnable = &kNoInterrupts;

  // The direct path (see DirectBank). Fetch windows equal the read windows
  // unless execution limits make every fetch go through FetchOpcode.
  DirectBank m_readBank[kBanks] = {DirectBank::Closed(0), DirectBank::Closed(1), DirectBank::Closed(2),
                                   DirectBank::Closed(3)};
  DirectBank m_writeBank[kBanks] = {DirectBank::Closed(0), DirectBank::Closed(1), DirectBank::Closed(2),
                                    DirectBank::Closed(3)};
  DirectBank m_fetchBank[kBanks] = {DirectBank::Closed(0), DirectBank::Closed(1), DirectBank::Closed(2),
                                    DirectBank::Closed(3)};
  int32_t* m_pWritten[kBanks] = {};  // per open write window: its page's written flag
  // Moves whenever the windows are rebuilt (RemapBanks), that is whenever
  // the bank map may have changed: what a cache of the map compares.
  uint32_t m_nMapGeneration = 0;

  // Wiring for key presses, set by the owner (all may stay null): the CPU's
  // key-polled and display-off flags, and the machine that steps.
  std::atomic<uint8_t>* m_pKeyPolled = nullptr;
  std::atomic<uint8_t>* m_pDisplayOffSeen = nullptr;
  IKeyPressMachine* m_pMachine = nullptr;

 protected:
  GatearrayBase() = default;
  // Every window closed: all accesses take the slow path.
  void CloseBanks() {
    ++m_nMapGeneration;
    for (int i = 0; i < kBanks; ++i) {
      m_readBank[i] = m_writeBank[i] = m_fetchBank[i] = DirectBank::Closed(i);
      m_pWritten[i] = nullptr;
    }
  }

 private:
  static constexpr uint8_t kNoInterrupts = 0;
};

}  // namespace sim
