#include "debugger/core/document/debug_records.h"

#include <algorithm>
#include <cstdio>

#include "sim/hardware/mem_store.h"

namespace calcdbg {

namespace {
constexpr uint32_t kPage = sim::MemStore::kPageSize;
constexpr uint32_t kInPage = kPage - 1;
constexpr uint8_t kWatchBits = sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch;
}  // namespace

uint8_t CWatchPoint::FlagBits() const {
  switch (m_kind) {
    case kWatchRead: return sim::MemStore::kReadWatch;
    case kWatchWrite: return sim::MemStore::kWriteWatch;
    default: return kWatchBits;
  }
}

bool CWatchPoint::Covers(uint8_t ram, uint32_t offset) const {
  if (ram != m_ram || offset / kPage != m_page || m_end < m_start) return false;
  const uint32_t span = uint32_t{m_end} - m_start;  // addresses after the first
  if (span >= kInPage) return true;
  return ((offset - m_start) & kInPage) <= span;
}

std::string BreakpointText(const CBreakpoint& bp) {
  char text[32];
  std::snprintf(text, sizeof text, "%c:0x%02X::0x%04X", bp.m_ram ? 'R' : 'F', unsigned{bp.m_page},
                unsigned{bp.m_address});
  return text;
}

std::string WatchPointText(const CWatchPoint& wp) {
  const char* when = wp.m_kind == kWatchRead ? "When read" : wp.m_kind == kWatchWrite ? "When write" : "When read/write";
  char text[64];
  std::snprintf(text, sizeof text, "%s:%c:0x%02X::0x%04X::0x%04X", when, wp.m_ram ? 'R' : 'F', unsigned{wp.m_page},
                unsigned{wp.m_start}, unsigned{wp.m_end});
  return text;
}

void RefreshWatchBits(sim::MemStore* flash, sim::MemStore* ram, const std::vector<CWatchPoint>& all, const CWatchPoint& changed) {
  sim::MemStore* store = changed.m_ram ? ram : flash;
  if (!store) return;
  std::vector<const CWatchPoint*> enabled;
  for (const CWatchPoint& wp : all)
    if (wp.m_enabled && wp.m_ram == changed.m_ram && wp.m_page == changed.m_page) enabled.push_back(&wp);
  const uint32_t base = uint32_t{changed.m_page} * kPage;
  // A wide counter, so a range that ends at 0xFFFF ends; a range longer than
  // a page visits each byte of the page once.
  const uint32_t last = std::min<uint32_t>(changed.m_end, uint32_t{changed.m_start} + kInPage);
  for (uint32_t a = changed.m_start; a <= last; ++a) {
    const uint32_t offset = base + (a & kInPage);
    if (offset >= store->GetSize()) continue;
    uint8_t want = 0;
    for (const CWatchPoint* wp : enabled)
      if (wp->Covers(changed.m_ram, offset)) want |= wp->FlagBits();
    if (want) store->SetFlagBits(offset, want);
    if (const uint8_t drop = kWatchBits & ~want) store->ClearFlagBits(offset, drop);
  }
}

}  // namespace calcdbg
