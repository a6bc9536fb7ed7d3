#include "sim/hardware/gatearray1.h"

#include "sim/hardware/mem_store.h"

namespace sim {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kPage = 0x4000;
constexpr uint8_t kUnlockLatch = 0x14;
constexpr uint8_t kSpeedPort = 0x20;
constexpr uint8_t kFactorPort = 0x2F;
constexpr uint8_t kHaltCountPort = 0x2D;
// Flash limits never cover page 0 nor the top four pages.
constexpr uint32_t kFirstUnlimitedTopPage = 0x7C;

// Control port of crystal timer i; its count port lies two above it.
constexpr uint8_t ControlPort(int i) { return static_cast<uint8_t>(0x30 + 3 * i); }
}  // namespace

const KeyPressCounts Gatearray1::kKeyPressCounts{
    .onKeyStepsWhilePlaying = false,
    .keyLeadSteps = 1000,
    .keyPollSteps = 60000,
    .keyTailSteps = 10000,
};

Gatearray1::Gatearray1() : GatearrayCommon(kPorts, kKeyPressCounts) { SetInitialPorts(); }

void Gatearray1::SetInitialPorts() {
  for (int i = 0; i < kPorts; ++i) m_port[i] = m_latch[i] = 0;
  m_port[0x02] = 0xC3;
  m_port[0x09] = 0x20;
  m_port[0x15] = 0x33;
  m_port[0x21] = 0x33;
  for (int p = 0x09; p <= 0x0C; ++p) m_latch[p] = 0x16;
  UpdateLimits();
}

// Inlined: it runs for every memory access the CPU makes.
template <bool kTouch>
[[gnu::always_inline]] inline void Gatearray1::Map(uint16_t a, MemStore*& store, uint32_t& offset) {
  const uint32_t inBank = a & 0x3FFF;
  const int mapMode = m_latch[4] & 1;
  switch (a >> 14) {
    case 0:
      store = m_pStore[0];
      offset = (m_bBootPage ? 0 : kLastFlashPage) * kPage + inBank;
      return;
    case 1: {
      if (kTouch && !m_bBootPage) m_bBootPage = 1;
      const uint8_t p6 = m_port[6];
      store = m_pStore[p6 >> 7];
      offset = (p6 & (mapMode ? 0x7E : 0x7F)) * kPage + inBank;
      return;
    }
    case 2: {
      if (mapMode) {
        // Second half of the 32 KB window that bank A opens.
        if (kTouch && !m_bBootPage) m_bBootPage = 1;
        const uint8_t p6 = m_port[6];
        store = m_pStore[p6 >> 7];
        offset = (p6 & 0x7E) * kPage + kPage + inBank;
        return;
      }
      // The window at the bottom of bank B shows RAM page 1.
      const uint32_t window = m_port[0x28];
      if (window && a <= 0x8000 + window * 64) {
        store = m_pStore[1];
        offset = kPage + inBank;
        return;
      }
      const uint8_t p7 = m_port[7];
      store = m_pStore[p7 >> 7];
      offset = (p7 & 0x7F) * kPage + inBank;
      return;
    }
    default: {
      if (mapMode) {
        const uint8_t p7 = m_port[7];
        store = m_pStore[p7 >> 7];
        offset = (p7 & 0x7F) * kPage + inBank;
        return;
      }
      // The window at the top of bank C shows RAM page 0.
      const uint32_t window = m_port[0x27];
      store = m_pStore[1];
      if (window && a >= 0xFFFF - window * 64)
        offset = inBank;
      else
        offset = (m_port[5] & 0x0F) * kPage + inBank;
      return;
    }
  }
}

uint8_t Gatearray1::ReadMemory(uint16_t address) {
  MemStore* store;
  uint32_t offset;
  const int32_t boot = m_bBootPage;
  Map<true>(address, store, offset);
  return SlowRead(store, offset, boot);
}

void Gatearray1::WriteMemory(uint16_t address, uint8_t value) {
  MemStore* store;
  uint32_t offset;
  const int32_t boot = m_bBootPage;
  Map<true>(address, store, offset);
  SlowWrite(store, offset, value, boot);
}

// Slow path only: a bank whose next access would mark the boot page seen, a
// bank that a RAM window splits, and every fetch while execution limits are
// set (they are checked per fetch).
void Gatearray1::RemapBanks() {
  CloseBanks();
  if (!m_pStore[0] || !m_pStore[1]) return;
  const bool mapMode = m_latch[4] & 1;
  const bool fetch = m_nLimitMode == kNoLimits;
  for (int bank = 0; bank < kBanks; ++bank) {
    if (!m_bBootPage && (bank == 1 || (bank == 2 && mapMode))) continue;
    if (!mapMode && ((bank == 2 && m_port[0x28]) || (bank == 3 && m_port[0x27]))) continue;
    MemStore* store;
    uint32_t offset;
    Map<false>(static_cast<uint16_t>(bank << 14), store, offset);
    OpenBank(bank, store, offset, fetch);
  }
}

void Gatearray1::GetAddrInfo(uint16_t address, CAddrInfo& info) { AddrInfo(address, true, info); }

void Gatearray1::PeekAddrInfo(uint16_t address, CAddrInfo& info) { AddrInfo(address, false, info); }

void Gatearray1::AddrInfo(uint16_t address, bool bytePointer, CAddrInfo& info) {
  MemStore* store;
  uint32_t offset;
  Map<false>(address, store, offset);
  const int bank = address >> 14;
  int32_t page;
  if (GetMapMode() && (bank == 1 || bank == 2))
    page = (m_port[6] >> 1) & 0x3F;  // the 32 KB window number
  else
    page = static_cast<int32_t>(offset / kPage);
  FillAddrInfo(store, offset, page, bytePointer, info);
}

// Limits compare the 16 KB page the fetch really reaches (also inside the
// 32 KB window of map mode 1, and after a page register wraps the store).
uint8_t Gatearray1::FetchLimited(uint16_t address) {
  MemStore* store;
  uint32_t offset;
  Map<false>(address, store, offset);
  const bool ram = store == m_pStore[1];
  const uint32_t page = (offset & (store->GetSize() - 1)) / kPage;
  bool violation;
  if (m_nLimitMode == kFlashLimits)
    violation = !ram && page >= m_nLimitLow && page <= m_nLimitHigh && page != 0 && page < kFirstUnlimitedTopPage;
  else
    violation = ram && (page < m_nLimitLow || page > m_nLimitHigh);
  if (violation) {
    // The CPU runs the 0 as a NOP and then resets the machine.
    m_bResetRequest = 1;
    return 0;
  }
  return ReadMemory(address);
}

void Gatearray1::UpdateLimits() {
  const uint32_t flashLow = (m_latch[0x24] & 1) * 256u + m_latch[0x22];
  const uint32_t flashHigh = ((m_latch[0x24] >> 1) & 1) * 256u + m_latch[0x23];
  if (flashLow || flashHigh) {
    m_nLimitMode = kFlashLimits;
    m_nLimitLow = flashLow;
    m_nLimitHigh = flashHigh;
  } else if (m_latch[0x25] || m_latch[0x26]) {
    m_nLimitMode = kRamLimits;
    m_nLimitLow = m_latch[0x25];
    m_nLimitHigh = m_latch[0x26];
  } else {
    m_nLimitMode = kNoLimits;
  }
  RemapBanks();
}

void Gatearray1::AddTStates(int32_t tstates) {
  CountPeriodic(tstates);
  if (!m_timers.AnyRunning()) return;
  // A halted periodic timer stops the crystal timers too, unless port 0x2D
  // keeps them counting.
  if (!m_bTimerRunning && !(m_latch[kHaltCountPort] & 3)) return;
  if (const uint8_t fired = m_timers.CountDown(tstates)) m_nIntStatus.fetch_or(fired, kRelaxed);
}

int32_t Gatearray1::TStatesToNextEvent() {
  const int32_t periodic = PeriodicDistance();
  if (!m_timers.AnyRunning() || (!m_bTimerRunning && !(m_latch[kHaltCountPort] & 3))) return periodic;
  const int32_t crystal = m_timers.Distance();
  return crystal < periodic ? crystal : periodic;
}

bool Gatearray1::IsAppPage(uint16_t address) {
  if (address < 0x4000 || address > 0x7FFF) return false;
  const uint8_t page = GetBankAPage();
  return page >= 12 && page <= 21;
}

void Gatearray1::SetPortValue(int32_t port, uint8_t value) {
  GatearrayCommon::SetPortValue(port, value);
  UpdateLimits();
}

void Gatearray1::HashStep() {
  const uint32_t r = m_md5.Step(m_latch[0x1E], m_latch[0x1F]);
  for (int i = 0; i < 4; ++i) m_port[0x1C + i] = static_cast<uint8_t>(r >> (8 * i));
}

// Timer 2's count port would be 0x38, past the ports the chip keeps; it reads
// as the 0 that every port beyond them reads, so timer 2's reload is 0 and the
// timer stays idle.
void Gatearray1::ProgramTimer(int i) {
  const uint8_t countPort = static_cast<uint8_t>(ControlPort(i) + 2);
  m_timers.Program(i, m_latch[ControlPort(i)], GetOutputLatch(countPort), m_latch[kSpeedPort],
                   m_latch[kFactorPort]);
}

void Gatearray1::RebuildTimers() {
  m_timers.Reset();
  for (int i = 0; i < CrystalTimers::kTimers; ++i) ProgramTimer(i);
}

uint8_t Gatearray1::InPort(uint8_t port) {
  if (port >= kPorts) return 0;
  switch (port) {
    case 0x00:
      return static_cast<uint8_t>(GetLinkLine0() | (GetLinkLine1() << 1));
    case 0x0A:
      // The calculator takes the byte the computer sent.
      ReleaseLinkLine0();
      m_port[0x09] &= 0xE7;
      return m_port[0x0A];
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x14:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
      return port;
    case 0x32:
      return m_timers.ReadCounter(0);
    case 0x35:
      return m_timers.ReadCounter(1);
    default: {
      uint8_t value;
      if (InShared(port, value)) return value;
      return m_port[port];
    }
  }
}

void Gatearray1::OutPort(uint8_t port, uint8_t v) {
  if (port >= kPorts) return;
  switch (port) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
      m_latch[port] = v;
      return;
    case 0x0D:
      // A byte for the computer waits in the latch.
      m_latch[port] = v;
      m_port[0x09] = static_cast<uint8_t>((m_port[0x09] & 0xDF) | 0x80);
      return;
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
      m_md5.ShiftIn(port - 0x18, v);
      HashStep();
      return;
    case 0x1E:  // rotate count
    case 0x1F:  // function select
      m_latch[port] = v;
      HashStep();
      return;
    case kSpeedPort: {
      static constexpr int32_t kSpeeds[4] = {4, 2, 1, 0};
      m_latch[port] = m_port[port] = v;
      m_nCpuSpeed = kSpeeds[v & 3];
      return;
    }
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
      if (!(m_latch[kUnlockLatch] & 1)) return;
      m_latch[port] = m_port[port] = v;
      UpdateLimits();
      return;
    case 0x30:
    case 0x33:
    case 0x36:
      m_latch[port] = m_port[port] = v;
      m_timers.Control((port - 0x30) / 3, v);
      return;
    case 0x31:
    case 0x32:
    case 0x34:
    case 0x35:
    case 0x37:
      m_latch[port] = m_port[port] = v;
      ProgramTimer((port - 0x30) / 3);
      return;
    default:
      // 1, 5-8, 0x0E, 0x0F, 0x14-0x17, 0x27-0x2F keep the byte as latch and
      // value; the rest are shared with the standard chip.
      if (!OutShared(port, v)) m_latch[port] = m_port[port] = v;
      if (port == 4 || port == 5 || port == 6 || port == 7 || port == 0x27 || port == 0x28) RemapBanks();
      return;
  }
}

// The crystal timers stop too: their control latches read 0 after a reset,
// and a timer left running would raise status bits that nothing programmed.
void Gatearray1::Reset() {
  m_md5.Reset();
  SetInitialPorts();
  ResetShared();
  m_timers.Reset();
  RemapBanks();
}

// After a load the crystal timers are rebuilt from the loaded latches (the
// file does not hold them), so a machine that used them resumes with them.
void Gatearray1::Serialize(platform::Archive& ar) {
  SerializeShared(ar, true);
  if (ar.IsStoring()) return;
  m_port[0x09] = 0x20;
  m_port[0x02] = 0xC3;
  UpdateLimits();
  RebuildTimers();
}

}  // namespace sim
