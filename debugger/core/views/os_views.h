#pragma once
// The two views of the operating system's own data in RAM: the OP registers
// (OP1 to OP6, 11 bytes each) and the variable table, walked downward from
// its top entry to the bottom pointer. Both read the Z80 address space
// through a peek (no monitor mark, no watch prompt). The walk keeps a 32-bit
// cursor and a step cap, so a bottom pointer of 0 or a damaged table ends.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/core/views/memory_view_model.h"

namespace calcdbg {

// A byte of the Z80 address space, peeked.
using Z80Peek = std::function<uint8_t(uint16_t)>;

struct OsAddresses {
  uint16_t op1;
  uint16_t tableTop;
  uint16_t bottomPointer;
  bool k3;  // the QW-K3's entry layout and names
};
OsAddresses OsAddressesFor(std::string_view modelKey);

// The type column's text (20 characters wide in the views) or empty.
std::string_view VarTypeName(bool k3, uint8_t type, bool symbolTable);

// The OP table's 8 lines (six registers and two empty lines).
std::vector<std::string> OpTableLines(std::string_view modelKey, const Z80Peek& peek);

struct SymbolLine {
  std::string text;
  uint16_t dataAddress = 0;
  uint8_t page = 0;
};
inline constexpr uint32_t kMaxTableEntries = 4096;
// The heading, an empty line, then one line per entry.
std::vector<SymbolLine> SymbolTableLines(std::string_view modelKey, const Z80Peek& peek);

// Where a double-click on a line leads: the memory window and the address
// (page << 16 | Z80 address) for its address box; none for a heading line.
struct MemoryTarget {
  MemWindow window;
  uint32_t address;
};
std::optional<MemoryTarget> SymbolLineTarget(const SymbolLine& line);

}  // namespace calcdbg
