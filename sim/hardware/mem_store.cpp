/*
 * Keeps a memory's bytes and, kFlagOffset further on in the same block, one flag byte for each,
 * plus a written mark per page. Read and Write update the flags and may raise a watch prompt,
 * while Peek and the dump look without leaving a trace. Bytes, flags and page marks are changed
 * through relaxed atomics once the store is built, so views may look while the machine runs.
 * FlashStore puts a command sequence in front of writes: a byte changes only after the right
 * unlock writes, and a read in between cancels them.
 */
#include "sim/hardware/mem_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/files.h"
#include "sim/hardware/sim_host.h"

namespace sim {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

// An unknown key gets the fallback model's sizes, so the caller always has sizes to build stores
// with.
StoreSizes StoreSizesFor(std::string_view modelKey) {
  const ModelInfo* model = FindModel(modelKey);
  return model ? model->sizes : FallbackModel().sizes;
}

MemStore::MemStore(uint32_t size, uint32_t pageFlagCount, bool ram)
    : m_nDumpEnd(size - 1),
      m_nSize(size),
      m_nMask(size - 1),
      m_nPageFlags(pageFlagCount),
      m_bRam(ram),
      m_block(FlaggedBlock::Allocate(size)),
      m_pBytes(m_block.get()),
      m_pFlags(m_block.get() + DirectBank::kFlagOffset),
      m_pPageWritten(new int32_t[pageFlagCount ? pageFlagCount : 1]()) {
  // Size - 1 doubles as the address mask, which works only for a power of two: 0x8000 gives
  // 0x7FFF, with every lower bit set.
  if (size == 0 || (size & (size - 1)) != 0) throw std::invalid_argument("store size must be a power of two");
  // A larger store would let its bytes run into the flag area that starts at kFlagOffset.
  if (size > DirectBank::kFlagOffset) throw std::invalid_argument("store too large");
  std::memset(m_pBytes, 0xFF, size);
  std::memset(m_pFlags, kAccessed, size);  // stored inverted: nothing accessed yet
}

void MemStore::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    // Only the stepping thread writes the bytes, and this runs on it.
    ar.Write(m_pBytes, m_nSize);
    return;
  }
  // The views read the bytes at any time (Peek): a load writes them byte by
  // byte as every other writer does, never with a plain copy that races
  // those reads. A cut archive throws before any byte changes.
  std::vector<uint8_t> bytes(m_nSize);
  ar.Read(bytes.data(), m_nSize);
  for (uint32_t o = 0; o < m_nSize; ++o) ByteRef(o).store(bytes[o], kRelaxed);
}

uint8_t MemStore::Read(uint32_t offset) {
  const uint32_t o = Wrap(offset);
  auto flag = FlagRef(o);
  const uint8_t f = flag.load(kRelaxed);
  // Stored kAccessed set: not yet accessed.
  if (f & (kAccessed | kReadWatch)) {
    if (f & kAccessed) flag.fetch_and(static_cast<uint8_t>(~kAccessed), kRelaxed);
    if (f & kReadWatch) WatchHit(o, false);
  }
  return ByteRef(o).load(kRelaxed);
}

uint8_t MemStore::Peek(uint32_t offset) const { return ByteRef(Wrap(offset)).load(kRelaxed); }

void MemStore::PeekRange(uint32_t offset, uint8_t* out, uint32_t n) const {
  for (uint32_t i = 0; i < n; ++i) out[i] = ByteRef(Wrap(offset + i)).load(kRelaxed);
}

void MemStore::Write(uint32_t offset, uint8_t value) {
  const uint32_t o = Wrap(offset);
  // The byte is stored before any watch prompt, so answering yes stops the machine after the write
  // and does not prevent it.
  ByteRef(o).store(value, kRelaxed);
  auto flag = FlagRef(o);
  const uint8_t f = flag.load(kRelaxed);
  if (f & kAccessed) flag.fetch_and(static_cast<uint8_t>(~kAccessed), kRelaxed);
  if (f & kWriteWatch) WatchHit(o, true);
  MarkPageWritten(o);
}

// Rounds the offset down to its page and returns that page's first byte. The result is null for a
// store smaller than a page; `written` stays null for a page beyond the counted marks, so the
// caller must test both.
uint8_t* MemStore::WindowPage(uint32_t offset, int32_t** written) {
  *written = nullptr;
  if (m_nSize < kPageSize) return nullptr;
  const uint32_t o = Wrap(offset) & ~(kPageSize - 1);
  const uint32_t page = o / kPageSize;
  if (page < m_nPageFlags) *written = &m_pPageWritten[page];
  return &m_pBytes[o];
}

// Only the start is wrapped: a caller walking the pointer must stop at the store's end itself, and
// what it does there touches no flags or page marks.
uint8_t* MemStore::GetBytePointer(uint32_t offset) { return &m_pBytes[Wrap(offset)]; }

void MemStore::ClearPageWritten(int32_t page) {
  // The sign is tested before the cast, and a page outside the counted marks is ignored.
  if (page < 0 || static_cast<uint32_t>(page) >= m_nPageFlags) return;
  std::atomic_ref<int32_t>(m_pPageWritten[page]).store(0, kRelaxed);
}

int32_t MemStore::IsPageWritten(int32_t page) const {
  if (page < 0 || static_cast<uint32_t>(page) >= m_nPageFlags) return 0;
  return std::atomic_ref<int32_t>(m_pPageWritten[page]).load(kRelaxed);
}

void MemStore::MarkPageWritten(uint32_t o) {
  const uint32_t page = o / kPageSize;
  if (page >= m_nPageFlags) return;
  std::atomic_ref<int32_t> written(m_pPageWritten[page]);
  // Testing first keeps repeated writes to a marked page from storing the same mark again.
  if (!written.load(kRelaxed)) written.store(1, kRelaxed);
}

void MemStore::Erase() {
  for (uint32_t o = 0; o < m_nSize; ++o) ByteRef(o).store(0xFF, kRelaxed);
}

// Resets the accessed and programmed marks only; read and write watches stay set. Each atomic
// update is made only where the bit has to change.
void MemStore::ClearMonitor() {
  for (uint32_t o = 0; o < m_nSize; ++o) {
    auto flag = FlagRef(o);
    const uint8_t f = flag.load(kRelaxed);
    if (!(f & kAccessed)) flag.fetch_or(kAccessed, kRelaxed);
    if (f & kProgrammed) flag.fetch_and(static_cast<uint8_t>(~kProgrammed), kRelaxed);
  }
}

// Changes the byte without marking it accessed or raising a watch prompt, but still marks the page
// as written.
void MemStore::WriteRaw(uint32_t offset, uint8_t value) {
  const uint32_t o = Wrap(offset);
  ByteRef(o).store(value, kRelaxed);
  MarkPageWritten(o);
}

uint8_t MemStore::GetFlags(uint32_t offset) const {
  // The XOR undoes the inverted storage, so callers see kAccessed set once the byte has been
  // accessed; the other bits pass unchanged.
  return static_cast<uint8_t>(FlagRef(Wrap(offset)).load(kRelaxed) ^ kAccessed);
}

// kAccessed is stored inverted: setting it clears the stored bit.
void MemStore::SetFlagBits(uint32_t offset, uint8_t mask) {
  auto flag = FlagRef(Wrap(offset));
  if (mask & ~kAccessed) flag.fetch_or(static_cast<uint8_t>(mask & ~kAccessed), kRelaxed);
  if (mask & kAccessed) flag.fetch_and(static_cast<uint8_t>(~kAccessed), kRelaxed);
}

// Mirror of SetFlagBits: clearing kAccessed sets its stored bit, while the other bits in the mask
// are simply cleared.
void MemStore::ClearFlagBits(uint32_t offset, uint8_t mask) {
  auto flag = FlagRef(Wrap(offset));
  if (mask & ~kAccessed) flag.fetch_and(static_cast<uint8_t>(~(mask & ~kAccessed)), kRelaxed);
  if (mask & kAccessed) flag.fetch_or(kAccessed, kRelaxed);
}

std::string MemStore::WatchPromptText(bool ram, bool write, uint32_t offset) {
  const unsigned page = (offset / kPageSize) & 0xFF;
  const unsigned inPage = offset & 0x3FFF;
  // RAM pages are shown where the operating system keeps them: page 0 in
  // bank C, page 1 in bank B, any other page in bank A (where a page register
  // brings it), so the shown address never reads like another page's.
  unsigned address = inPage;
  // RAM page 1 with in-page offset 0x0123 is shown as 0x8123; a flash offset stays 0x0123.
  if (ram) address += page == 0 ? 0xC000 : page == 1 ? 0x8000 : 0x4000;
  char text[160];
  std::snprintf(text, sizeof text,
                "Address watch point - When %s:%c:0x%02X::0x%04X - was hit. Do you want stop the simulator?",
                write ? "write" : "read", ram ? 'R' : 'F', page, address);
  return text;
}

void MemStore::WatchHit(uint32_t o, bool write) {
  // The question comes first in the condition, so it is asked even when no stop handler is set.
  if (sim::SimHost().AskYesNo(WatchPromptText(m_bRam, write, o)) && m_stopRequest) m_stopRequest();
}

std::string MemStore::DumpText() const {
  std::string out;
  // Both ends are inclusive; a reversed range or one past the store gives an empty text.
  if (m_nDumpStart > m_nDumpEnd || m_nDumpEnd >= m_nSize) return out;
  char buf[16];
  uint32_t inLine = 0;
  for (uint64_t o = m_nDumpStart; o <= m_nDumpEnd; ++o) {
    if (inLine == 0) {
      std::snprintf(buf, sizeof buf, "%08x: ", static_cast<unsigned>(o));
      out += buf;
    }
    std::snprintf(buf, sizeof buf, " %02x", Peek(static_cast<uint32_t>(o)));
    out += buf;
    ++inLine;
    // Lines break at multiples of 16, not after 16 bytes: a dump from 0x0A puts six bytes on its
    // first line and starts the next at 0x10.
    if ((o + 1) % 16 == 0) {
      out += '\n';
      inLine = 0;
    }
  }
  return out;
}

platform::Result MemStore::DumpToFile(const std::string& path) const {
  // Through a temporary file renamed over `path`, so a failed dump never
  // leaves half a file behind.
  return platform::ReplaceFile(path, DumpText());
}

// ---- flash ----

uint8_t FlashStore::Read(uint32_t offset) {
  // Any read ends a command sequence in progress, as on the real chip.
  m_nCommandState = 0;
  return MemStore::Read(offset);
}

void FlashStore::Write(uint32_t offset, uint8_t value) {
  const uint32_t o = Wrap(offset);
  const int32_t state = m_nCommandState;
  // Falling back to 0 first means a write that does not fit the sequence cancels it. Programming
  // runs through states 1, 2, 3 and then stores the fourth write's byte; a sector erase runs
  // through 1, 2, 5, 6, 7 and acts on the sixth write, whose offset picks the sector.
  m_nCommandState = 0;
  switch (state) {
    case 0:
      if (o == 0xAAAA && value == 0xAA) m_nCommandState = 1;
      break;
    case 1:
      if (o == 0x5555 && value == 0x55) m_nCommandState = 2;
      break;
    case 2:
      if (o == 0xAAAA && value == 0xA0) m_nCommandState = 3;
      else if (o == 0xAAAA && value == 0x90) m_nCommandState = 4;
      else if (o == 0xAAAA && value == 0x80) m_nCommandState = 5;
      break;
    case 3:
      Program(o, value);
      break;
    case 5:
      if (o == 0xAAAA && value == 0xAA) m_nCommandState = 6;
      break;
    case 6:
      if (o == 0x5555 && value == 0x55) m_nCommandState = 7;
      break;
    case 7:
      if (o == 0xAAAA && value == 0x10) sim::SimHost().Message("Erasing chip");  // contents are kept
      else if (value == 0x30) EraseSector(o);
      break;
    default:  // 4 (identification) ends with any write
      break;
  }
}

void FlashStore::Program(uint32_t o, uint8_t value) {
  ByteRef(o).store(value, kRelaxed);
  // fetch_or returns the flags from before, which is enough here because only kProgrammed changes,
  // not the watch bit.
  const uint8_t f = FlagRef(o).fetch_or(kProgrammed, kRelaxed);
  if (f & kWriteWatch) WatchHit(o, true);
  MarkPageWritten(o);
}

void FlashStore::FindSector(uint32_t offset, uint32_t& start, uint32_t& size) const {
  const uint32_t o = Wrap(offset);
  // The top 64 KB is split into sectors of 32, 8, 8 and 16 KB; below it they are 64 KB each, and a
  // store under 64 KB is one sector. In a 512 KB store top is 0x70000, so offset 0x7B000 falls in
  // the sector at 0x7A000 of size 0x2000.
  const uint32_t top = GetSize() >= 0x10000 ? GetSize() - 0x10000 : 0;
  if (GetSize() < 0x10000 || o < top) {
    start = o & ~0xFFFFu;
    size = GetSize() < 0x10000 ? GetSize() : 0x10000;
    return;
  }
  const uint32_t rel = o - top;
  if (rel < 0x8000) { start = top; size = 0x8000; }
  else if (rel < 0xA000) { start = top + 0x8000; size = 0x2000; }
  else if (rel < 0xC000) { start = top + 0xA000; size = 0x2000; }
  else { start = top + 0xC000; size = 0x4000; }
}

void FlashStore::EraseSector(uint32_t o) {
  // Any offset inside the sector will do. The bounds stay in the members after the erase, and
  // flags and page marks are left as they were.
  FindSector(o, m_nSectorStart, m_nSectorSize);
  for (uint32_t i = 0; i < m_nSectorSize; ++i) ByteRef(m_nSectorStart + i).store(0xFF, kRelaxed);
}

}  // namespace sim
