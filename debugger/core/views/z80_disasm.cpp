/*
 * Turns the bytes at a pointer into one Z80 instruction's text, length and hex dump.
 * DisassembleOne picks a handler by the first byte from a 256-entry table; the handler pulls bytes
 * through a shared cursor, starting with that first byte again, and sets m_strText, so the length
 * is simply how far the cursor moved. Texts come from constant patterns, filled in by Format where
 * they hold operands, with a symbol name in place of the number where a lookup finds one. Cursor
 * and results are members, so each decode overwrites the one before.
 */
#include "debugger/core/views/z80_disasm.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "debugger/core/views/z80_disasm_tables.h"

namespace calcdbg {

namespace {

using disasm::kRegNames;

// One argument of a table text: a number, or a text (a register, an index
// register or a symbol name) that stands where the number would.
struct Arg {
  // The constructors are implicit so a braced list can mix numbers and texts, as in {ix,
  // ReadByte()}. A text is only viewed, not copied, so it must live until Format returns.
  Arg(uint32_t n) : num(n) {}  // NOLINT: table arguments read best unwrapped
  Arg(std::string_view t) : text(t), is_text(true) {}  // NOLINT
  Arg(const char* t) : text(t), is_text(true) {}       // NOLINT
  uint32_t num = 0;
  std::string_view text;
  bool is_text = false;
};

// Digits are gathered lowest first and then written in reverse; eight hold any 32-bit value. The
// width is a minimum, not a limit: 5 with width 4 gives 0005, while 12345h keeps its five digits.
void AppendHex(std::string& out, uint32_t v, int width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[v & 0xF];
    v >>= 4;
  } while (v != 0 && n < 8);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

// Fills a constant table text: "%02X", "%04X", "%01d" and "%s" take the
// arguments in order, "%%" is one '%'. Only the tables' own texts are ever
// used as the pattern; names and other produced texts go in as arguments, so
// a '%' inside a symbol name is printed as it stands.
std::string Format(std::string_view pattern, std::initializer_list<Arg> args) {
  std::string out;
  out.reserve(pattern.size() + 8);
  const Arg* next = args.begin();
  // A pattern with more placeholders than arguments never runs past the list: a missing number
  // prints as 0 and a missing text as nothing.
  auto take = [&]() -> const Arg* { return next != args.end() ? next++ : nullptr; };
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    const std::string_view rest = pattern.substr(i + 1);
    if (rest.starts_with('%')) {
      out.push_back('%');
      i += 1;
    } else if (rest.starts_with("02X") || rest.starts_with("04X") || rest.starts_with("01d")) {
      const Arg* a = take();
      // A text in a number's place goes in whole and unpadded, which lets "CALL  %04X" print a
      // symbol name.
      if (a && a->is_text) out += a->text;
      else if (rest[2] == 'd') out += std::to_string(a ? a->num : 0);
      else AppendHex(out, a ? a->num : 0, rest[1] - '0');
      // The index still stands on the '%', so three steps here and one in the loop header pass all
      // four characters of "%04X".
      i += 3;
    } else if (rest.starts_with('s')) {
      if (const Arg* a = take()) out += a->text;
      i += 1;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Hex4(uint16_t w) {
  std::string s;
  AppendHex(s, w, 4);
  return s;
}

bool In(uint8_t op, std::initializer_list<uint8_t> set) { return std::find(set.begin(), set.end(), op) != set.end(); }

bool IsRelativeJump(uint8_t op) { return In(op, {0x10, 0x18, 0x20, 0x28, 0x30, 0x38}); }

}  // namespace

std::string_view MainTableText(uint8_t opcode) { return disasm::MainTable()[opcode]; }
std::string_view EdTableText(uint8_t second) { return disasm::EdTable()[second]; }

CZ80Disasm::CZ80Disasm() {
  // Every slot is filled first, so bytes not listed below, 0xEF among them, reach DecodePlain and
  // no handler pointer stays unset.
  m_handlers.fill(&CZ80Disasm::DecodePlain);
  for (uint8_t op : {0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x36, 0x3E, 0xC6, 0xCE, 0xD3, 0xD6, 0xDB, 0xDE,
                     0xE6, 0xEE, 0xF6, 0xFE, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38})
    m_handlers[op] = &CZ80Disasm::DecodeByteOperand;
  for (uint8_t op : {0x01, 0x11, 0x21, 0x31, 0x22, 0x2A, 0x32, 0x3A, 0xC2, 0xC3, 0xC4, 0xCA, 0xCC,
                     0xCD, 0xD2, 0xD4, 0xDA, 0xDC, 0xE2, 0xE4, 0xEA, 0xEC, 0xF2, 0xF4, 0xFA, 0xFC})
    m_handlers[op] = &CZ80Disasm::DecodeWordOperand;
  m_handlers[0xCB] = &CZ80Disasm::DecodeCB;
  m_handlers[0xDD] = &CZ80Disasm::DecodeDD;
  m_handlers[0xED] = &CZ80Disasm::DecodeED;
  m_handlers[0xFD] = &CZ80Disasm::DecodeFD;
}

CZ80Disasm::CZ80Disasm(std::string_view modelKey, const std::string& programFolder) : CZ80Disasm() {
  m_osSymbols.LoadOsSymbols(modelKey, programFolder);
}

void CZ80Disasm::LoadAppSymbols(const std::string& pathWithoutExtension) {
  m_appSymbols = LoadAppSymbolFile(pathWithoutExtension);
}

void CZ80Disasm::DisassembleOne(const uint8_t* p, uint16_t address) {
  // The first byte is only looked at for the dispatch, not consumed, so each handler must read it
  // itself or the length comes out one short.
  m_pCursor = p;
  m_wAddress = address;
  (this->*m_handlers[*p])();
  m_nLength = static_cast<int32_t>(m_pCursor - p);
  m_strBytes.clear();
  for (int32_t i = 0; i < m_nLength; ++i) AppendHex(m_strBytes, p[i], 2);
}

void CZ80Disasm::DisassembleAt(std::span<const uint8_t> bytes, size_t offset, uint16_t address, uint8_t pad) {
  uint8_t window[kMaxLength];
  // The window is as long as the longest decode, CALL 0050h with its word. If 21h is the last byte
  // of the span, its operand is read from the default padding as FFFFh.
  for (size_t i = 0; i < kMaxLength; ++i) window[i] = offset + i < bytes.size() ? bytes[offset + i] : pad;
  DisassembleOne(window, address);
}

uint16_t CZ80Disasm::ReadWord() {
  // The low byte comes first in memory, and a statement of its own fixes the order of the two
  // reads: 78 84 gives 8478h.
  const uint8_t lo = ReadByte();
  return static_cast<uint16_t>(lo | ReadByte() << 8);
}

std::string CZ80Disasm::OsName(uint16_t w) const { return m_osSymbols.LookupAddress(w).value_or(std::string()); }

std::string CZ80Disasm::WordName(uint16_t w) const {
  if (w >= 0x8000) return OsName(w);
  if (w >= 0x4000) {
    auto it = m_appSymbols.find(w);
    if (it != m_appSymbols.end()) return it->second;
  }
  return {};
}

void CZ80Disasm::DecodePlain() {
  const uint8_t op = ReadByte();
  // RST 28h is the one opcode handled here that has a word behind it, so it must leave before the
  // table lookup, whose entry for it is empty.
  if (op != 0xEF) {
    m_strText = disasm::MainTable()[op];
    return;
  }
  const uint16_t w = ReadWord();
  const std::string name = OsName(w);
  m_strText = "B_CALL " + (name.empty() ? Hex4(w) : name);
}

void CZ80Disasm::DecodeByteOperand() {
  const uint8_t op = ReadByte();
  const uint8_t b = ReadByte();
  if (IsRelativeJump(op)) {
    // The displacement is signed and counts from the end of the two-byte instruction: 18 FE at
    // 4000h gives 4000h + 2 - 2 = 4000h. The cast wraps the sum to 16 bits.
    const uint16_t target = static_cast<uint16_t>(m_wAddress + 2 + static_cast<int8_t>(b));
    m_strText = Format(disasm::MainTable()[op], {target});
  } else {
    m_strText = Format(disasm::MainTable()[op], {b});
  }
}

void CZ80Disasm::DecodeWordOperand() {
  const uint8_t op = ReadByte();
  const uint16_t w = ReadWord();
  // This must be tested before the general CALL form, since the second word belongs to the same
  // instruction and has to be consumed for the length to become 5.
  if (op == 0xCD && w == 0x0050) {
    const uint16_t entry = ReadWord();
    const std::string name = OsName(entry);
    m_strText = "B_JUMP " + (name.empty() ? Hex4(entry) : name);
    return;
  }
  const std::string name = WordName(w);
  // The explicit view is needed because a std::string does not convert to Arg in one implicit
  // step; the local name outlives the call.
  m_strText = name.empty() ? Format(disasm::MainTable()[op], {w})
                           : Format(disasm::MainTable()[op], {std::string_view(name)});
}

void CZ80Disasm::DecodeCB() {
  ReadByte();
  const uint8_t b = ReadByte();
  // Bits 0-2 name the operand and bits 3-5 the rotation or bit number. CB 7E has 1 in bits 6-7, 7
  // in bits 3-5 and 6 in the low bits: "BIT  7,(HL)".
  const char* reg = kRegNames[b & 7];
  if (b < 0x40)
    m_strText = std::string(disasm::kRotations[(b >> 3) & 7]) + reg;
  else
    m_strText = Format(disasm::kBitOps[b >> 6], {static_cast<uint32_t>((b >> 3) & 7)}) + reg;
}

void CZ80Disasm::DecodeED() {
  ReadByte();
  const std::string& text = disasm::EdTable()[ReadByte()];
  // The placeholder in the table text decides the length: without one the instruction ends after
  // two bytes, with one a word follows, as in ED 4B 78 84, "LD  BC,(8478)".
  if (text.find('%') == std::string::npos) {
    m_strText = text;
    return;
  }
  // The four-byte forms print their number: names stand only in three-byte
  // instructions.
  m_strText = Format(text, {ReadWord()});
}

// The indexed forms, with the index register as an ordinary argument in the
// place the old two-step formatting put it. The word forms are four bytes
// long and print their number, never a name.
void CZ80Disasm::DecodeIndexed(std::string_view ix) {
  ReadByte();
  const uint8_t op = ReadByte();
  auto word = [&](std::string_view pattern, bool indexFirst) {
    const uint16_t w = ReadWord();
    m_strText = indexFirst ? Format(pattern, {ix, w}) : Format(pattern, {w, ix});
  };
  switch (op) {
    case 0x09: m_strText = Format("ADD  %s,BC", {ix}); return;
    case 0x19: m_strText = Format("ADD  %s,DE", {ix}); return;
    case 0x29: m_strText = Format("ADD  %s,%s", {ix, ix}); return;
    case 0x39: m_strText = Format("ADD  %s,SP", {ix}); return;
    case 0x21: word("LD  %s,%04X", true); return;
    case 0x22: word("LD  (%04X),%s", false); return;
    case 0x2A: word("LD  %s,(%04X)", true); return;
    case 0x23: m_strText = Format("INC  %s", {ix}); return;
    case 0x2B: m_strText = Format("DEC  %s", {ix}); return;
    case 0x34: m_strText = Format("INC  (%s+%02X)", {ix, ReadByte()}); return;
    case 0x35: m_strText = Format("DEC  (%s+%02X)", {ix, ReadByte()}); return;
    case 0x36: {
      // The displacement comes before the immediate value: DD 36 05 0A is "LD  (IX+05),0A".
      const uint8_t d = ReadByte();
      m_strText = Format("LD  (%s+%02X),%02X", {ix, d, ReadByte()});
      return;
    }
    // Bits 3-5 give the target register, so DD 7E 05 is "LD  A,(IX+05)". The displacement is
    // printed as an unsigned byte.
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E:
      m_strText = Format("LD  %s,(%s+%02X)", {kRegNames[(op >> 3) & 7], ix, ReadByte()});
      return;
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:
      m_strText = Format("LD  (%s+%02X),%s", {ix, ReadByte(), kRegNames[op & 7]});
      return;
    case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
      m_strText = Format("%s(%s+%02X)", {disasm::kIndexedAcc[(op >> 3) & 7], ix, ReadByte()});
      return;
    case 0xCB: {
      // Here the displacement stands before the operation byte. In DD CB 05 46, 46h >> 3 is 8,
      // which gives "BIT  0,(IX+05)"; the low three bits are dropped.
      const uint8_t d = ReadByte();
      m_strText = Format("%s(%s+%02X)", {disasm::kIndexedBitOps[ReadByte() >> 3], ix, d});
      return;
    }
    case 0xE1: m_strText = Format("POP  %s", {ix}); return;
    case 0xE3: m_strText = Format("EX  (SP),%s", {ix}); return;
    case 0xE5: m_strText = Format("PUSH  %s", {ix}); return;
    case 0xE9: m_strText = Format("JP  (%s)", {ix}); return;
    case 0xF9: m_strText = Format("LD  SP,%s", {ix}); return;
    // Without the clear, the text of the previous decode would appear beside these two bytes.
    default:
      // Not an indexed form: the prefix and the byte after it, and no text.
      m_strText.clear();
      return;
  }
}

}  // namespace calcdbg
