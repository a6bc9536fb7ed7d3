#include "debugger/core/views/disasm_rows.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "debugger/core/views/symbol_table.h"
#include "sim/hardware/mem_store.h"

namespace calcdbg {

namespace {
constexpr uint32_t kBank = 0x4000;

// Instruction lengths as the decoder's handlers read them: 0 in `first`
// means "look further" (the prefixes and CALL, whose CALL 0050h form is the
// five-byte B_JUMP).
struct LengthTables {
  std::array<uint8_t, 256> first{};
  std::array<uint8_t, 256> ed{};       // after 0xED
  std::array<uint8_t, 256> indexed{};  // after 0xDD or 0xFD
  LengthTables() {
    first.fill(1);
    for (uint8_t op : {0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x36, 0x3E, 0xC6, 0xCE, 0xD3, 0xD6, 0xDB, 0xDE,
                       0xE6, 0xEE, 0xF6, 0xFE, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38})
      first[op] = 2;
    for (uint8_t op : {0x01, 0x11, 0x21, 0x31, 0x22, 0x2A, 0x32, 0x3A, 0xC2, 0xC3, 0xC4, 0xCA, 0xCC,
                       0xD2, 0xD4, 0xDA, 0xDC, 0xE2, 0xE4, 0xEA, 0xEC, 0xF2, 0xF4, 0xFA, 0xFC})
      first[op] = 3;
    first[0xEF] = 3;  // B_CALL and its entry
    first[0xCB] = 2;
    first[0xCD] = first[0xDD] = first[0xED] = first[0xFD] = 0;
    // The ED forms that print a number carry a word.
    for (int b = 0; b < 256; ++b)
      ed[static_cast<size_t>(b)] = EdTableText(static_cast<uint8_t>(b)).find('%') == std::string_view::npos ? 2 : 4;
    indexed.fill(2);  // the plain forms, and the prefix with a byte that is no indexed form
    for (uint8_t op : {0x21, 0x22, 0x2A, 0x36, 0xCB}) indexed[op] = 4;
    for (uint8_t op : {0x34, 0x35, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x70, 0x71, 0x72, 0x73, 0x74,
                       0x75, 0x77, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE})
      indexed[op] = 3;
  }
};

const LengthTables& Lengths() {
  static const LengthTables tables;
  return tables;
}

inline int32_t LengthAt(const LengthTables& t, const uint8_t* p) {
  const uint8_t n = t.first[p[0]];
  if (n != 0) return n;
  switch (p[0]) {
    case 0xCD: return p[1] == 0x50 && p[2] == 0x00 ? 5 : 3;
    case 0xED: return t.ed[p[1]];
    default: return t.indexed[p[1]];  // 0xDD, 0xFD
  }
}
}  // namespace

int32_t InstructionLength(const uint8_t* p) { return LengthAt(Lengths(), p); }

int DisasmModel::RefreshBanks(const MachineSnapshot& snap, bool reloadSymbols) {
  if (!snap.valid) return 0;
  int taken = 0;
  for (int k = 0; k < 4; ++k) {
    const BankView& b = snap.banks[static_cast<size_t>(k)];
    const CDisasmBank& mine = m_banks[static_cast<size_t>(k)];
    if (!b.store) continue;
    if (reloadSymbols || b.pageWritten || b.ram != mine.m_bRam || b.page != mine.m_nPage) taken |= 1 << k;
  }
  // Flags first (all of them, so a page mapped in two banks is taken in
  // both), bytes after.
  for (int k = 0; k < 4; ++k) {
    const BankView& b = snap.banks[static_cast<size_t>(k)];
    if ((taken & (1 << k)) && b.pageWritten) b.store->ClearPageWritten(b.page);
  }
  for (int k = 0; k < 4; ++k)
    if (taken & (1 << k)) TakeBank(k, snap.banks[static_cast<size_t>(k)]);
  if (taken) ClampPos();
  return taken;
}

void DisasmModel::TakeBank(int k, const BankView& b) {
  CDisasmBank& bank = m_banks[static_cast<size_t>(k)];
  bank.m_nPage = b.page;
  bank.m_bRam = b.ram;
  // The bank and the bytes that follow it in the store (an instruction may
  // run past the bank); 0xFF past the store's end.
  std::vector<uint8_t>& fresh = m_scratch;
  fresh.resize(kBank + CZ80Disasm::kMaxLength);
  const sim::MemStore& store = *b.store;
  const uint32_t size = store.GetSize();
  const uint32_t inStore = b.offset < size ? std::min<uint32_t>(size - b.offset, static_cast<uint32_t>(fresh.size())) : 0;
  store.PeekRange(b.offset, fresh.data(), inStore);
  std::fill(fresh.begin() + inStore, fresh.end(), uint8_t{0xFF});
  // Only the lines over the bytes that changed are walked again.
  size_t first = 0, end = fresh.size();
  if (bank.m_bytes.size() == fresh.size()) {
    const auto diff = std::mismatch(fresh.begin(), fresh.end(), bank.m_bytes.begin());
    first = static_cast<size_t>(diff.first - fresh.begin());
    while (end > first && fresh[end - 1] == bank.m_bytes[end - 1]) --end;
  } else {
    bank.m_starts.clear();
  }
  bank.m_bytes.swap(fresh);
  if (first < end) Walk(bank, first, end);
}

void DisasmModel::Walk(CDisasmBank& bank, size_t first, size_t end) {
  // An instruction's length depends only on its own bytes, so the lines
  // that end before `first` stand. From the line over `first` on, the walk
  // is done again until it is past `end` on a line where the old walk
  // started one too: from there on both walks are the same.
  std::vector<uint16_t>& starts = bank.m_starts;
  const auto over = std::upper_bound(starts.begin(), starts.end(), static_cast<uint16_t>(first));  // first < 0x4005
  const size_t keep = over == starts.begin() ? 0 : static_cast<size_t>(over - starts.begin()) - 1;
  std::vector<uint16_t>& tail = m_tail;
  tail.assign(starts.begin() + static_cast<std::ptrdiff_t>(keep), starts.end());  // the old walk from there
  starts.resize(keep);
  starts.reserve(kBank);
  const LengthTables& lengths = Lengths();
  const uint8_t* bytes = bank.m_bytes.data();
  size_t old = 0;
  for (uint32_t offset = tail.empty() ? 0 : tail.front(); offset < kBank;) {
    if (offset >= end) {
      while (old < tail.size() && tail[old] < offset) ++old;
      if (old < tail.size() && tail[old] == offset) {
        starts.insert(starts.end(), tail.begin() + static_cast<std::ptrdiff_t>(old), tail.end());
        return;
      }
    }
    starts.push_back(static_cast<uint16_t>(offset));
    ++m_nWalked;
    offset += static_cast<uint32_t>(LengthAt(lengths, bytes + offset));
  }
}

uint32_t DisasmModel::KeyOf(int k, int32_t index) const {
  const CDisasmBank& b = m_banks[static_cast<size_t>(k)];
  const uint32_t page = static_cast<uint32_t>(b.m_nPage) & 0xFFFF;
  return page << 16 | (static_cast<uint32_t>(k) * kBank + b.m_starts[static_cast<size_t>(index)]);
}

DisasmLine DisasmModel::LineAt(int k, int32_t index) const {
  if (k < 0 || k > 3) return {};
  const CDisasmBank& b = m_banks[static_cast<size_t>(k)];
  if (index < 0 || index >= b.Lines()) return {};
  const uint32_t key = KeyOf(k, index);
  ++m_nDecoded;
  m_disasm.DisassembleOne(&b.m_bytes[b.m_starts[static_cast<size_t>(index)]], static_cast<uint16_t>(key));
  return {key, m_disasm.m_strBytes, m_disasm.m_strText};
}

std::vector<DisasmLine> DisasmModel::BankLines(int k) const {
  std::vector<DisasmLine> out;
  if (k < 0 || k > 3) return out;
  const int32_t n = m_banks[static_cast<size_t>(k)].Lines();
  out.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) out.push_back(LineAt(k, i));
  return out;
}

int32_t DisasmModel::TotalLines() const {
  int32_t n = 0;
  for (const CDisasmBank& b : m_banks) n += b.Lines();
  return n;
}

bool DisasmModel::Locate(int32_t n, int* bank, int32_t* index) const {
  if (n < 1) return false;
  for (int k = 0; k < 4; ++k) {
    const int32_t lines = m_banks[static_cast<size_t>(k)].Lines();
    if (n <= lines) {
      *bank = k;
      *index = n - 1;
      return true;
    }
    n -= lines;
  }
  return false;
}

std::optional<DisasmLine> DisasmModel::Line(int32_t n, int* bankOut) const {
  int k = 0;
  int32_t index = 0;
  if (!Locate(n, &k, &index)) return std::nullopt;
  if (bankOut) *bankOut = k;
  return LineAt(k, index);
}

int32_t DisasmModel::FindLine(uint16_t a) const {
  // Addresses rise from line to line across the banks: the first line at
  // `a`, else the one before the first line past it.
  int32_t before = 0;  // lines of the banks before bank k
  for (int k = 0; k < 4; ++k) {
    const CDisasmBank& b = m_banks[static_cast<size_t>(k)];
    if (b.m_starts.empty()) continue;
    const uint32_t base = static_cast<uint32_t>(k) * kBank;
    if (base + b.m_starts.front() > a) return before >= 1 ? before : -1;
    if (base + b.m_starts.back() >= a) {
      const uint16_t offset = static_cast<uint16_t>(a - base);
      const auto it = std::upper_bound(b.m_starts.begin(), b.m_starts.end(), offset);
      return before + static_cast<int32_t>(it - b.m_starts.begin());
    }
    before += b.Lines();
  }
  return -1;
}

int32_t DisasmModel::MaxPos() const { return std::max(1, TotalLines() - m_nRows + 1); }

void DisasmModel::ClampPos() { m_nPos = std::clamp(m_nPos, 1, MaxPos()); }

bool DisasmModel::ScrollToLine(int32_t n) {
  if (n < 1) return false;
  if (n >= m_nPos && n <= m_nPos + m_nRows - 1) return false;
  const int32_t old = m_nPos;
  SetPos(n - 1);
  return m_nPos != old;
}

bool DisasmModel::EnsurePcVisible(uint16_t pc) {
  const int32_t n = FindLine(pc);
  return n != -1 && ScrollToLine(n);
}

std::vector<DisasmRow> DisasmModel::VisibleRows(uint16_t pc, ViewBreakpoints* bps) const {
  std::vector<DisasmRow> rows;
  for (int32_t i = 0; i <= m_nRows; ++i) {
    int k = 0;
    int32_t index = 0;
    if (!Locate(m_nPos + i, &k, &index)) break;
    DisasmLine l = LineAt(k, index);
    DisasmRow r;
    char text[16];
    std::snprintf(text, sizeof text, "%06X", l.key & 0xFFFFFFu);
    r.address = text;
    r.bytes = std::move(l.bytes);
    r.text = std::move(l.text);
    const uint16_t a = static_cast<uint16_t>(l.key);
    if (bps) {
      int32_t bpIndex = -1;
      const CDisasmBank& b = m_banks[static_cast<size_t>(k)];
      r.mark = bps->FindBreakpoint(b.m_bRam, b.m_nPage, a, &bpIndex);
    }
    r.pc = a == pc;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::optional<DisasmHit> DisasmModel::HitTest(int32_t row) const {
  if (row < 1) return std::nullopt;
  int k = 0;
  int32_t index = 0;
  if (!Locate(m_nPos + row - 1, &k, &index)) return std::nullopt;
  const CDisasmBank& b = m_banks[static_cast<size_t>(k)];
  return DisasmHit{b.m_bRam, b.m_nPage, static_cast<uint16_t>(KeyOf(k, index))};
}

bool DisasmModel::Command(DisasmCommand cmd, int32_t row, ViewBreakpoints& bps) const {
  const std::optional<DisasmHit> hit = HitTest(row);
  if (!hit) return false;
  int32_t index = -1;
  const BreakpointMark mark = bps.FindBreakpoint(hit->ram, hit->page, hit->address, &index);
  switch (cmd) {
    case DisasmCommand::kSet:
      if (mark != BreakpointMark::kNone) return false;
      bps.AddBreakpoint(hit->ram, hit->page, hit->address, true);
      return true;
    case DisasmCommand::kClear:
      if (mark == BreakpointMark::kNone) return false;
      bps.RemoveBreakpoint(index);
      return true;
    case DisasmCommand::kEnable:
      if (mark != BreakpointMark::kDisabled) return false;
      bps.EnableBreakpoint(index);
      return true;
    case DisasmCommand::kDisable:
      if (mark != BreakpointMark::kEnabled) return false;
      bps.DisableBreakpoint(index);
      return true;
  }
  return false;
}

std::optional<uint16_t> DisasmModel::ParseAddress(std::string_view text) {
  const std::optional<uint32_t> v = ScanHex(text);
  if (!v) return std::nullopt;
  return static_cast<uint16_t>(*v);
}

}  // namespace calcdbg
