/*
 * Keeps the latest executed instructions in a fixed ring, with the settings that select them in
 * one atomic word. For each step the writer calls Record and then Advance, which publishes the
 * entry under m_lock. Readers take the same lock, either entry by entry with First and Next, which
 * share the cursor m_nRead, or all at once with Snapshot.
 */
#include "debugger/core/trace_ring.h"

#include <cstring>

namespace calcdbg {

CTraceOptions::CTraceOptions() : m_settings(Pack(TraceSettings{})), m_entries(kEntries) { Clear(); }

uint64_t CTraceOptions::Pack(const TraceSettings& s) {
  // One word means a reader cannot mix the page of one change with the addresses of another. Page
  // 0x15, 0x4000 to 0x7FFF packs to 0x1540007FFF; kEnableBit must lie above bit 39, clear of the
  // page.
  return (s.enable ? kEnableBit : 0) | uint64_t(s.page) << 32 | uint64_t(s.start) << 16 | s.end;
}

TraceSettings CTraceOptions::Unpack(uint64_t v) {
  return {(v & kEnableBit) != 0, static_cast<uint8_t>(v >> 32), static_cast<uint16_t>(v >> 16),
          static_cast<uint16_t>(v)};
}

TraceSettings CTraceOptions::Settings() const { return Unpack(m_settings.load(std::memory_order_relaxed)); }

void CTraceOptions::SetSettings(const TraceSettings& s) { m_settings.store(Pack(s), std::memory_order_relaxed); }

bool CTraceOptions::InRange(int32_t page, uint16_t address) {
  const TraceSettings s = Settings();
  // Both ends are inclusive, and a start above the end matches no address.
  return page == s.page && s.start <= address && address <= s.end;
}

// The entry is kept aside until Advance puts it into the ring under the lock,
// so a reader never sees the oldest entry already overwritten by the newest.
void CTraceOptions::Record(uint16_t address, const uint8_t* bytes) {
  m_pending.address = address;
  std::memcpy(m_pending.bytes.data(), bytes, m_pending.bytes.size());
}

void CTraceOptions::Advance() {
  std::lock_guard lock(m_lock);
  // Once the ring has wrapped, this slot holds the oldest entry, which is lost here.
  m_entries[m_nWrite] = m_pending;
  if (uint32_t{m_nWrite} + 1 >= kEntries) {
    m_nWrite = 0;
    m_bWrapped = 1;
  } else {
    ++m_nWrite;
  }
}

std::optional<TraceEntry> CTraceOptions::First() {
  std::lock_guard lock(m_lock);
  if (m_bWrapped) {
    // With m_nWrite at 5 the oldest entry is 5 and the cursor moves to 6; Next then runs to the
    // end of the ring, on from 0 to 4, and stops at 5.
    m_nRead = static_cast<uint16_t>(uint32_t{m_nWrite} + 1 >= kEntries ? 0 : m_nWrite + 1);
    return m_entries[m_nWrite];
  }
  if (m_nWrite == 0) return std::nullopt;
  m_nRead = 1;
  return m_entries[0];
}

std::optional<TraceEntry> CTraceOptions::Next() {
  std::lock_guard lock(m_lock);
  // Must come before the end test: when m_nWrite is 0, a cursor at kEntries only matches it after
  // going back to 0.
  if (m_nRead >= kEntries) m_nRead = 0;
  if (m_nRead == m_nWrite) return std::nullopt;
  return m_entries[m_nRead++];
}

std::vector<TraceEntry> CTraceOptions::Snapshot() const {
  std::lock_guard lock(m_lock);
  std::vector<TraceEntry> out;
  if (m_bWrapped) {
    out.reserve(kEntries);
    out.insert(out.end(), m_entries.begin() + m_nWrite, m_entries.end());
    out.insert(out.end(), m_entries.begin(), m_entries.begin() + m_nWrite);
  } else {
    out.assign(m_entries.begin(), m_entries.begin() + m_nWrite);
  }
  return out;
}

void CTraceOptions::Clear() {
  std::lock_guard lock(m_lock);
  for (TraceEntry& e : m_entries) {
    e.address = 0xFFFF;
    e.bytes[0] = 0;
  }
  m_nWrite = m_nRead = 0;
  m_bWrapped = 0;
}

uint32_t CTraceOptions::WriteIndex() const {
  std::lock_guard lock(m_lock);
  return m_nWrite;
}

bool CTraceOptions::Wrapped() const {
  std::lock_guard lock(m_lock);
  return m_bWrapped != 0;
}

void CTraceOptions::Serialize(platform::Archive& ar) {
  TraceSettings s = Settings();
  int32_t enable = s.enable ? 1 : 0;
  // The same chain stores and loads, so the order of the fields is the stored layout.
  ar.Field(enable).Field(s.start).Field(s.end).Field(s.page);
  if (ar.IsLoading()) {
    s.enable = enable != 0;
    SetSettings(s);
  }
}

}  // namespace calcdbg
