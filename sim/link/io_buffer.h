#pragma once
// The link byte log: the last 65,536 bytes that crossed the cable bridge
// between the simulated calculator and a real one, each with its direction.
// The run thread writes it (the cable poll); the user-interface thread lists,
// clears and saves it, also while the machine runs. A lock guards the ring:
// the writer is the cable poll, far off the hot path.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ring_log.h"

namespace sim {

struct IOBufferEntry {
  uint8_t direction = 0;  // 1: sent by the calculator to the cable; 0: from the cable to it
  uint8_t value = 0xFF;
  friend bool operator==(const IOBufferEntry&, const IOBufferEntry&) = default;
};

class CIOBuffer {
 public:
  static constexpr uint32_t kEntries = 65536;

  CIOBuffer();

  bool IsEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
  void SetEnabled(bool on) { m_bEnabled.store(on, std::memory_order_relaxed); }
  // The writer's two steps for every byte moved while enabled.
  void Store(uint8_t direction, uint8_t value);
  void Advance();
  // Store then Advance under one lock, when enabled; what the cable poll calls.
  void Log(uint8_t direction, uint8_t value);

  // Iteration, oldest entry first: exactly the bytes stored.
  std::optional<IOBufferEntry> First();
  std::optional<IOBufferEntry> Next();
  // Every stored entry, oldest first, read under the lock in one go.
  std::vector<IOBufferEntry> Snapshot() const;
  void Reset();

  uint32_t WriteIndex() const;
  bool Wrapped() const;

 private:
  mutable std::mutex m_;
  std::atomic<bool> m_bEnabled{false};
  platform::RingLog<IOBufferEntry, kEntries> m_ring;  // guarded by m_
};

// The dialog's lines: "0x%02X" in the Send column, "\t\t0x%02X" in the Receive column.
std::vector<std::string> IoBufferLines(const std::vector<IOBufferEntry>& entries);
// The saved file: the heading line, then every line, each with a line end.
std::string IoBufferText(const std::vector<std::string>& lines);

}  // namespace sim
