/*
 * Puts one mutex around each access to the ring of link bytes and turns copied entries into text.
 * A vector such as Snapshot returns feeds IoBufferLines, whose lines IoBufferText joins; neither
 * formatter takes the lock.
 */
#include "sim/link/io_buffer.h"

#include <cstdio>

namespace sim {

CIOBuffer::CIOBuffer() = default;

void CIOBuffer::Store(uint8_t direction, uint8_t value) {
  std::lock_guard lock(m_);
  m_ring.AtWrite() = {direction, value};
}

void CIOBuffer::Advance() {
  std::lock_guard lock(m_);
  m_ring.Advance();
}

// Writes to the ring directly because Store and Advance each lock m_, which is not recursive.
void CIOBuffer::Log(uint8_t direction, uint8_t value) {
  if (!IsEnabled()) return;
  std::lock_guard lock(m_);
  m_ring.AtWrite() = {direction, value};
  m_ring.Advance();
}

// The lock is dropped between First and Next, so a writer may log in between; Snapshot avoids
// that.
std::optional<IOBufferEntry> CIOBuffer::First() {
  std::lock_guard lock(m_);
  return m_ring.First();
}

std::optional<IOBufferEntry> CIOBuffer::Next() {
  std::lock_guard lock(m_);
  return m_ring.Next();
}

std::vector<IOBufferEntry> CIOBuffer::Snapshot() const {
  std::lock_guard lock(m_);
  return m_ring.Snapshot();
}

void CIOBuffer::Reset() {
  std::lock_guard lock(m_);
  m_ring.Reset([](IOBufferEntry& e) { e = IOBufferEntry{0, 0xFF}; });
}

uint32_t CIOBuffer::WriteIndex() const {
  std::lock_guard lock(m_);
  return m_ring.WriteIndex();
}

bool CIOBuffer::Wrapped() const {
  std::lock_guard lock(m_);
  return m_ring.Wrapped();
}

std::vector<std::string> IoBufferLines(const std::vector<IOBufferEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  // The longest line needs 7 bytes: two tabs, four characters and the terminator.
  char buf[16];
  for (const auto& e : entries) {
    // {1, 0x0A} gives "0x0A"; any direction other than 1 is indented into the Receive column.
    std::snprintf(buf, sizeof buf, e.direction == 1 ? "0x%02X" : "\t\t0x%02X", e.value);
    lines.emplace_back(buf);
  }
  return lines;
}

std::string IoBufferText(const std::vector<std::string>& lines) {
  std::string text = "Send\t\tReceive\n";
  for (const auto& l : lines) text += l + "\n";
  return text;
}

}  // namespace sim
