#include "sim/link/io_buffer.h"

#include <cstdio>

CIOBuffer::CIOBuffer() : m_entries(kEntries) {}

void CIOBuffer::Store(uint8_t direction, uint8_t value) {
  std::lock_guard lock(m_);
  m_entries[m_nWrite] = {direction, value};
}

void CIOBuffer::Advance() {
  std::lock_guard lock(m_);
  if (++m_nWrite >= kEntries) {
    m_nWrite = 0;
    m_bWrapped = 1;
  }
}

void CIOBuffer::Log(uint8_t direction, uint8_t value) {
  if (!IsEnabled()) return;
  std::lock_guard lock(m_);
  m_entries[m_nWrite] = {direction, value};
  if (++m_nWrite >= kEntries) {
    m_nWrite = 0;
    m_bWrapped = 1;
  }
}

std::optional<IOBufferEntry> CIOBuffer::First() {
  std::lock_guard lock(m_);
  if (m_bWrapped) {
    m_nRead = m_nWrite + 1 >= kEntries ? 0 : m_nWrite + 1;
    return m_entries[m_nWrite];
  }
  if (m_nWrite == 0) return std::nullopt;
  m_nRead = 1;
  return m_entries[0];
}

std::optional<IOBufferEntry> CIOBuffer::Next() {
  std::lock_guard lock(m_);
  if (m_nRead >= kEntries) m_nRead = 0;
  if (m_nRead == m_nWrite) return std::nullopt;
  return m_entries[m_nRead++];
}

std::vector<IOBufferEntry> CIOBuffer::Snapshot() const {
  std::lock_guard lock(m_);
  std::vector<IOBufferEntry> out;
  if (m_bWrapped) {
    out.reserve(kEntries);
    out.insert(out.end(), m_entries.begin() + m_nWrite, m_entries.end());
    out.insert(out.end(), m_entries.begin(), m_entries.begin() + m_nWrite);
  } else {
    out.assign(m_entries.begin(), m_entries.begin() + m_nWrite);
  }
  return out;
}

void CIOBuffer::Reset() {
  std::lock_guard lock(m_);
  std::fill(m_entries.begin(), m_entries.end(), IOBufferEntry{0, 0xFF});
  m_nWrite = m_nRead = 0;
  m_bWrapped = 0;
}

uint32_t CIOBuffer::WriteIndex() const {
  std::lock_guard lock(m_);
  return m_nWrite;
}

bool CIOBuffer::Wrapped() const {
  std::lock_guard lock(m_);
  return m_bWrapped != 0;
}

std::vector<std::string> IoBufferLines(const std::vector<IOBufferEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  char buf[16];
  for (const auto& e : entries) {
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
