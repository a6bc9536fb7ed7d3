// Placing an operating system and applications in the simulated flash.
#include <algorithm>
#include <array>
#include <cstdio>

#include "sim/machine/simulator.h"

namespace sim {

namespace {

constexpr uint32_t kPage = MemStore::kPageSize;
constexpr size_t kHeaderBytes = 128;
// A header's fields end within its first 128 bytes; a name field that starts
// there reaches at most 17 bytes further.
constexpr size_t kHeaderWindow = 256;

}  // namespace

platform::Result Simulator::LoadOperatingSystem(std::span<const sim::FlashRecord> records,
                                                const std::function<void(size_t written)>& written) {
  const uint32_t pages = m_flash.GetSize() / kPage;
  for (const sim::FlashRecord& r : records) {
    if (r.page < pages) continue;
    char text[128];
    std::snprintf(text, sizeof text, "Intel HEX line %d: page 0x%02X is not in this model's flash (pages 0x00-0x%02X)",
                  r.line, unsigned{r.page}, pages - 1);
    return platform::Result::Fail(text);
  }
  m_flash.Erase();
  size_t count = 0;
  for (const sim::FlashRecord& r : records) {
    WriteFlashRecord(r.page, r.address, r.data);
    if (written) written(++count);
  }
  if (m_pModel->systemMark) m_flash.WriteRaw(kOsMarkOffset, kOsMark);
  // The system starts from its reset vector with the hardware in its reset
  // state (this erases the RAM, not the flash).
  m_cpu.Reset();
  m_lcd.Reset();
  return platform::Result::Ok();
}

void Simulator::WriteFlashRecord(uint32_t page, uint32_t address, std::span<const uint8_t> data) {
  const uint32_t base = page * kPage + (address & (kPage - 1));
  for (size_t i = 0; i < data.size(); ++i) m_flash.WriteRaw(base + static_cast<uint32_t>(i), data[i]);
}

platform::Result Simulator::LoadOperatingSystemFile(const std::string& path) {
  std::vector<sim::FlashRecord> records;
  if (platform::Result read = sim::ReadFlashImageFile(path, &records); !read.ok()) return read;
  if (platform::Result loaded = LoadOperatingSystem(records); !loaded.ok())
    return platform::Result::Fail("\"" + path + "\": " + loaded.message());
  return platform::Result::Ok();
}

void Simulator::FinishAppLoad() {
  const AppLoadFinish& f = m_pModel->appLoad;
  const uint32_t start = m_flash.Peek(f.probe) != 0 ? f.ifProbeSet : f.ifProbeClear;
  for (uint32_t i = 0; i < f.count; ++i) m_flash.WriteRaw(start + i, 0);
  if (!f.ramFlags) return;
  m_ram.WriteRaw(f.ramCleared, 0);
  m_ram.WriteRaw(f.ramMasked, m_ram.Peek(f.ramMasked) & 0x3F);
}

bool Simulator::ParseAppHeader(std::span<const uint8_t> p, std::string& name, int32_t& pages) {
  name.clear();
  pages = 1;
  bool found = false;
  const size_t limit = std::min(kHeaderBytes, p.size());
  size_t i = 0;
  while (i < limit && i + 1 < p.size()) {
    const uint16_t id = static_cast<uint16_t>(p[i] << 8 | p[i + 1]);
    i += 2;
    const uint16_t k = id & 0x7FF0;
    const size_t n = id & 0x0F;
    if (k > 0x90) break;
    if (k == 0x00 || k == 0x70) {
      i += 4;
    } else if (k == 0x40) {
      const size_t end = std::min(i + n, p.size());
      name.assign(p.begin() + static_cast<std::ptrdiff_t>(std::min(i, end)), p.begin() + static_cast<std::ptrdiff_t>(end));
      found = true;
      i += n;
    } else if (k == 0x80) {
      if (i < p.size()) pages = p[i];
      i += n;
    } else {
      i += n;
    }
  }
  return found;
}

bool Simulator::InAppArea(int32_t page) const {
  const int32_t lo = std::min(m_pModel->appFirst, m_pModel->appLast);
  const int32_t hi = std::max(m_pModel->appFirst, m_pModel->appLast);
  return page >= lo && page <= hi;
}

uint8_t Simulator::FirstByte(int32_t page) const { return m_flash.Peek(static_cast<uint32_t>(page) * kPage); }

// Page count of the header at `page` (1 when it names none); *named tells
// whether it has a name field.
static int32_t ReadHeader(const FlashStore& flash, int32_t page, std::string& name, bool* named) {
  std::array<uint8_t, kHeaderWindow> bytes;
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = flash.Peek(static_cast<uint32_t>(page) * kPage + static_cast<uint32_t>(i));
  int32_t count = 1;
  *named = Simulator::ParseAppHeader(bytes, name, count);
  return count;
}

void Simulator::ErasePage(int32_t page) {
  const uint32_t base = static_cast<uint32_t>(page) * kPage;
  for (uint32_t i = 0; i < kPage; ++i) m_flash.WriteRaw(base + i, 0xFF);
}

void Simulator::CopyPage(int32_t from, int32_t to) {
  const uint32_t src = static_cast<uint32_t>(from) * kPage, dst = static_cast<uint32_t>(to) * kPage;
  for (uint32_t i = 0; i < kPage; ++i) m_flash.WriteRaw(dst + i, m_flash.Read(src + i));
}

// Erases the `count` pages of the entry at `page` and moves the applications
// beyond it back into the gap. Never leaves the application area.
void Simulator::RemoveApp(int32_t page, int32_t count) {
  const int32_t step = m_pModel->appStep;
  for (int32_t i = 0; i < count && InAppArea(page + step * i); ++i) ErasePage(page + step * i);
  int32_t src = page + step * count, dst = page;
  while (InAppArea(src) && FirstByte(src) != 0xFF) {
    CopyPage(src, dst);
    ErasePage(src);
    src += step;
    dst += step;
  }
}

uint8_t Simulator::AllocateAppPages(const std::string& name, int32_t pages) {
  const int32_t step = m_pModel->appStep;
  const bool clearsZeroEntries = m_pModel->clearsZeroEntries;
  if (pages <= 0) return kNoPage;

  int32_t candidate = -1;
  int32_t p = m_pModel->appFirst;
  while (InAppArea(p)) {
    const uint8_t first = FirstByte(p);
    if (first == 0xFF) {
      candidate = p;
      break;
    }
    if (first == 0x80 || (clearsZeroEntries && first == 0x00)) {
      std::string found;
      bool named = false;
      const int32_t count = ReadHeader(m_flash, p, found, &named);
      // A header that claims no pages would hold the walk on this page for
      // ever; nothing behind it can be trusted either.
      if (count <= 0) break;
      if (first == 0x00 || (named && found == name)) {
        RemoveApp(p, count);
        continue;  // examine this page again
      }
      p += step * count;
      continue;
    }
    p += step;
  }
  if (candidate < 0) return kNoPage;

  for (int32_t i = 0; i < pages; ++i) {
    const int32_t q = candidate + step * i;
    if (!InAppArea(q) || FirstByte(q) != 0xFF) return kNoPage;
  }
  // The operating system marks its own pages; an application must keep a
  // distance of four pages from the mark.
  const int32_t flashPages = static_cast<int32_t>(m_flash.GetSize() / kPage);
  for (int32_t i = 0; i < pages + 4; ++i) {
    const int32_t q = candidate + step * i;
    if (q < 0 || q >= flashPages) break;
    if (FirstByte(q) == kOsMark) return kNoPage;
  }
  if (m_pModel->giltChip) m_pGateArray->SetPortValue(0x23, static_cast<uint8_t>(candidate - pages));
  return static_cast<uint8_t>(candidate);
}

}  // namespace sim
