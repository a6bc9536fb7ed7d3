/*
 * Maps Z80 addresses to stores and keeps the CPU's direct windows in step with that map. Accesses
 * that cannot use a window come to ReadMemory or WriteMemory, which resolve the address with Map
 * and hand over to SlowRead or SlowWrite. The windows are built from ports 6 and 7, the map mode
 * and the boot flag, so a change to one of these must be followed by RemapBanks, or the CPU would
 * go on using the old pages.
 */
#include "sim/hardware/gatearray.h"

#include "sim/hardware/lcd_driver.h"
#include "sim/hardware/mem_store.h"
#include "sim/model/machine_model.h"

namespace sim {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kPage = 0x4000;
}  // namespace

const KeyPressCounts Gatearray::kKeyPressCounts{};

Gatearray::Gatearray(std::string_view modelKey) : GatearrayCommon(kPorts, kKeyPressCounts) {
  m_port[2] = 0x3F;
  const ModelInfo* model = FindModel(modelKey);
  // This chip is not the Gilt Edition's: a key of that model (or of none)
  // gets the fallback model's application area.
  if (!model || model->giltChip) model = &FallbackModel();
  m_nAppPageLow = model->AppPageLow();
  m_nAppPageHigh = model->AppPageHigh();
}

uint32_t Gatearray::LastFlashPage() const {
  return m_pStore[0] ? m_pStore[0]->GetSize() / kPage - 1 : 0;
}

// Inlined: it runs for every memory access the CPU makes.
template <bool kTouch>
[[gnu::always_inline]] inline void Gatearray::Map(uint16_t a, MemStore*& store, uint32_t& offset) {
  const uint32_t inBank = a & 0x3FFF;
  const int mapMode = m_latch[4] & 1;
  switch (a >> 14) {
    case 0:
      store = m_pStore[0];
      offset = (m_bBootPage ? 0 : LastFlashPage()) * kPage + inBank;
      return;
    case 1:
      // Only a touching call may change the boot flag. With kTouch false the mapping can be worked
      // out for a peek or a window rebuild without altering the machine.
      if (kTouch && !m_bBootPage) m_bBootPage = 1;
      store = m_pStore[(m_port[6] >> 6) & 1];
      // With port 6 = 0x47 in map mode 1, bank 1 starts at page 6 (offset 0x18000) and bank 2 at
      // page 7 (0x1C000).
      offset = mapMode ? (m_port[6] & 0x3E) * kPage + inBank : (m_port[6] & 0x3F) * kPage + inBank;
      return;
    case 2:
      if (mapMode) {
        // Second half of the 32 KB window that bank A opens.
        if (kTouch && !m_bBootPage) m_bBootPage = 1;
        store = m_pStore[(m_port[6] >> 6) & 1];
        offset = (m_port[6] & 0x3E) * kPage + kPage + inBank;
      } else {
        store = m_pStore[(m_port[7] >> 6) & 1];
        offset = (m_port[7] & 0x3F) * kPage + inBank;
      }
      return;
    default:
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
  // Must be read before Map, which may set the flag; SlowRead gets the old value along with the
  // resolved place.
  const int32_t boot = m_bBootPage;
  Map<true>(address, store, offset);
  return SlowRead(store, offset, boot);
}

void Gatearray::WriteMemory(uint16_t address, uint8_t value) {
  MemStore* store;
  uint32_t offset;
  const int32_t boot = m_bBootPage;
  Map<true>(address, store, offset);
  SlowWrite(store, offset, value, boot);
}

// A bank whose next access would mark the boot page seen stays on the slow
// path until it has.
void Gatearray::RemapBanks() {
  // Closing first means that a missing store or a bank skipped below leaves no window onto an
  // earlier page.
  CloseBanks();
  if (!m_pStore[0] || !m_pStore[1]) return;
  const bool mapMode = m_latch[4] & 1;
  for (int bank = 0; bank < kBanks; ++bank) {
    if (!m_bBootPage && (bank == 1 || (bank == 2 && mapMode))) continue;
    MemStore* store;
    uint32_t offset;
    // The bank number shifted by 14 is the bank's first address, 0x8000 for bank 2, so the offset
    // is the start of its page.
    Map<false>(static_cast<uint16_t>(bank << 14), store, offset);
    OpenBank(bank, store, offset, true);
  }
}

void Gatearray::GetAddrInfo(uint16_t address, CAddrInfo& info) { AddrInfo(address, true, info); }

void Gatearray::PeekAddrInfo(uint16_t address, CAddrInfo& info) { AddrInfo(address, false, info); }

void Gatearray::AddrInfo(uint16_t address, bool touch, CAddrInfo& info) {
  MemStore* store;
  uint32_t offset;
  const int32_t boot = m_bBootPage;
  if (touch)
    Map<true>(address, store, offset);
  else
    Map<false>(address, store, offset);
  // Marking the boot page seen moves bank 0 back onto page 0: the windows
  // follow at once, as after a memory access.
  if (boot != m_bBootPage) RemapBanks();
  const int bank = address >> 14;
  int32_t page;
  if (GetMapMode() && (bank == 1 || bank == 2))
    page = (m_port[6] >> 1) & 0x1F;  // the 32 KB window number
  else if (bank == 3 && !GetMapMode())
    page = 0;
  else
    page = static_cast<int32_t>(offset / kPage);
  FillAddrInfo(store, offset, page, touch, info);
}

bool Gatearray::IsAppPage(uint16_t address) {
  if (address < 0x4000 || address > 0x7FFF) return false;
  // In map mode 1 this is the 32 KB window number, half the page number: port 6 = 0x1A compares as
  // 13, not 26.
  const uint8_t page = GetBankAPage();
  return page >= m_nAppPageLow && page <= m_nAppPageHigh;
}

uint8_t Gatearray::InPort(uint8_t port) {
  if (port >= kPorts) return 0;
  uint8_t value;
  // When InShared returns true it has answered the port; otherwise value is not used and the
  // switch decides.
  if (InShared(port, value)) return value;
  switch (port) {
    case 0:
      return static_cast<uint8_t>(GetLinkLine0() | (GetLinkLine1() << 1) |
                                  (m_nLine0Drive.load(kRelaxed) << 4) | (m_nLine1Drive.load(kRelaxed) << 5));
    case 5:
      return 0;
    case 6:
    case 7:
      return m_port[port];
    default:  // 8-15, 20-23
      return port;
  }
}

void Gatearray::OutPort(uint8_t port, uint8_t v) {
  if (port >= kPorts) return;
  if (!OutShared(port, v)) m_latch[port] = v;  // 1, 5, 8-15, 20-23: latch only
  // Port 4 carries the map mode, and ports 6 and 7 the pages. The rebuild comes after the store
  // because RemapBanks reads the new register values.
  if (port == 4 || port == 6 || port == 7) RemapBanks();
}

void Gatearray::Reset() {
  for (int i = 0; i < kPorts; ++i) m_port[i] = m_latch[i] = 0;
  m_port[2] = 0x3F;
  ResetShared();
  // Comes last, so that the windows follow the cleared registers.
  RemapBanks();
}

void Gatearray::Serialize(platform::Archive& ar) {
  SerializeShared(ar, false);
  // Saving leaves the map as it was, so the windows stay valid. After a load they still hold host
  // addresses from the previous registers and must be rebuilt.
  if (!ar.IsLoading()) return;
  m_port[2] = 0x3F;
  RemapBanks();
}

}  // namespace sim
