#pragma once
// The document's debugging records besides breakpoints (breakpoint_book.h):
// address watch points, the texts the dialogs list them by, and how a watch
// point marks the memory stores.
//
// A record names store bytes by a page and Z80 addresses: the byte of address
// a is at store offset page * 0x4000 + (a AND 0x3FFF), so a range that
// crosses a bank boundary wraps inside its page.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "debugger/core/document/breakpoint_book.h"

namespace sim { class MemStore; }

namespace calcdbg {

enum WatchKind : uint32_t { kWatchRead = 0, kWatchWrite = 1, kWatchAccess = 2 };

class CWatchPoint {
 public:
  CWatchPoint() = default;
  CWatchPoint(uint8_t ram, uint8_t page, uint16_t start, uint16_t end, uint32_t kind, uint32_t enabled)
      : m_page(page), m_start(start), m_end(end), m_kind(kind), m_enabled(enabled), m_ram(ram) {}
  virtual ~CWatchPoint() = default;
  CWatchPoint(const CWatchPoint&) = default;
  CWatchPoint& operator=(const CWatchPoint&) = default;

  // Same store, page and range; the kind is not compared.
  bool Names(uint8_t ram, uint8_t page, uint16_t start, uint16_t end) const {
    return m_ram == ram && m_page == page && m_start == start && m_end == end;
  }
  // The store flag bits this watch point sets.
  uint8_t FlagBits() const;
  // Whether the store byte at `offset` of the store `ram` lies in the range.
  bool Covers(uint8_t ram, uint32_t offset) const;

  uint8_t m_page = 0;
  uint16_t m_start = 0;  // first Z80 address watched
  uint16_t m_end = 0;    // last, inclusive (start <= end)
  uint32_t m_kind = kWatchRead;
  uint32_t m_enabled = 0;
  uint8_t m_ram = 0;
};

// The list texts: "F:0x15::0x4000", "When read/write:R:0x01::0x8000::0x80FF".
std::string BreakpointText(const CBreakpoint& bp);
std::string WatchPointText(const CWatchPoint& wp);

// Brings the watch bits of every store byte in the ranges of `touched` to the
// union of the enabled watch points in `all` that cover it: a byte watched by
// two watch points keeps its bits when one of them goes. Bits that stay are
// never cleared on the way, so a running machine misses no access. A byte
// outside its store is left alone. Null stores are skipped.
//
// Cost: one pass over `all` and `touched`, then one sweep of each store page
// that `touched` names (16 KB of flag bytes), whatever the number of watch
// points on it -- so opening a file of 65,535 watch points costs what its
// pages cost, and one change among many costs a page.
void RefreshWatchBits(sim::MemStore* flash, sim::MemStore* ram, std::span<const CWatchPoint> all,
                      std::span<const CWatchPoint> touched);
// The same for the range of one watch point that was added, removed,
// enabled or disabled.
inline void RefreshWatchBits(sim::MemStore* flash, sim::MemStore* ram, std::span<const CWatchPoint> all,
                             const CWatchPoint& changed) {
  RefreshWatchBits(flash, ram, all, std::span<const CWatchPoint>(&changed, 1));
}

}  // namespace calcdbg
