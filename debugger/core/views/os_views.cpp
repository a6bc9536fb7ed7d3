/*
 * Turns peeked Z80 bytes into the text lines of two views: the six OP records and the variable
 * table. Both take their addresses from OsAddressesFor, get the type from the low five bits of an
 * entry's first byte, let FormOf decide how the name is stored and let NameText spell it, with a
 * flag for the rules that differ between the views. The table lines also carry the raw data
 * address and page, which SymbolLineTarget later turns into a place in a memory window. Nothing is
 * kept between calls, so each call reads memory afresh.
 */
#include "debugger/core/views/os_views.h"

#include <cstdio>

#include "sim/model/machine_model.h"

namespace calcdbg {

namespace {

// The text is cut at 127 characters, which matters for a damaged table, where a counted name can
// claim up to 255 bytes. The arguments pass through C varargs, so a std::string must be handed
// over as c_str().
std::string Fmt(const char* format, auto... args) {
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The digit of an index byte: low 4 bits plus 1, 10 shown as 0.
char Digit(uint32_t v) { return static_cast<char>('0' + (v % 10)); }
char IndexDigit(uint8_t index) { return Digit((index & 0x0Fu) + 1); }

// kFixed names take three bytes. kCounted names have a length byte in front in the variable table
// but none in the OP registers. For kNone no name is read.
enum class NameForm : uint8_t { kNone, kFixed, kCounted };

// Expects a type already masked to five bits. The answer decides how far the table walk moves, so
// a type put in the wrong group shifts every entry after it.
NameForm FormOf(uint8_t type) {
  switch (type) {
    case 0: case 2: case 3: case 4: case 7: case 8: case 11: case 12:
      return NameForm::kFixed;
    case 1: case 5: case 6: case 13: case 20: case 21: case 22: case 23: case 24: case 25: case 26:
      return NameForm::kCounted;
    default:
      return NameForm::kNone;
  }
}

// True for 0x72 followed by nothing but zeros; a single 0x72 also passes, and an empty name does
// not.
bool AnsName(const std::vector<uint8_t>& n) {
  if (n.empty() || n[0] != 0x72) return false;
  for (size_t i = 1; i < n.size(); ++i)
    if (n[i] != 0) return false;
  return true;
}

// Stops at the first zero byte or at the end. A `from` beyond the end gives an empty text.
std::string Chars(const std::vector<uint8_t>& n, size_t from = 0) {
  std::string s;
  for (size_t i = from; i < n.size() && n[i] != 0; ++i) s += static_cast<char>(n[i]);
  return s;
}

// The name's text by the name table. `n`: the name's bytes in reading order
// (without a length byte); `op`: the OP table's rules, else the symbol
// table's.
std::string NameText(bool k3, uint8_t type, const std::vector<uint8_t>& n, bool op) {
  // Absent bytes read as 0, so a counted name of length 0 matches no token and comes out empty.
  const uint8_t token = n.empty() ? 0 : n[0];
  const uint8_t index = n.size() > 1 ? n[1] : 0;
  switch (type) {
    case 0: case 11: case 12:
      if (type == 0 && !op && token == 0x62) return "SysVar";
      if (type == 0 && op && token == 0x5B) return "theta";
      if (type == 0 && op && token == 0x72) return "ans";
      return Chars(n);
    case 1: case 13:
      if (op && AnsName(n)) return "ans";
      // 5D 00 gives "L1" and 5D 09 gives "L0". From 0x10 up the second byte is already a character
      // of the name, so 5D 41 42 gives " AB".
      if (token == 0x5D) return index < 0x10 ? std::string("L") + IndexDigit(index) : " " + Chars(n, 1);
      return Chars(n);
    case 2:
      if (op && AnsName(n)) return "ans";
      if (token == 0x5C) return std::string("[") + static_cast<char>(index + 0x41) + "]";
      return {};
    case 3:
      if (!op && (token == 0x3E || token == 0x3F)) return "TempEqu";
      if (!op && token == 0x40) return "text_buf";
      if (token != 0x5E) return {};
      if (index >= 0x10 && index <= 0x1F) return std::string("Y") + IndexDigit(index);
      // Two indexes share one number, the even one for X and the odd one for Y. Halving 0x2A gives
      // 0x15, the mask 0x6F drops the 0x10 to leave 5, and adding 1 makes "X6T"; 0x2B gives "Y6T".
      if (index >= 0x20 && index <= 0x2F)
        return std::string(index % 2 ? "Y" : "X") + Digit(((index / 2u) & 0x6Fu) + 1) + "T";
      if (index >= 0x40 && index <= 0x4F) return std::string("r") + IndexDigit(index);
      if (k3 && index >= 0x80 && index <= 0x83) return std::string("C") + static_cast<char>('1' + index - 0x80);
      if (!k3 && index == 0x80) return "u(n)";
      if (!k3 && index == 0x81) return "v(n)";
      if (!k3 && index == 0x82) return "w(n)";
      return {};
    case 4:
      if (op && AnsName(n)) return "ans";
      if (token == 0xAA) return std::string("STR") + IndexDigit(index);
      return {};
    case 7:
      return token == 0x60 ? std::string("PIC") + IndexDigit(index) : std::string();
    case 8:
      return token == 0x61 ? std::string("GDB") + IndexDigit(index) : std::string();
    default:  // counted names: programs, applications, variables, groups
      if (!op && token == '#') return "command_buf";
      if (!op && token == '!') return "last_entry";
      return Chars(n);
  }
}

}  // namespace

OsAddresses OsAddressesFor(std::string_view modelKey) {
  // A key that names no model reads as the fallback model's system.
  const sim::ModelInfo* model = sim::FindModel(modelKey);
  if (!model) model = &sim::FallbackModel();
  return {model->os.op1, model->os.tableTop, model->os.bottomPointer, model->secondModel};
}

std::string_view VarTypeName(bool k3, uint8_t type, bool symbolTable) {
  static constexpr std::string_view kK5[32] = {
      "Real", "List", "Matrix", "Equation", "String", "Program", "Protected Program", "Picture",
      "Graph Database", "", "", "New EQU", "Complex", "Complex List", "", "",
      "", "", "", "", "Application", "AppVar", "", "Group"};
  static constexpr std::string_view kK3[32] = {
      "Real", "List", "Matrix", "Equation", "String", "Program", "Protected Program", "Picture",
      "", "", "", "New EQU", "Complex", "String List", "", "",
      "", "", "", "", "Reduced Simple Fraction", "Reduced Mixed Fraction", "Unreduced Simple Fraction",
      "Unreduced Mixed Fraction", "single fp length string", "Application", "Application Variable",
      "Temp Type of Const."};
  // Keeps the index inside the 32 entries, whatever the upper three bits hold. Types without a
  // text are empty views.
  type &= 0x1F;
  if (k3 && symbolTable && type == 12) return {};
  return k3 ? kK3[type] : kK5[type];
}

std::vector<std::string> OpTableLines(std::string_view modelKey, const Z80Peek& peek) {
  const OsAddresses os = OsAddressesFor(modelKey);
  std::vector<std::string> lines;
  for (int k = 1; k <= 6; ++k) {
    const uint16_t a = static_cast<uint16_t>(os.op1 + 11 * (k - 1));
    uint8_t b[11];
    // The record is read once, so the hex column and the decoded text come from the same bytes.
    for (int i = 0; i < 11; ++i) b[i] = peek(static_cast<uint16_t>(a + i));
    std::string s = Fmt(" 0x%04X ", a) + Fmt("   OP%1i  ", k);
    for (uint8_t v : b) s += Fmt(" %02X", v);
    s += "   ";
    const uint8_t type = b[0] & 0x1F;
    s += Fmt("%-20s", std::string(VarTypeName(os.k3, type, false)).c_str());
    // A name is right-aligned in 12 columns, as in the variable table, so
    // every register's closing blanks start in the same column.
    if (type == 0 || type == 12) {
      // Types 0 and 12 hold either a name or a number. Two zero bytes after the first name byte
      // mean a name: 00 41 00 00 shows "A".
      if (b[2] == 0 && b[3] == 0) {
        s += Fmt("%12s  ", NameText(os.k3, type, {b[1], b[2], b[3]}, true).c_str());
      } else if (b[0] == type || b[0] == type + 0x80) {
        if (b[0] & 0x80) s += "-";
        // The number is packed decimal, two digits a byte, with the exponent stored plus 0x80.
        // With b[1] = 0x81, b[2] = 0x31 and b[3] = 0x41 the text starts "3.141" and ends "E   1".
        s += Fmt("%1x.%1x", b[2] >> 4, b[2] & 0x0F);
        for (int i = 3; i <= 10; ++i) s += Fmt("%02x", b[i]);
        s += Fmt("E%4i", static_cast<int>(b[1]) - 0x80);
      }
    } else if (FormOf(type) == NameForm::kNone) {
      s += std::string(11, ' ');
    } else {
      // Without a length byte a counted name is taken as the eight bytes after the type, and Chars
      // ends it at the first zero.
      const size_t len = FormOf(type) == NameForm::kFixed ? 3 : 8;
      s += Fmt("%12s  ", NameText(os.k3, type, std::vector<uint8_t>(b + 1, b + 1 + len), true).c_str());
    }
    s += std::string(8, ' ');
    lines.push_back(std::move(s));
  }
  lines.emplace_back();
  lines.emplace_back();
  return lines;
}

std::vector<SymbolLine> SymbolTableLines(std::string_view modelKey, const Z80Peek& peek) {
  const OsAddresses os = OsAddressesFor(modelKey);
  // Reads wrap to 16 bits while the cursor itself does not: at h = 2 the byte at h - 5 comes from
  // 0xFFFD, and the loop still ends once h falls below 0.
  auto at = [&](int32_t a) { return peek(static_cast<uint16_t>(a)); };
  std::vector<SymbolLine> out;
  // The name column starts after 46 characters here and in the rows below, as long as the type
  // text fits its 20. A width changed in one place must be changed in the other.
  const char* heading = "%6s  %-20s%-4s %6s  %4s %12s  ";
  out.push_back({Fmt(heading, "Entry", "Type", os.k3 ? "" : "Ver", "Addr", os.k3 ? "" : "Page", "Name")});
  out.push_back({Fmt(heading, "", "", "", "", "", "")});
  // Low byte first. The address is exclusive: an entry starting exactly there is not read.
  const int32_t bottom = at(os.bottomPointer) | at(os.bottomPointer + 1) << 8;
  int32_t h = os.tableTop;
  for (uint32_t steps = 0; h > bottom && h >= 0 && steps < kMaxTableEntries; ++steps) {
    const int32_t entry = h;
    const uint8_t type = at(h) & 0x1F;
    SymbolLine line;
    int32_t n;  // the name's first byte (its length byte for counted names)
    uint8_t version = 0;
    // Entries run downward from the type byte, so the low byte of the data address lies above its
    // high byte. The K3 entry has the address at h-1 and h-2 and the name at h-3; the other has
    // the version at h-2, the address at h-3 and h-4, the page at h-5 and the name at h-6.
    if (os.k3) {
      line.dataAddress = static_cast<uint16_t>(at(h - 1) | at(h - 2) << 8);
      n = h - 3;
    } else {
      version = at(h - 2);
      line.dataAddress = static_cast<uint16_t>(at(h - 3) | at(h - 4) << 8);
      line.page = at(h - 5);
      n = h - 6;
    }
    const NameForm form = FormOf(type);
    // The name's length is unknown for these types, so the cursor passes only the fields before it
    // and the next round takes the byte there as a type. The pushed line keeps address and page 0
    // and so leads nowhere.
    if (form == NameForm::kNone) {
      out.push_back({"\t\t\t\t\t "});
      h = n;
      continue;
    }
    std::string name;
    if (form == NameForm::kFixed) {
      name = NameText(os.k3, type, {at(n), at(n - 1), at(n - 2)}, false);
      h = n - 3;
    } else {
      const uint8_t len = at(n);
      // In a list entry these four values are markers, not lengths. Such an entry takes three
      // bytes; read as a length, 0x2A would skip 42 more bytes and lose the entries in between.
      if ((type == 1 || type == 13) && (len == 0x2A || len == 0x2E || len == 0x3A || len == 0x40)) {
        name = "TempSysList";
        h = n - 3;
      } else {
        std::vector<uint8_t> bytes;
        for (int32_t i = 1; i <= len; ++i) bytes.push_back(at(n - i));
        name = NameText(os.k3, type, bytes, false);
        // Passes the length byte and the name: with n = 0x9000 and len = 4 the name fills 0x8FFF
        // down to 0x8FFC and the next entry starts at 0x8FFB.
        h = n - 1 - len;
      }
    }
    line.text = Fmt(" 0x%04X ", static_cast<unsigned>(entry)) +
                Fmt("%-20s", std::string(VarTypeName(os.k3, type, true)).c_str()) +
                (os.k3 ? Fmt("%-4s", "") : Fmt("%-4d", version)) + Fmt(" 0x%04X ", line.dataAddress) +
                (os.k3 ? Fmt(" %4s ", "") : Fmt(" 0x%02X ", line.page)) + Fmt("%12s  ", name.c_str());
    out.push_back(std::move(line));
  }
  return out;
}

std::optional<MemoryTarget> SymbolLineTarget(const SymbolLine& line) {
  // Heading lines have both fields at 0 and end here.
  if (line.dataAddress == 0 && line.page == 0) return std::nullopt;
  // Pages from 8 up are flash: page 0x15 with address 0x4000 gives 0x154000. K3 lines keep page 0
  // and go on to RAM.
  if (line.page >= 8) return MemoryTarget{MemWindow::kFlash, uint32_t{line.page} << 16 | line.dataAddress};
  // RAM addresses below 0xC000 get page 1 and the rest page 0: 0x9D95 becomes 0x19D95, while
  // 0xC123 stays as it is.
  const uint32_t a = line.dataAddress < 0xC000 ? line.dataAddress + 0x10000u : line.dataAddress;
  return MemoryTarget{MemWindow::kRam, a};
}

}  // namespace calcdbg
