#pragma once
// The disassembly view's engine: the four 16 KB banks of the Z80 address
// space decoded from the pages mapped there, one instruction a line, the
// rows the widget paints (address, marks, bytes, text), line lookup, the
// scroll position and the context commands. The widget only paints rows and
// forwards clicks.
//
// What a refresh costs is what the view shows. A bank is taken again only
// when its page or RAM flag changed, its page was written, or symbols were
// reloaded; taking it copies its 16 KB and, over the bytes that differ from
// the last copy, walks the instruction lengths again (InstructionLength: a
// table look-up a line, no text) to know where each line starts. The texts
// -- bytes, mnemonic, names -- are decoded only for the rows asked for
// (VisibleRows, LineAt), from that copy, so what a row shows always belongs
// to the walk that numbered it. Taking a bank costs a few tens of
// microseconds (a whole new walk about 60); a row well under one.
//
// The written flags of all four banks come from one snapshot; a flag is
// cleared before the bank's bytes are copied, so a write that lands
// meanwhile is either in the copy or flags the page again. The bytes are
// copied with the store's peek, and an instruction that starts near the end
// of a store reads 0xFF past it.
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

// One bank as last taken: its bytes (and kMaxLength past it, for the last
// instruction) and the offset in the bank where each line starts.
struct CDisasmBank {
  std::vector<uint8_t> m_bytes;
  std::vector<uint16_t> m_starts;
  int32_t m_nPage = -1;   // -1 until the first decoding
  uint8_t m_bRam = 255;   // 255 until the first decoding
  int32_t Lines() const { return static_cast<int32_t>(m_starts.size()); }
};

// One painted row.
struct DisasmRow {
  std::string address;  // "%06X" of the key
  std::string bytes;
  std::string text;
  BreakpointMark mark = BreakpointMark::kNone;
  bool pc = false;  // drawn over the mark
  friend bool operator==(const DisasmRow&, const DisasmRow&) = default;
};

struct DisasmHit {
  uint8_t ram = 0;
  int32_t page = 0;
  uint16_t address = 0;
};

enum class DisasmCommand : uint8_t { kSet, kClear, kEnable, kDisable };

inline constexpr std::string_view kAddressOutOfRange = "Address value out of range: 0 - FFFF";

// The length CZ80Disasm gives the instruction at `p` (kMaxLength readable
// bytes), 1 to 5, without making its texts.
int32_t InstructionLength(const uint8_t* p);

class DisasmModel {
 public:
  explicit DisasmModel(CZ80Disasm& disasm) : m_disasm(disasm) {}

  // Takes again what changed; returns a mask of the banks taken (bit k:
  // bank k).
  int RefreshBanks(const MachineSnapshot& snap, bool reloadSymbols = false);
  const CDisasmBank& Bank(int k) const { return m_banks[static_cast<size_t>(k)]; }
  // Line `index` (from 0) of bank k, decoded now; lines past the bank's end
  // are empty (key 0, no texts).
  DisasmLine LineAt(int k, int32_t index) const;
  // Every line of bank k, decoded now (tools and tests; the view asks for
  // rows).
  std::vector<DisasmLine> BankLines(int k) const;
  int32_t TotalLines() const;
  // Lines decoded to text so far, and line starts found by walking the
  // lengths (tests count what a refresh costs).
  uint64_t LinesDecoded() const { return m_nDecoded; }
  uint64_t LinesWalked() const { return m_nWalked; }
  // Global line n (1-based), decoded now, and its bank.
  std::optional<DisasmLine> Line(int32_t n, int* bank = nullptr) const;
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
  // Bank and index of global line n (1-based); false past the last line.
  bool Locate(int32_t n, int* bank, int32_t* index) const;
  uint32_t KeyOf(int k, int32_t index) const;
  void TakeBank(int k, const BankView& bank);
  // Walks the lengths again over the bytes [first, end) that changed.
  void Walk(CDisasmBank& bank, size_t first, size_t end);
  void ClampPos();

  CZ80Disasm& m_disasm;  // decodes the rows asked for (its texts are scratch)
  std::array<CDisasmBank, 4> m_banks;
  std::vector<uint8_t> m_scratch;  // the bytes being taken (then the old ones)
  std::vector<uint16_t> m_tail;    // the old walk being replaced
  mutable uint64_t m_nDecoded = 0;
  uint64_t m_nWalked = 0;
  int32_t m_nPos = 1;
  int32_t m_nRows = 1;
};

}  // namespace calcdbg
