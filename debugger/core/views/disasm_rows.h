#pragma once
// The disassembly view's engine: the four 16 KB banks of the Z80 address
// space decoded from the pages mapped there, one instruction a line, the
// rows the widget paints (address, marks, bytes, text), line lookup, the
// scroll position and the context commands. The widget only paints rows and
// forwards clicks.
//
// A bank is decoded again only when its page or RAM flag changed, its page
// was written, or symbols were reloaded. The written flags of all four banks
// come from one snapshot; a flag is cleared before the bank's bytes are
// copied, so a write that lands meanwhile is either in the copy or flags the
// page again. The bytes are copied with the store's peek, and an instruction
// that starts near the end of a store reads 0xFF past it.
//
// Lines are numbered from 1 across the banks in bank order. UI thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/core/views/view_breakpoints.h"
#include "debugger/core/views/view_machine.h"
#include "debugger/core/views/z80_disasm.h"

namespace calcdbg {

struct DisasmLine {
  uint32_t key = 0;  // page << 16 | Z80 address
  std::string bytes;
  std::string text;
};

struct CDisasmBank {
  std::vector<DisasmLine> m_lines;
  int32_t m_nPage = -1;   // -1 until the first decoding
  uint8_t m_bRam = 255;   // 255 until the first decoding
  int32_t Lines() const { return static_cast<int32_t>(m_lines.size()); }
};

// One painted row.
struct DisasmRow {
  std::string address;  // "%06X" of the key
  std::string bytes;
  std::string text;
  BreakpointMark mark = BreakpointMark::kNone;
  bool pc = false;  // drawn over the mark
};

struct DisasmHit {
  uint8_t ram = 0;
  int32_t page = 0;
  uint16_t address = 0;
};

enum class DisasmCommand : uint8_t { kSet, kClear, kEnable, kDisable };

inline constexpr std::string_view kAddressOutOfRange = "Address value out of range: 0 - FFFF";

class DisasmModel {
 public:
  explicit DisasmModel(CZ80Disasm& disasm) : m_disasm(disasm) {}

  // Decodes what changed; returns a mask of the banks decoded (bit k: bank k).
  int RefreshBanks(const MachineSnapshot& snap, bool reloadSymbols = false);
  const CDisasmBank& Bank(int k) const { return m_banks[static_cast<size_t>(k)]; }
  int32_t TotalLines() const;
  const DisasmLine* Line(int32_t n, int* bank = nullptr) const;  // 1-based
  // The line at `address`, or the one that covers it; -1 when none.
  int32_t FindLine(uint16_t address) const;

  // ---- scrolling (pos is the 1-based line in the top row) ----
  void SetRows(int32_t rows) { m_nRows = rows < 1 ? 1 : rows; ClampPos(); }
  int32_t Rows() const { return m_nRows; }
  int32_t Pos() const { return m_nPos; }
  int32_t MaxPos() const;
  void SetPos(int32_t pos) { m_nPos = pos; ClampPos(); }
  // Scrolls so that line n is in the second row unless it is visible; true
  // when the position changed.
  bool ScrollToLine(int32_t n);
  bool EnsurePcVisible(uint16_t pc);

  // The rows from the top row on (at most rows + 1: the partial row too).
  std::vector<DisasmRow> VisibleRows(uint16_t pc, ViewBreakpoints* bps) const;
  // The line under visible row r (from 1).
  std::optional<DisasmHit> HitTest(int32_t row) const;
  // A context command on visible row r; true when the breakpoints changed.
  bool Command(DisasmCommand cmd, int32_t row, ViewBreakpoints& bps) const;
  // Go To Address: "%x" of the text, low 16 bits; nothing when no number.
  static std::optional<uint16_t> ParseAddress(std::string_view text);

 private:
  void DisassembleBank(int k, const BankView& bank);
  void ClampPos();

  CZ80Disasm& m_disasm;
  std::array<CDisasmBank, 4> m_banks;
  int32_t m_nPos = 1;
  int32_t m_nRows = 1;
};

}  // namespace calcdbg
