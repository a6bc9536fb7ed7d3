#pragma once
// The execution trace: the last 4,096 instructions the CPU executed inside
// one address range of one page, and the settings that choose them. The
// document owns one (the trace options it stores in its debugger file); the
// Simulator records into it through ITraceRecorder (sim/machine/simulator.h).
// A single step: when IsEnabled, and InRange for the page of the PC's bank
// and the PC, Record(PC, the 5 bytes there) before the instruction runs and
// Advance after. A run (Go): the CPU's run loop records the same entries
// into this trace's TraceTap (sim/cpu/trace_tap.h), which hands them over
// when each CPU run ends (at most kRunSliceTStates of machine time, about a
// tenth of a millisecond), so the ring ends up exactly as single steps would
// leave it.
//
// Threads. The writer is whichever thread steps the machine (the run thread
// during Go, the user-interface thread for Step); the readers (the Trace Log,
// Clear, the options dialog) are on the user-interface thread and may read
// while the machine runs; during Go they see the ring as of the end of the
// last CPU run. The machine holds the trace only while tracing is on
// (Attach), so tracing off costs the step nothing; the settings are one
// atomic word, read by the step without a lock. Record and the tap fill
// entries only the writer touches; Advance and a delivery put them into the
// ring under m_lock, which also guards the indices for the readers, so a
// reader sees whole entries only. Lock order: m_lock is a leaf; nothing is
// taken under it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/archive.h"
#include "platform/ring_log.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

// The instruction's Z80 address (0xFFFF after Clear) and the memory at it
// before it ran: what the CPU's run loop records, stored as it is.
using TraceEntry = sim::TraceRecord;

struct TraceSettings {
  bool enable = false;
  uint8_t page = 0x15;
  uint16_t start = 0x4000;
  uint16_t end = 0x7FFF;  // inclusive
  friend bool operator==(const TraceSettings&, const TraceSettings&) = default;
};

class CTraceOptions final : public sim::ITraceRecorder {
 public:
  static constexpr uint32_t kEntries = 4096;
  static constexpr size_t kSerializedSize = 9;

  CTraceOptions();
  ~CTraceOptions() override;
  CTraceOptions(const CTraceOptions&) = delete;
  CTraceOptions& operator=(const CTraceOptions&) = delete;

  TraceSettings Settings() const;
  void SetSettings(const TraceSettings& s);

  // The machine that records into this trace, or nullptr. The machine holds
  // the trace (Simulator::m_pTrace) only while tracing is on, so a step with
  // tracing off makes no call at all; the pointer is changed on the machine's
  // stepping thread (Simulator::RunOnMachine); a change still queued when the
  // trace is detached or destroyed lets go of it. Called on the
  // user-interface thread; detach (nullptr) while the machine is stopped
  // before the trace or the machine goes away.
  void Attach(sim::Simulator* sim);

  // ITraceRecorder: what the step calls.
  bool IsEnabled() override { return (m_settings.load(std::memory_order_relaxed) & kEnableBit) != 0; }
  bool InRange(int32_t page, uint16_t address) override;
  void Record(uint16_t address, const uint8_t* bytes) override;
  void Advance() override;
  sim::TraceTap* RunTap() override;

  // Iteration, oldest entry first.
  std::optional<TraceEntry> First();
  std::optional<TraceEntry> Next();
  // Every recorded entry, oldest first, read under the lock in one go.
  std::vector<TraceEntry> Snapshot() const;
  void Clear();
  uint32_t WriteIndex() const;
  bool Wrapped() const;

  // 9 bytes: enable (4), start (2), end (2), page (1). The ring is not stored.
  // A load that runs out of bytes keeps the fields read whole before the end
  // and throws platform::ArchiveError.
  void Serialize(platform::Archive& ar);

 private:
  static constexpr uint64_t kEnableBit = uint64_t(1) << 40;
  // What a change posted to the machine finds when it runs: mails may run
  // after this trace has been detached or destroyed.
  struct MachineLink {
    CTraceOptions* self = nullptr;  // compared always, used only while alive
    std::atomic<bool> alive{true};
    std::atomic<sim::Simulator*> machine{nullptr};
  };
  // What a run records, handed into the ring when each CPU run ends.
  class RunRecorder final : public sim::TraceTap {
   public:
    explicit RunRecorder(CTraceOptions& owner) : m_owner(owner) {}

   private:
    void Deliver(uint64_t skipped, std::span<const sim::TraceRecord> older, std::span<const sim::TraceRecord> newer) override;
    CTraceOptions& m_owner;
  };
  static void PointMachine(sim::Simulator* sim, std::shared_ptr<MachineLink> link);
  static uint64_t Pack(const TraceSettings& s);
  static TraceSettings Unpack(uint64_t v);
  static sim::TraceRange RangeOf(const TraceSettings& s) { return {s.page, s.start, s.end}; }

  std::atomic<uint64_t> m_settings;
  mutable std::mutex m_lock;
  platform::RingLog<TraceEntry, kEntries> m_ring;  // guarded by m_lock
  TraceEntry m_pending;  // the writer's, between Record and Advance
  RunRecorder m_run{*this};  // the writer's
  std::shared_ptr<MachineLink> m_link;
};

}  // namespace calcdbg
