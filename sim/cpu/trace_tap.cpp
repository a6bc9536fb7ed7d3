/*
 * Holds the slower side of the trace tap: working out what each bank can record, fetching bytes
 * through the address info, and passing the staged records on. Refresh decides which banks the
 * inline path may copy from directly, and LookUp serves the PCs that path cannot. Both recording
 * paths advance m_count without wrapping it, so Hand can tell how many records the ring has lost.
 */
#include "sim/cpu/trace_tap.h"

#include <algorithm>

#include "sim/hardware/mem_store.h"

namespace sim {

bool TraceBytesAt(const CAddrInfo& info, std::array<uint8_t, 5>& bytes) {
  if (!info.m_pStore) return false;
  const uint32_t size = info.m_pStore->GetSize();
  for (uint32_t i = 0; i < bytes.size(); ++i)
    bytes[i] = info.m_nOffset + i < size ? info.m_pStore->Peek(info.m_nOffset + i) : 0xFF;
  return true;
}

void TraceTap::Refresh(GatearrayBase& hw) {
  m_generation = hw.m_nMapGeneration;
  for (int b = 0; b < GatearrayBase::kBanks; ++b) {
    Bank& bank = m_banks[b];
    const uint32_t lo = std::max<uint32_t>(m_range.start, b * DirectBank::kBankSize);
    const uint32_t hi = std::min<uint32_t>(m_range.end, (b + 1) * DirectBank::kBankSize - 1);
    // With a range of 0x7FF0 to 0x8005, bank 1 gets 16 addresses from 0x7FF0 and bank 2 gets 6
    // from 0x8000. A count of 0 makes Before reject every PC in the bank.
    bank = Bank{lo, hi >= lo ? hi - lo + 1 : 0, nullptr};
    if (bank.count == 0) continue;
    // An open read window shows one page of one store in place, so the page
    // of its first byte is the page of all of them.
    const uint8_t* window = hw.m_readBank[b].Page(b);
    if (!window) continue;
    CAddrInfo info;
    hw.PeekAddrInfo(static_cast<uint16_t>(b * DirectBank::kBankSize), info);
    if (info.m_pStore && info.m_nPage == m_range.page)
      bank.window = window;
    else
      bank.count = 0;
  }
}

void TraceTap::LookUp(uint16_t pc, GatearrayBase& hw) {
  CAddrInfo info;
  hw.PeekAddrInfo(pc, info);
  if (info.m_nPage != m_range.page) return;
  TraceRecord r;
  r.address = pc;
  if (!TraceBytesAt(info, r.bytes)) return;
  m_staged[m_count++ & (kStaged - 1)] = r;
}

void TraceTap::Hand() {
  const uint32_t kept = std::min(m_count, kStaged);
  // After 5000 instructions 4096 are kept: from is 904, `older` holds the 3192 records up to the
  // ring's end, and `newer` the 904 at its start.
  const uint32_t from = (m_count - kept) & (kStaged - 1);
  const uint32_t head = std::min(kept, kStaged - from);
  const std::span<const TraceRecord> staged(m_staged);
  const uint64_t skipped = m_count - kept;
  m_count = 0;
  Deliver(skipped, staged.subspan(from, head), staged.first(kept - head));
}

}  // namespace sim
