/*
 * Translates the CPU's 16-bit addresses into a store and offset, and handles port reads and
 * writes, interrupts, keys and link lines. ReadMemory, WriteMemory and GetAddrInfo all go through
 * Map, which works from ports 6 and 7 and bit 0 of the port 4 latch. Timer, ON key and link events
 * set bits in m_nIntStatus; port 4 reads them through the port 3 mask, and writes to ports 2 and 3
 * acknowledge them. m_port and m_latch are separate because a port may read differently from what
 * was last written.
 */
#include "sim/gatearray.h"

#include <algorithm>

#include "sim/lcd_driver.h"
#include "sim/mem_store.h"

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kPage = 0x4000;
constexpr uint8_t kOnKeyBit = 0x01;
constexpr uint8_t kTimerBit = 0x02;
constexpr uint8_t kLinkBit = 0x10;
}  // namespace

const KeyPressCounts Gatearray::kKeyPressCounts{};

Gatearray::Gatearray(std::string_view modelKey) {
  // OutPort stores a port 2 write in the latch alone, so this value survives program writes; Reset
  // and loading put it back.
  m_port[2] = 0x3F;
  // The first interrupt comes after the construction period itself; later
  // ones are re-armed from the period code.
  m_nIntCountdown = m_nTimerPeriod;
  if (modelKey == "QWK3") {
    m_nAppPageLow = 8;
    m_nAppPageHigh = 15;
  } else {
    m_nAppPageLow = 12;
    m_nAppPageHigh = 21;
  }
}

uint32_t Gatearray::LastFlashPage() const {
  // A 512 KB store gives 0x80000 / 0x4000 - 1 = page 31.
  return m_pStore[0] ? m_pStore[0]->GetSize() / kPage - 1 : 0;
}

// Inlined: it runs for every memory access the CPU makes.
[[gnu::always_inline]] inline void Gatearray::Map(uint16_t a, MemStore*& store, uint32_t& offset) {
  const uint32_t inBank = a & 0x3FFF;
  const int mapMode = m_latch[4] & 1;
  switch (a >> 14) {
    case 0:
      store = m_pStore[0];
      // Bank 0 shows the last flash page until Map first serves bank 1, or bank 2 in map mode 1;
      // from then on it shows page 0.
      offset = (m_bBootPage ? 0 : LastFlashPage()) * kPage + inBank;
      return;
    case 1:
      if (!m_bBootPage) m_bBootPage = 1;
      store = m_pStore[(m_port[6] >> 6) & 1];
      // Map mode 1 drops the lowest page bit so that the window starts on an even page. With port
      // 6 = 0x45, bit 6 picks store 1, and address 0x4123 lands at 0x14123 (page 5) in mode 0 but
      // at 0x10123 (page 4) in mode 1.
      offset = mapMode ? (m_port[6] & 0x3E) * kPage + inBank : (m_port[6] & 0x3F) * kPage + inBank;
      return;
    case 2:
      if (mapMode) {
        // Second half of the 32 KB window that bank A opens.
        if (!m_bBootPage) m_bBootPage = 1;
        store = m_pStore[(m_port[6] >> 6) & 1];
        offset = (m_port[6] & 0x3E) * kPage + kPage + inBank;
      } else {
        store = m_pStore[(m_port[7] >> 6) & 1];
        offset = (m_port[7] & 0x3F) * kPage + inBank;
      }
      return;
    default:
      // In mode 1 bank A fills banks 1 and 2, so port 7's page moves up to bank 3. In mode 0 bank
      // 3 is fixed on the first page of store 1.
      if (mapMode) {
        store = m_pStore[(m_port[7] >> 6) & 1];
        offset = (m_port[7] & 0x3F) * kPage + inBank;
      } else {
        store = m_pStore[1];
        offset = inBank;
      }
      return;
  }
}

uint8_t Gatearray::ReadMemory(uint16_t address) {
  MemStore* store;
  uint32_t offset;
  Map(address, store, offset);
  return store->Read(offset);
}

void Gatearray::WriteMemory(uint16_t address, uint8_t value) {
  MemStore* store;
  uint32_t offset;
  Map(address, store, offset);
  store->Write(offset, value);
}

// Asking about an address goes through Map as well, so a query in bank 1 marks the boot page seen
// just as a read would.
void Gatearray::GetAddrInfo(uint16_t address, CAddrInfo& info) {
  MemStore* store;
  uint32_t offset;
  Map(address, store, offset);
  const int bank = address >> 14;
  int32_t page;
  if (GetMapMode() && (bank == 1 || bank == 2))
    page = (m_port[6] >> 1) & 0x1F;  // the 32 KB window number
  else if (bank == 3 && !GetMapMode())
    page = 0;
  else
    page = static_cast<int32_t>(offset / kPage);
  info.m_pStore = store;
  info.m_bRam = store == m_pStore[1] ? 1 : 0;
  info.m_nPage = page;
  info.m_pByte = store ? store->GetBytePointer(offset) : nullptr;
  info.m_bPageWritten = store ? store->IsPageWritten(page) : 0;
}

void Gatearray::TimerExpired() {
  m_nIntStatus.fetch_or(kTimerBit, kRelaxed);
  // 64-bit so that a period loaded from a damaged state file cannot overflow.
  const int64_t reload = int64_t{m_nTimerPeriod} * m_nTimerFactor.load(kRelaxed) * 60;
  // Period 196 with factor 1 gives 196 * 60 = 11760 T-states; the slow factor 9 gives 105840. The
  // lower bound of 1 keeps the countdown positive even for a zero or negative period.
  m_nIntCountdown = static_cast<int32_t>(std::clamp<int64_t>(reload, 1, INT32_MAX));
}

// One call raises at most one timer interrupt, however many T-states it brings. While the timer is
// stopped the countdown keeps its value.
void Gatearray::AddTStates(int32_t tstates) {
  if (!m_bTimerRunning) return;
  m_nIntCountdown -= tstates;
  if (m_nIntCountdown <= 0) TimerExpired();
}

bool Gatearray::IsAppPage(uint16_t address) {
  if (address < 0x4000 || address > 0x7FFF) return false;
  const uint8_t page = GetBankAPage();
  return page >= m_nAppPageLow && page <= m_nAppPageHigh;
}

void Gatearray::PressKey(int32_t code) { RunKeyPress(*this, code, kKeyPressCounts); }

// Zero in m_nOnReleased means the key is held. Acknowledge checks it and sets the status bit
// again, so acknowledging cannot end the ON interrupt before ReleaseKeys.
void Gatearray::PressOnKey() {
  m_nOnReleased.store(0, kRelaxed);
  m_nIntStatus.fetch_or(kOnKeyBit, kRelaxed);
}

void Gatearray::ReleaseKeys() {
  // The value 8 is bit 3, which InPort ORs straight into ports 3 and 4, so that bit reads 1 while
  // ON is up.
  m_nOnReleased.store(8, kRelaxed);
  m_nKeyCode.store(0, kRelaxed);
}

// Releasing the line later restores only the level; the status bit stays until it is acknowledged.
void Gatearray::PullLinkLine0() {
  m_nLine0Level.store(0, kRelaxed);
  m_nIntStatus.fetch_or(kLinkBit, kRelaxed);
}

void Gatearray::PullLinkLine1() {
  m_nLine1Level.store(0, kRelaxed);
  m_nIntStatus.fetch_or(kLinkBit, kRelaxed);
}

void Gatearray::HaltTimer() {
  if (!(m_latch[3] & 0x08)) m_bTimerRunning = 0;
}

// Stores the byte without OutPort's side effects: setting port 4 here changes the map mode but not
// the timer period, and port 3 acknowledges nothing.
void Gatearray::SetPortValue(int32_t port, uint8_t value) {
  if (port < 0 || port >= kPorts) return;
  m_port[port] = value;
  m_latch[port] = value;
}

uint8_t Gatearray::InPort(uint8_t port) {
  if (port >= kPorts) return 0;
  switch (port) {
    case 0:
      return static_cast<uint8_t>(GetLinkLine0() | (GetLinkLine1() << 1) |
                                  (m_nLine0Drive.load(kRelaxed) << 4) | (m_nLine1Drive.load(kRelaxed) << 5));
    case 1: {
      // A key reads as its bit cleared while its group is selected (a group
      // is selected by a clear bit in the port 1 latch).
      const uint16_t key = GetKey();
      // The key code holds the group in its high byte and the key's bit in its low byte. Code
      // 0x0208 with latch 0xFD selects group bit 0x02 and reads 0xF7; with latch 0xFF no group is
      // selected and the port reads 0xFF.
      if (((key >> 8) & ~m_latch[1]) & 0xFF) return static_cast<uint8_t>(0xFF - (key & 0xFF));
      return 0xFF;
    }
    case 2:
      return m_port[2];
    case 3:
      return m_nOnReleased.load(kRelaxed) | m_port[3];
    case 4:
      // The mask 0xF7 keeps bit 3 free for the ON state. With status 0x03 and latch 0x0B this
      // reads 0x0B while ON is up and 0x03 while it is held.
      return (m_nIntStatus.load(kRelaxed) & m_latch[3] & 0xF7) | m_nOnReleased.load(kRelaxed);
    case 5:
      return 0;
    case 6:
    case 7:
      return m_port[port];
    case 16:
    case 18:
      return m_pLcd ? m_pLcd->ReadStatus() : 0;
    case 17:
    case 19:
      return m_pLcd ? m_pLcd->ReadData() : 0;
    default:  // 8-15, 20-23
      return port;
  }
}

// Clears the acknowledged status bits; the ON bit stays while ON is held.
void Gatearray::Acknowledge(uint8_t value) {
  m_nIntStatus.fetch_and(static_cast<uint8_t>(~(value & 0xF7)), kRelaxed);
  if (m_nOnReleased.load(kRelaxed) == 0) m_nIntStatus.fetch_or(kOnKeyBit, kRelaxed);
}

void Gatearray::OutPort(uint8_t port, uint8_t v) {
  if (port >= kPorts) return;
  switch (port) {
    case 0:
      m_nLine0Drive.store(v & 1, kRelaxed);
      m_nLine0Level.store(!(v & 1), kRelaxed);
      m_nLine1Drive.store((v >> 1) & 1, kRelaxed);
      m_nLine1Level.store(!(v & 2), kRelaxed);
      return;
    case 2:
      m_latch[2] = v;
      Acknowledge(v);
      return;
    case 3:
      // Both copies are needed: port 4 reads mask with the latch, while IsInterruptPending masks
      // with m_port[3].
      m_latch[3] = v;
      m_port[3] = v;
      Acknowledge(v);
      return;
    case 4: {
      static constexpr int32_t kPeriods[4] = {196, 458, 719, 918};
      m_latch[4] = v;
      // Bits 2-1 choose the period, so 0x06 gives 918. The running countdown is left alone; the
      // new period counts from the next expiry.
      m_nTimerPeriod = kPeriods[(v >> 1) & 3];
      return;
    }
    case 6:
    case 7:
      m_latch[port] = v;
      m_port[port] = v;
      return;
    case 16:
    case 18:
      m_latch[port] = v;
      if (m_pLcd) m_pLcd->WriteCommand(v);
      return;
    case 17:
    case 19:
      m_latch[port] = v;
      if (m_pLcd) m_pLcd->WriteData(v);
      return;
    default:  // 1, 5, 8-15, 20-23
      m_latch[port] = v;
      return;
  }
}

void Gatearray::Reset() {
  for (int i = 0; i < kPorts; ++i) m_port[i] = m_latch[i] = 0;
  m_port[2] = 0x3F;
  m_bResetRequest = 0;
  m_bTimerRunning = 1;
  m_nCpuSpeed = 0;
  m_nKeyCode.store(0, kRelaxed);
  // Matches period code 0, which the cleared port 4 latch now holds.
  m_nTimerPeriod = 196;
  m_nIntStatus.store(0, kRelaxed);
  ReleaseKeys();
  if (m_pStore[1]) m_pStore[1]->Erase();
  for (MemStore* store : m_pStore)
    if (store) store->ClearMonitor();
}

void Gatearray::Serialize(platform::Archive& ar) {
  uint8_t status = m_nIntStatus.load(kRelaxed);
  uint8_t level0 = m_nLine0Level.load(kRelaxed), level1 = m_nLine1Level.load(kRelaxed);
  uint8_t drive0 = m_nLine0Drive.load(kRelaxed), drive1 = m_nLine1Drive.load(kRelaxed);
  uint16_t key = m_nKeyCode.load(kRelaxed);
  uint8_t onReleased = m_nOnReleased.load(kRelaxed);

  // The order of the Field calls is the layout of the saved state, so moving one makes existing
  // states load into the wrong fields.
  ar.Field(m_nIntCountdown).Field(m_nTimerPeriod);
  for (uint8_t& v : m_port) ar.Field(v);
  if (ar.IsLoading()) m_port[2] = 0x3F;
  ar.Field(status).Field(m_bBootPage).Field(level0).Field(level1).Field(key).Field(onReleased);
  ar.Field(drive0).Field(drive1);
  for (uint8_t& v : m_latch) ar.Field(v);

  // The atomics travel through plain locals; when saving, these stores just put back the values
  // read above.
  m_nIntStatus.store(status, kRelaxed);
  m_nLine0Level.store(level0, kRelaxed);
  m_nLine1Level.store(level1, kRelaxed);
  m_nLine0Drive.store(drive0, kRelaxed);
  m_nLine1Drive.store(drive1, kRelaxed);
  m_nKeyCode.store(key, kRelaxed);
  m_nOnReleased.store(onReleased, kRelaxed);
}
