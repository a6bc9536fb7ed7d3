#include "debugger/core/views/disasm_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "sim/hardware/mem_store.h"

namespace calcdbg {

namespace {
constexpr uint32_t kBank = 0x4000;
}  // namespace

int DisasmModel::RefreshBanks(const MachineSnapshot& snap, bool reloadSymbols) {
  if (!snap.valid) return 0;
  int decoded = 0;
  for (int k = 0; k < 4; ++k) {
    const BankView& b = snap.banks[static_cast<size_t>(k)];
    const CDisasmBank& mine = m_banks[static_cast<size_t>(k)];
    if (!b.store) continue;
    if (reloadSymbols || b.pageWritten || b.ram != mine.m_bRam || b.page != mine.m_nPage) decoded |= 1 << k;
  }
  // Flags first (all of them, so a page mapped in two banks is decoded in
  // both), bytes after.
  for (int k = 0; k < 4; ++k) {
    const BankView& b = snap.banks[static_cast<size_t>(k)];
    if ((decoded & (1 << k)) && b.pageWritten) b.store->ClearPageWritten(b.page);
  }
  for (int k = 0; k < 4; ++k)
    if (decoded & (1 << k)) DisassembleBank(k, snap.banks[static_cast<size_t>(k)]);
  if (decoded) ClampPos();
  return decoded;
}

void DisasmModel::DisassembleBank(int k, const BankView& b) {
  CDisasmBank& bank = m_banks[static_cast<size_t>(k)];
  bank.m_nPage = b.page;
  bank.m_bRam = b.ram;
  bank.m_lines.clear();
  // The bank and the bytes that follow it in the store (an instruction may
  // run past the bank); DisassembleAt pads past the copy's end.
  std::vector<uint8_t> bytes(kBank + CZ80Disasm::kMaxLength);
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = PeekStore(*b.store, b.offset + i);
  const uint32_t page = static_cast<uint32_t>(b.page) & 0xFFFF;
  for (uint32_t offset = 0; offset < kBank;) {
    const uint16_t address = static_cast<uint16_t>(k * kBank + offset);
    m_disasm.DisassembleAt(bytes, offset, address);
    bank.m_lines.push_back({page << 16 | address, m_disasm.m_strBytes, m_disasm.m_strText});
    offset += static_cast<uint32_t>(std::max(m_disasm.m_nLength, 1));
  }
}

int32_t DisasmModel::TotalLines() const {
  int32_t n = 0;
  for (const CDisasmBank& b : m_banks) n += b.Lines();
  return n;
}

const DisasmLine* DisasmModel::Line(int32_t n, int* bankOut) const {
  if (n < 1) return nullptr;
  for (int k = 0; k < 4; ++k) {
    const CDisasmBank& b = m_banks[static_cast<size_t>(k)];
    if (n <= b.Lines()) {
      if (bankOut) *bankOut = k;
      return &b.m_lines[static_cast<size_t>(n - 1)];
    }
    n -= b.Lines();
  }
  return nullptr;
}

int32_t DisasmModel::FindLine(uint16_t a) const {
  int32_t n = 0;
  for (const CDisasmBank& b : m_banks)
    for (const DisasmLine& l : b.m_lines) {
      ++n;
      const uint16_t la = static_cast<uint16_t>(l.key);
      if (la == a) return n;
      if (la > a) return n - 1 >= 1 ? n - 1 : -1;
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
    const DisasmLine* l = Line(m_nPos + i, &k);
    if (!l) break;
    DisasmRow r;
    char text[16];
    std::snprintf(text, sizeof text, "%06X", l->key & 0xFFFFFFu);
    r.address = text;
    r.bytes = l->bytes;
    r.text = l->text;
    const uint16_t a = static_cast<uint16_t>(l->key);
    if (bps) {
      int32_t index = -1;
      const CDisasmBank& b = m_banks[static_cast<size_t>(k)];
      r.mark = bps->FindBreakpoint(b.m_bRam, b.m_nPage, a, &index);
    }
    r.pc = a == pc;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::optional<DisasmHit> DisasmModel::HitTest(int32_t row) const {
  if (row < 1) return std::nullopt;
  int k = 0;
  const DisasmLine* l = Line(m_nPos + row - 1, &k);
  if (!l) return std::nullopt;
  const CDisasmBank& b = m_banks[static_cast<size_t>(k)];
  return DisasmHit{b.m_bRam, b.m_nPage, static_cast<uint16_t>(l->key)};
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
  // As "%x" reads it: leading blanks, an optional sign and "0x", then at
  // least one hex digit; the rest is ignored.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2])))
    i += 2;
  uint32_t v = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    v = v << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  if (digits == 0) return std::nullopt;
  if (negative) v = 0u - v;
  return static_cast<uint16_t>(v);
}

}  // namespace calcdbg
