#include "debugger/core/tools/trace_ring.h"

#include <cstring>

namespace calcdbg {

CTraceOptions::CTraceOptions() : m_settings(Pack(TraceSettings{})), m_link(std::make_shared<MachineLink>()) {
  m_link->self = this;
  Clear();
}

CTraceOptions::~CTraceOptions() { m_link->alive = false; }

uint64_t CTraceOptions::Pack(const TraceSettings& s) {
  return (s.enable ? kEnableBit : 0) | uint64_t(s.page) << 32 | uint64_t(s.start) << 16 | s.end;
}

TraceSettings CTraceOptions::Unpack(uint64_t v) {
  return {(v & kEnableBit) != 0, static_cast<uint8_t>(v >> 32), static_cast<uint16_t>(v >> 16),
          static_cast<uint16_t>(v)};
}

TraceSettings CTraceOptions::Settings() const { return Unpack(m_settings.load(std::memory_order_relaxed)); }

void CTraceOptions::SetSettings(const TraceSettings& s) {
  m_settings.store(Pack(s), std::memory_order_relaxed);
  if (sim::Simulator* sim = m_link->machine.load()) PointMachine(sim, m_link);
}

void CTraceOptions::Attach(sim::Simulator* sim) {
  sim::Simulator* old = m_link->machine.exchange(sim);
  if (old && old != sim) PointMachine(old, m_link);
  if (sim) PointMachine(sim, m_link);
}

// Runs between two steps: the machine holds the trace when the trace still
// exists, is still attached to it and is on; otherwise it lets go of it.
void CTraceOptions::PointMachine(sim::Simulator* sim, std::shared_ptr<MachineLink> link) {
  sim->RunOnMachine([sim, link] {
    if (link->alive && link->machine.load() == sim && link->self->IsEnabled())
      sim->m_pTrace = link->self;
    else if (sim->m_pTrace == link->self)
      sim->m_pTrace = nullptr;
  });
}

bool CTraceOptions::InRange(int32_t page, uint16_t address) { return RangeOf(Settings()).Holds(page, address); }

// The entry is kept aside until Advance puts it into the ring under the lock,
// so a reader never sees the oldest entry already overwritten by the newest.
// Whatever a run recorded goes in first, so the ring keeps the order of
// execution even for a step taken inside a run.
void CTraceOptions::Record(uint16_t address, const uint8_t* bytes) {
  m_run.Flush();
  m_pending.address = address;
  std::memcpy(m_pending.bytes.data(), bytes, m_pending.bytes.size());
}

void CTraceOptions::Advance() {
  std::lock_guard lock(m_lock);
  m_ring.AtWrite() = m_pending;
  m_ring.Advance();
}

sim::TraceTap* CTraceOptions::RunTap() {
  m_run.SetRange(RangeOf(Settings()));
  return &m_run;
}

void CTraceOptions::RunRecorder::Deliver(uint64_t skipped, std::span<const sim::TraceRecord> older,
                                         std::span<const sim::TraceRecord> newer) {
  std::lock_guard lock(m_owner.m_lock);
  m_owner.m_ring.Pass(skipped);
  m_owner.m_ring.Append(older);
  m_owner.m_ring.Append(newer);
}

std::optional<TraceEntry> CTraceOptions::First() {
  std::lock_guard lock(m_lock);
  return m_ring.First();
}

std::optional<TraceEntry> CTraceOptions::Next() {
  std::lock_guard lock(m_lock);
  return m_ring.Next();
}

std::vector<TraceEntry> CTraceOptions::Snapshot() const {
  std::lock_guard lock(m_lock);
  return m_ring.Snapshot();
}

void CTraceOptions::Clear() {
  std::lock_guard lock(m_lock);
  m_ring.Reset([](TraceEntry& e) {
    e.address = 0xFFFF;
    e.bytes[0] = 0;
  });
}

uint32_t CTraceOptions::WriteIndex() const {
  std::lock_guard lock(m_lock);
  return m_ring.WriteIndex();
}

bool CTraceOptions::Wrapped() const {
  std::lock_guard lock(m_lock);
  return m_ring.Wrapped();
}

void CTraceOptions::Serialize(platform::Archive& ar) {
  TraceSettings s = Settings();
  int32_t enable = s.enable ? 1 : 0;
  if (ar.IsStoring()) {
    ar << enable << s.start << s.end << s.page;
    return;
  }
  // A section cut by the end of the file keeps the fields read whole before
  // the end (the others keep their values), then the error goes on to the
  // caller. The settings change once, so an attached machine hears of it once.
  try {
    ar >> enable;
    s.enable = enable != 0;
    ar >> s.start >> s.end >> s.page;
  } catch (const platform::ArchiveError&) {
    SetSettings(s);
    throw;
  }
  SetSettings(s);
}

}  // namespace calcdbg
