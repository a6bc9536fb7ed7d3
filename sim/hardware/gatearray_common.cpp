#include "sim/hardware/gatearray_common.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/archive.h"

#include "sim/hardware/lcd_driver.h"
#include "sim/hardware/mem_store.h"
#include "sim/hardware/port_peek.h"

namespace sim {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;

// The periods OUT 4 selects, and the one a chip has from construction until
// its first reset.
constexpr int32_t kPeriods[4] = {196, 458, 719, 918};
constexpr int32_t kConstructionPeriod = 11760;
// The slowest timer factor of either chip; the longest countdown a running
// chip can hold is a reload at that factor.
constexpr int64_t kSlowestFactor = 9;
constexpr int32_t kLongestCountdown = static_cast<int32_t>(kConstructionPeriod * kSlowestFactor * 60);

[[noreturn]] void Refuse(const char* field, int64_t value, const std::string& allowed) {
  throw platform::ArchiveError(std::string("The gate array's ") + field + " " + std::to_string(value) +
                               " is out of range (" + allowed + ").");
}
}  // namespace

GatearrayCommon::GatearrayCommon(int ports, const KeyPressCounts& keyCounts)
    : m_nPorts(ports), m_keyCounts(keyCounts) {
  m_pIntEnable = &m_port[3];
  // The first interrupt comes after the construction period itself; later
  // ones are re-armed from the period code.
  m_nIntCountdown = m_nTimerPeriod;
}

void GatearrayCommon::TimerExpired() {
  m_nIntStatus.fetch_or(kTimerBit, kRelaxed);
  // 64-bit so that a period loaded from a damaged state file cannot overflow.
  const int64_t reload = int64_t{m_nTimerPeriod} * m_nTimerFactor.load(kRelaxed) * 60;
  m_nIntCountdown = static_cast<int32_t>(std::clamp<int64_t>(reload, 1, INT32_MAX));
}

void GatearrayCommon::PressOnKey() {
  m_nOnReleased.store(0, kRelaxed);
  m_nIntStatus.fetch_or(kOnKeyBit, kRelaxed);
}

void GatearrayCommon::ReleaseKeys() {
  m_nOnReleased.store(8, kRelaxed);
  m_nKeyCode.store(0, kRelaxed);
}

void GatearrayCommon::PullLinkLine0() {
  m_nLine0Level.store(0, kRelaxed);
  m_nIntStatus.fetch_or(kLinkBit, kRelaxed);
}

void GatearrayCommon::PullLinkLine1() {
  m_nLine1Level.store(0, kRelaxed);
  m_nIntStatus.fetch_or(kLinkBit, kRelaxed);
}

void GatearrayCommon::HaltTimer() {
  if (!(m_latch[3] & 0x08)) m_bTimerRunning = 0;
}

void GatearrayCommon::SetPortValue(int32_t port, uint8_t value) {
  if (port < 0 || port >= m_nPorts) return;
  m_port[port] = value;
  m_latch[port] = value;
  RemapBanks();
}

void GatearrayCommon::OpenBank(int bank, MemStore* store, uint32_t offset, bool fetch) {
  if (!store) return;
  int32_t* written;
  uint8_t* const page = store->WindowPage(offset, &written);
  if (!page) return;
  const DirectBank w = DirectBank::Open(bank, page);
  if (store->IsRam() || !store->IsCommandOpen()) {
    m_readBank[bank] = w;
    if (fetch) m_fetchBank[bank] = w;
  }
  if (store->IsRam() && written) {
    m_writeBank[bank] = w;
    m_pWritten[bank] = written;
  }
}

uint8_t GatearrayCommon::SlowRead(MemStore* store, uint32_t offset, int32_t bootPageBefore) {
  const bool command = store->IsCommandOpen();
  const uint8_t value = store->Read(offset);
  AfterSlowAccess(store, command, bootPageBefore);
  return value;
}

void GatearrayCommon::SlowWrite(MemStore* store, uint32_t offset, uint8_t value, int32_t bootPageBefore) {
  const bool command = store->IsCommandOpen();
  store->Write(offset, value);
  AfterSlowAccess(store, command, bootPageBefore);
}

void GatearrayCommon::AfterSlowAccess(const MemStore* store, bool commandWasOpen, int32_t bootPageBefore) {
  if (bootPageBefore != m_bBootPage || commandWasOpen != store->IsCommandOpen()) RemapBanks();
}

bool GatearrayCommon::InShared(uint8_t port, uint8_t& value) {
  switch (port) {
    case 1: {
      // A key reads as its bit cleared while its group is selected (a group
      // is selected by a clear bit in the port 1 latch).
      const uint16_t key = GetKey();
      value = (((key >> 8) & ~m_latch[1]) & 0xFF) ? static_cast<uint8_t>(0xFF - (key & 0xFF)) : 0xFF;
      return true;
    }
    case 2:
      value = m_port[2];
      return true;
    case 3:
      value = m_nOnReleased.load(kRelaxed) | m_port[3];
      return true;
    case 4:
      value = (m_nIntStatus.load(kRelaxed) & m_latch[3] & 0xF7) | m_nOnReleased.load(kRelaxed);
      return true;
    case 16:
    case 18:
      value = m_pLcd ? m_pLcd->ReadStatus() : 0;
      return true;
    case 17:
    case 19:
      value = m_pLcd ? m_pLcd->ReadData() : 0;
      return true;
    default:
      return false;
  }
}

// Clears the acknowledged status bits; the ON bit stays while ON is held.
void GatearrayCommon::Acknowledge(uint8_t value) {
  m_nIntStatus.fetch_and(static_cast<uint8_t>(~(value & 0xF7)), kRelaxed);
  if (m_nOnReleased.load(kRelaxed) == 0) m_nIntStatus.fetch_or(kOnKeyBit, kRelaxed);
}

bool GatearrayCommon::OutShared(uint8_t port, uint8_t v) {
  switch (port) {
    case 0:
      m_nLine0Drive.store(v & 1, kRelaxed);
      m_nLine0Level.store(!(v & 1), kRelaxed);
      m_nLine1Drive.store((v >> 1) & 1, kRelaxed);
      m_nLine1Level.store(!(v & 2), kRelaxed);
      return true;
    case 2:
      m_latch[2] = v;
      Acknowledge(v);
      return true;
    case 3:
      m_latch[3] = v;
      m_port[3] = v;
      Acknowledge(v);
      return true;
    case 4: {
      m_latch[4] = v;
      m_nTimerPeriod = kPeriods[(v >> 1) & 3];
      return true;
    }
    case 6:
    case 7:
      m_latch[port] = v;
      m_port[port] = v;
      return true;
    case 16:
    case 18:
      m_latch[port] = v;
      if (m_pLcd) m_pLcd->WriteCommand(v);
      return true;
    case 17:
    case 19:
      m_latch[port] = v;
      if (m_pLcd) m_pLcd->WriteData(v);
      return true;
    default:
      return false;
  }
}

void GatearrayCommon::ResetShared() {
  m_bResetRequest = 0;
  m_bTimerRunning = 1;
  m_nCpuSpeed = 0;
  m_nKeyCode.store(0, kRelaxed);
  m_nTimerPeriod = 196;
  m_nIntStatus.store(0, kRelaxed);
  ReleaseKeys();
  if (m_pStore[1]) m_pStore[1]->Erase();
  for (MemStore* store : m_pStore)
    if (store) store->ClearMonitor();
}

void GatearrayCommon::SerializeShared(platform::Archive& ar, bool withCpuSpeed) {
  uint8_t status = m_nIntStatus.load(kRelaxed);
  uint8_t level0 = m_nLine0Level.load(kRelaxed), level1 = m_nLine1Level.load(kRelaxed);
  uint8_t drive0 = m_nLine0Drive.load(kRelaxed), drive1 = m_nLine1Drive.load(kRelaxed);
  uint16_t key = m_nKeyCode.load(kRelaxed);
  uint8_t onReleased = m_nOnReleased.load(kRelaxed);
  // Loading reads into copies, so a file that ends part-way changes nothing.
  int32_t countdown = m_nIntCountdown, period = m_nTimerPeriod, cpuSpeed = m_nCpuSpeed, bootPage = m_bBootPage;
  uint8_t port[kMaxPorts], latch[kMaxPorts];
  std::copy_n(m_port, m_nPorts, port);
  std::copy_n(m_latch, m_nPorts, latch);

  ar.Field(countdown).Field(period);
  for (int i = 0; i < m_nPorts; ++i) ar.Field(port[i]);
  if (withCpuSpeed) ar.Field(cpuSpeed);
  ar.Field(status).Field(bootPage).Field(level0).Field(level1).Field(key).Field(onReleased);
  ar.Field(drive0).Field(drive1);
  for (int i = 0; i < m_nPorts; ++i) ar.Field(latch[i]);
  if (ar.IsStoring()) return;

  // A damaged file must not reach the chip (the caller puts the whole
  // machine back when a field is refused). Every step counts the countdown
  // down, so one near the bottom of its range would overflow there; at or
  // below 0 it is an interrupt already due, but further below than one
  // slowest period it never came from a run.
  if (countdown < -kLongestCountdown || countdown > kLongestCountdown)
    Refuse("interrupt countdown", countdown,
           std::to_string(-kLongestCountdown) + " to " + std::to_string(kLongestCountdown));
  if (period != kConstructionPeriod && std::find(std::begin(kPeriods), std::end(kPeriods), period) == std::end(kPeriods))
    Refuse("timer period", period, "196, 458, 719, 918 or 11760");
  if (withCpuSpeed && cpuSpeed != 0 && cpuSpeed != 1 && cpuSpeed != 2 && cpuSpeed != 4)
    Refuse("CPU speed", cpuSpeed, "0, 1, 2 or 4");
  if (bootPage != 0 && bootPage != 1) Refuse("boot-page flag", bootPage, "0 or 1");
  if (onReleased != 0 && onReleased != 8) Refuse("ON state", onReleased, "0 or 8");
  for (uint8_t line : {level0, level1, drive0, drive1})
    if (line > 1) Refuse("link line state", line, "0 or 1");

  m_nIntCountdown = countdown;
  m_nTimerPeriod = period;
  m_nCpuSpeed = cpuSpeed;
  m_bBootPage = bootPage;
  std::copy_n(port, m_nPorts, m_port);
  std::copy_n(latch, m_nPorts, m_latch);
  m_nIntStatus.store(status, kRelaxed);
  m_nLine0Level.store(level0, kRelaxed);
  m_nLine1Level.store(level1, kRelaxed);
  m_nLine0Drive.store(drive0, kRelaxed);
  m_nLine1Drive.store(drive1, kRelaxed);
  m_nKeyCode.store(key, kRelaxed);
  m_nOnReleased.store(onReleased, kRelaxed);
}

uint8_t GatearrayCommon::PeekPort(uint8_t port) {
  if (port >= m_nPorts) return 0;
  switch (PortPeekRule(m_nPorts, port)) {
    case PortPeek::kLcdData:
      return m_pLcd ? m_pLcd->PeekData() : 0;
    case PortPeek::kLatchedValue:
      return m_port[port];
    case PortPeek::kIn:
      break;
  }
  return InPort(port);
}

void GatearrayCommon::FillAddrInfo(MemStore* store, uint32_t offset, int32_t page, bool bytePointer,
                                   CAddrInfo& info) {
  info.m_pStore = store;
  info.m_bRam = store == m_pStore[1] ? 1 : 0;
  info.m_nPage = page;
  info.m_nOffset = store ? offset & (store->GetSize() - 1) : 0;
  info.m_pByte = store && bytePointer ? store->GetBytePointer(offset) : nullptr;
  info.m_bPageWritten = store ? store->IsPageWritten(page) : 0;
}

}  // namespace sim
