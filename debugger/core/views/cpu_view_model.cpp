/*
 * Gives a register view its field and flag tables, converts fields between registers and text, and
 * lists the stack of a machine snapshot. A field's CpuField value is both its row in CpuFields
 * and, for the byte registers, the key to its array slot, so the enum, the table and kRegIndex
 * must change together. ParseField only checks and converts; storing the value is a separate call
 * to SetField.
 */
#include "debugger/core/views/cpu_view_model.h"

#include <cctype>
#include <cstdio>

namespace calcdbg {

const std::vector<CpuFieldInfo>& CpuFields() {
  // The last number is the count of hex digits; 0 marks a decimal field.
  static const std::vector<CpuFieldInfo> kFields = {
      {CpuField::kA, "A", 2},    {CpuField::kF, "F", 2},    {CpuField::kB, "B", 2},
      {CpuField::kC, "C", 2},    {CpuField::kD, "D", 2},    {CpuField::kE, "E", 2},
      {CpuField::kH, "H", 2},    {CpuField::kL, "L", 2},    {CpuField::kA2, "A'", 2},
      {CpuField::kF2, "F'", 2},  {CpuField::kB2, "B'", 2},  {CpuField::kC2, "C'", 2},
      {CpuField::kD2, "D'", 2},  {CpuField::kE2, "E'", 2},  {CpuField::kH2, "H'", 2},
      {CpuField::kL2, "L'", 2},  {CpuField::kIX, "IX", 4},  {CpuField::kIY, "IY", 4},
      {CpuField::kSP, "SP", 4},  {CpuField::kPC, "PC", 4},  {CpuField::kTStates, "TStates:", 0},
  };
  return kFields;
}

const std::vector<FlagBox>& FlagBoxes() {
  // The numbers are bit positions in F; bits 3 and 5 have no box.
  static const std::vector<FlagBox> kBoxes = {{"Sign", 7},    {"Zero", 6},    {"Half-Carry", 4},
                                              {"Parity/Overflow", 2}, {"Add/Sub", 1}, {"Carry", 0}};
  return kBoxes;
}

namespace {
// Index into m_reg (B C D E H L F A) of the byte fields A..L.
constexpr int kRegIndex[8] = {7, 6, 0, 1, 2, 3, 4, 5};
}  // namespace

uint32_t GetField(const CpuRegisters& r, CpuField f) {
  const int i = static_cast<int>(f);
  if (i < 8) return r.reg[kRegIndex[i]];
  // Values 8 to 15 are the alternate set in the same order: C' is 11, so 11 - 8 = 3 and
  // kRegIndex[3] picks slot 1.
  if (i < 16) return r.altReg[kRegIndex[i - 8]];
  switch (f) {
    case CpuField::kIX: return r.ix;
    case CpuField::kIY: return r.iy;
    case CpuField::kSP: return r.sp;
    case CpuField::kPC: return r.pc;
    default: return r.tstates;
  }
}

void SetField(CpuRegisters& r, CpuField f, uint32_t v) {
  const int i = static_cast<int>(f);
  // The casts keep the low bits without a range check, so 0x1FF would store 0xFF; ParseField's
  // digit limit keeps typed values within the field.
  if (i < 8) { r.reg[kRegIndex[i]] = static_cast<uint8_t>(v); return; }
  if (i < 16) { r.altReg[kRegIndex[i - 8]] = static_cast<uint8_t>(v); return; }
  switch (f) {
    case CpuField::kIX: r.ix = static_cast<uint16_t>(v); break;
    case CpuField::kIY: r.iy = static_cast<uint16_t>(v); break;
    case CpuField::kSP: r.sp = static_cast<uint16_t>(v); break;
    case CpuField::kPC: r.pc = static_cast<uint16_t>(v); break;
    default: r.tstates = v; break;
  }
}

std::string FieldText(const CpuRegisters& r, CpuField f) {
  char text[16];
  const uint32_t v = GetField(r, f);
  const int digits = CpuFields()[static_cast<size_t>(f)].digits;
  // The precision adds leading zeros, so 5 shows as "05".
  if (digits == 2) std::snprintf(text, sizeof text, "%2.2X", v);
  else if (digits == 4) std::snprintf(text, sizeof text, "%4.4X", v);
  else std::snprintf(text, sizeof text, "%u", v);
  return text;
}

FieldParse ParseField(CpuField f, std::string_view text) {
  const int digits = CpuFields()[static_cast<size_t>(f)].digits;
  if (digits == 0) {
    // Blanks around the number are allowed, as the framework's exchange does.
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    uint64_t v = 0;
    if (b == e) return {std::nullopt, kTStatesMessage};
    for (size_t i = b; i < e; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return {std::nullopt, kTStatesMessage};
      v = v * 10 + static_cast<uint64_t>(text[i] - '0');
      // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
      // cannot overflow 64 bits however long the text is. 4294967295 passes and 4294967296 is
      // refused.
      if (v > 0xFFFFFFFFu) return {std::nullopt, kTStatesMessage};
    }
    return {static_cast<uint32_t>(v), {}};
  }
  const std::string_view message = digits == 2 ? kByteFieldMessage : kWordFieldMessage;
  // Hex fields are not trimmed, so a blank is refused as a wrong character. Shorter texts are
  // accepted: "F" reads as 0x0F and an empty text as 0.
  if (text.size() > static_cast<size_t>(digits)) return {std::nullopt, message};
  uint32_t v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {std::nullopt, message};
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each digit shifts the earlier ones up four bits: "3f" gives 3, then 3 * 16 + 15 = 63.
    v = v << 4 | static_cast<uint32_t>(u <= '9' ? u - '0' : u - 'A' + 10);
  }
  return {v, {}};
}

std::vector<std::string> StackLines(const MachineSnapshot& snap) {
  std::vector<std::string> lines;
  // An SP of 0 gives an empty list; the loop below would otherwise make 32,768 lines.
  if (!snap.valid || snap.cpu.sp == 0) return lines;
  // A 32-bit counter: the last line is at 0xFFFF or 0xFFFE, and the loop ends.
  for (uint32_t a = snap.cpu.sp; a <= 0xFFFF; a += 2) {
    const uint16_t lo = static_cast<uint16_t>(a);
    const uint16_t hi = static_cast<uint16_t>(a + 1);  // 0xFFFF + 1 wraps to 0x0000
    // The low byte comes first in memory: with SP at 0xFFFE, 34 there and 12 at 0xFFFF, the line
    // is "FFFE : 0x1234".
    const uint32_t word = static_cast<uint32_t>(PeekZ80(snap, hi)) << 8 | PeekZ80(snap, lo);
    char text[24];
    std::snprintf(text, sizeof text, "%04X : 0x%04X", a, word);
    lines.emplace_back(text);
  }
  return lines;
}

}  // namespace calcdbg
