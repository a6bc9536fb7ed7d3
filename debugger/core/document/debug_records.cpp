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

namespace {

// A watch point's bytes as runs of offsets in its page, [first, first +
// length): a range that crosses a bank boundary wraps inside its page, so it
// may take two runs; one whose end lies before its start takes none.
struct PageRuns {
  uint32_t first[2] = {};
  uint32_t length[2] = {};
  int count = 0;
};

PageRuns RunsOf(const CWatchPoint& wp) {
  PageRuns r;
  if (wp.m_end < wp.m_start) return r;
  const uint32_t span = uint32_t{wp.m_end} - wp.m_start;  // addresses after the first
  if (span >= kInPage) {
    r.length[0] = kPage;
    r.count = 1;
    return r;
  }
  const uint32_t first = wp.m_start & kInPage;
  const uint32_t length = span + 1;
  r.first[0] = first;
  if (first + length <= kPage) {
    r.length[0] = length;
    r.count = 1;
  } else {
    r.length[0] = kPage - first;
    r.length[1] = first + length - kPage;  // from the page's first byte
    r.count = 2;
  }
  return r;
}

// Store and page of a record as one key: 9 bits.
constexpr uint32_t kPageKeys = 2 * 256;
uint32_t PageKey(const CWatchPoint& wp) { return (uint32_t{wp.m_ram} << 8) | wp.m_page; }

// The records of `list` that `take` keeps, grouped by page in key order and
// in list order within a page: a counting sort, so a call costs one pass
// over the list whatever its length.
template <class Take>
std::vector<const CWatchPoint*> ByPage(std::span<const CWatchPoint> list, Take take) {
  std::vector<uint32_t> first(kPageKeys + 1, 0);
  for (const CWatchPoint& wp : list)
    if (take(wp)) ++first[PageKey(wp) + 1];
  for (uint32_t k = 0; k < kPageKeys; ++k) first[k + 1] += first[k];
  std::vector<const CWatchPoint*> out(first[kPageKeys]);
  for (const CWatchPoint& wp : list)
    if (take(wp)) out[first[PageKey(wp)]++] = &wp;
  return out;
}

// How many records cover each byte of a window [lo, hi) of one page, kept as
// differences (a run adds one at its first byte and takes it back after its
// last), so a record costs the same whatever the length of its range, and a
// change costs the window it touches, not the page.
class PageCount {
 public:
  PageCount() : diff_(kPage + 1) {}
  void Reset(uint32_t lo, uint32_t hi) {
    lo_ = lo;
    hi_ = hi;
    std::fill(diff_.begin() + lo, diff_.begin() + hi + 1, 0);
  }
  void Add(const PageRuns& runs) {
    for (int i = 0; i < runs.count; ++i) {
      const uint32_t from = std::max(runs.first[i], lo_);
      const uint32_t to = std::min(runs.first[i] + runs.length[i], hi_);
      if (from >= to) continue;
      ++diff_[from];
      --diff_[to];
    }
  }
  int32_t operator[](uint32_t i) const { return diff_[i]; }

 private:
  std::vector<int32_t> diff_;
  uint32_t lo_ = 0, hi_ = 0;
};

}  // namespace

void RefreshWatchBits(sim::MemStore* flash, sim::MemStore* ram, std::span<const CWatchPoint> all,
                      std::span<const CWatchPoint> touched) {
  std::vector<bool> named(kPageKeys, false);
  for (const CWatchPoint& wp : touched) named[PageKey(wp)] = true;
  const std::vector<const CWatchPoint*> changed = ByPage(touched, [](const CWatchPoint&) { return true; });
  // Only the enabled watch points on the pages that change count.
  const std::vector<const CWatchPoint*> enabled =
      ByPage(all, [&](const CWatchPoint& wp) { return wp.m_enabled && named[PageKey(wp)]; });
  PageCount touch, reads, writes;
  size_t e = 0;
  for (size_t c = 0; c < changed.size();) {
    const uint32_t key = PageKey(*changed[c]);
    const CWatchPoint& first = *changed[c];
    // The bytes this page's changes touch lie inside [lo, hi).
    const size_t group = c;
    uint32_t lo = kPage, hi = 0;
    for (; c < changed.size() && PageKey(*changed[c]) == key; ++c) {
      const PageRuns runs = RunsOf(*changed[c]);
      for (int i = 0; i < runs.count; ++i) {
        lo = std::min(lo, runs.first[i]);
        hi = std::max(hi, runs.first[i] + runs.length[i]);
      }
    }
    if (lo >= hi) continue;  // ranges that name no byte
    touch.Reset(lo, hi);
    for (size_t t = group; t < c; ++t) touch.Add(RunsOf(*changed[t]));
    reads.Reset(lo, hi);
    writes.Reset(lo, hi);
    while (e < enabled.size() && PageKey(*enabled[e]) < key) ++e;
    for (; e < enabled.size() && PageKey(*enabled[e]) == key; ++e) {
      const PageRuns runs = RunsOf(*enabled[e]);
      const uint8_t bits = enabled[e]->FlagBits();
      if (bits & sim::MemStore::kReadWatch) reads.Add(runs);
      if (bits & sim::MemStore::kWriteWatch) writes.Add(runs);
    }
    sim::MemStore* store = first.m_ram ? ram : flash;
    const uint32_t base = uint32_t{first.m_page} * kPage;
    // Stores are whole pages: a page is inside its store or wholly outside.
    if (!store || base >= store->GetSize()) continue;
    int32_t t = 0, r = 0, w = 0;
    for (uint32_t i = lo; i < hi; ++i) {
      t += touch[i];
      r += reads[i];
      w += writes[i];
      if (t == 0) continue;
      const uint8_t want = static_cast<uint8_t>((r ? sim::MemStore::kReadWatch : 0) | (w ? sim::MemStore::kWriteWatch : 0));
      // Only the debugger changes watch bits, so what is read here stays.
      const uint8_t have = store->GetFlags(base + i) & kWatchBits;
      if (have == want) continue;
      if (want & ~have) store->SetFlagBits(base + i, want);
      if (const uint8_t drop = have & ~want) store->ClearFlagBits(base + i, drop);
    }
  }
}

}  // namespace calcdbg
