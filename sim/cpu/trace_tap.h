#pragma once
// The execution trace as Cz80::Run records it: before each instruction it
// runs, Run asks the tap whether the PC lies in the traced range on the
// traced page and, if so, notes the PC and the 5 bytes there in a staging
// ring of its own; when Run returns, the tap hands the newest of them, oldest
// first, to its owner (Deliver), which puts them into the trace the user
// reads. So a traced instruction costs a few loads and one 12-byte store, and
// the owner's lock is taken once per run instead of once per instruction.
//
// The page of the PC's bank is looked up once per bank map, not once per
// instruction: the tap keeps, for each of the four banks, the part of the
// range that bank can hold and the bank's direct read window, and looks them
// up again whenever the gate array rebuilds its windows (its map generation
// moved) and at the start of every run. A bank without an open read window
// (its map changes with the address, or its first access is still due) is
// looked up instruction by instruction.
//
// What is recorded is exactly what a step with the trace records
// (Simulator::Step): the address, and the bytes of the PC's store from the
// PC's byte on, as they were before the instruction ran; bytes past the end
// of the store read as erased flash (0xFF). Both sides use PeekAddrInfo, so
// looking never changes the machine.
//
// Threads: the tap belongs to the thread that runs the CPU. Its owner sets
// the range there too (before handing the tap to a run); Deliver runs there.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "sim/hardware/gatearray_base.h"

// One traced instruction: its Z80 address (a 32-bit field; 0xFFFF marks an
// entry nothing was recorded into) and the 5 bytes at it before it ran.
namespace sim {

struct TraceRecord {
  uint32_t address = 0xFFFF;
  std::array<uint8_t, 5> bytes{};
  friend bool operator==(const TraceRecord&, const TraceRecord&) = default;
};

// The traced instructions: PC in [start, end] (inclusive; none when end <
// start) while the bank holding the PC shows page `page` (the page number
// GetAddrInfo gives, flash or RAM alike).
struct TraceRange {
  int32_t page = 0;
  uint16_t start = 0;
  uint16_t end = 0;
  bool Holds(int32_t atPage, uint16_t pc) const { return atPage == page && start <= pc && pc <= end; }
  friend bool operator==(const TraceRange&, const TraceRange&) = default;
};

// The 5 bytes at `info`'s byte (GetAddrInfo or PeekAddrInfo of the PC), those
// past the end of its store as 0xFF. False when the address has no store.
bool TraceBytesAt(const CAddrInfo& info, std::array<uint8_t, 5>& bytes);

class TraceTap {
 public:
  static constexpr uint32_t kStaged = 4096;  // a power of two

  virtual ~TraceTap() = default;

  // The range of the next run (the stepping thread, between runs).
  void SetRange(const TraceRange& range) { m_range = range; }
  const TraceRange& Range() const { return m_range; }

  // ---- Cz80::Run ----
  // Before a run: looks the banks up afresh.
  void Begin(GatearrayBase& hw) { Refresh(hw); }
  // Before the instruction at `pc` runs: records it when it is traced.
  void Before(uint16_t pc, GatearrayBase& hw) {
    if (hw.m_nMapGeneration != m_generation) [[unlikely]]
      Refresh(hw);
    const Bank& bank = m_banks[pc >> 14];
    if (static_cast<uint32_t>(pc) - bank.first >= bank.count) [[likely]]
      return;
    const uint32_t inBank = pc & (DirectBank::kBankSize - 1);
    if (bank.window && inBank <= DirectBank::kBankSize - 5) [[likely]] {
      TraceRecord& r = m_staged[m_count++ & (kStaged - 1)];
      r.address = pc;
      std::memcpy(r.bytes.data(), bank.window + inBank, r.bytes.size());
      return;
    }
    LookUp(pc, hw);
  }
  // After a run: delivers what it recorded.
  void Flush() {
    if (m_count) Hand();
  }
  // Instructions recorded and not yet delivered.
  uint32_t Pending() const { return m_count; }

 protected:
  // The `skipped` + older.size() + newer.size() instructions recorded since
  // the last delivery, in order: the first `skipped` of them no longer kept
  // (only when the staging ring was outrun: older and newer then hold
  // kStaged records), then the records of `older` and of `newer`.
  virtual void Deliver(uint64_t skipped, std::span<const TraceRecord> older, std::span<const TraceRecord> newer) = 0;

 private:
  // The part of the range bank b can hold ([first, first + count) of the
  // 16-bit addresses), and its read window's first byte when the whole bank
  // shows the traced page through it; with no window every PC in that part
  // is looked up.
  struct Bank {
    uint32_t first = 0;
    uint32_t count = 0;
    const uint8_t* window = nullptr;
  };
  void Refresh(GatearrayBase& hw);
  // A PC on the slow side: no window, or bytes that run past the page.
  [[gnu::cold, gnu::noinline]] void LookUp(uint16_t pc, GatearrayBase& hw);
  [[gnu::noinline]] void Hand();

  TraceRange m_range;
  uint32_t m_generation = 0;
  Bank m_banks[GatearrayBase::kBanks];
  uint32_t m_count = 0;  // recorded since the last delivery
  std::array<TraceRecord, kStaged> m_staged;
};

}  // namespace sim
