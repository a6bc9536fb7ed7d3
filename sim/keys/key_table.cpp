/*
 * Joins two constant tables into the list that key look-ups scan: one gives each name its code and
 * modifier, the other gives each physical code its rectangle. The join runs once, on the first
 * call of KeyTable, and the result is never changed afterwards. FindKey and FindKeyByName scan
 * that list from the front, so the order of the rows decides which of several matching names wins.
 * PhysicalKeyRect and PhysicalKeys read the rectangle table directly; BuildTable relies on this,
 * since a call back into KeyTable would re-enter its own initialisation.
 */
#include "sim/keys/key_table.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace keys {

namespace {

// A table row before its rectangle is known. Rectangles are kept by code alone, so "_Mode" and
// "_Quit", both 0x4040, cannot drift apart on the face.
struct NamedKey {
  std::string_view name;
  uint16_t code;
  int32_t modifier;
};

// name, code, modifier -- in table order; several names share a code and
// modifier, and a look-up by code takes the first.
constexpr NamedKey kNamed[] = {
    {"_Right", 0x0104, 0}, {"_Left", 0x0102, 0}, {"_Up", 0x0108, 0}, {"_Down", 0x0101, 0},
    {"_Enter", 0x0201, 0}, {"_2nd", 0x4020, 0}, {"_Alpha", 0x2080, 0}, {"_On", 0x2001, 0},
    {"_Clear", 0x0240, 0}, {"_Del", 0x4080, 0}, {"_Ins", 0x4080, 1}, {"_Rcl", 0x2002, 1},
    {"_Entry", 0x0201, 1}, {"_App", 0x1040, 0}, {"_Prgm", 0x0840, 0}, {"_Zoom", 0x4004, 0},
    {"_Draw", 0x0840, 1}, {"_Statplot", 0x4010, 1}, {"_Stat", 0x0880, 0}, {"_Math", 0x2040, 0},
    {"_Test", 0x2040, 1}, {"_Vars", 0x0440, 0}, {"_MEM", 0x0202, 1}, {"_Matrx", 0x2020, 1},
    {"_Dist", 0x0440, 1}, {"_Angle", 0x1040, 1}, {"_List", 0x0880, 1}, {"_Calc", 0x4002, 1},
    {"_Cat", 0x1001, 1}, {"_Quit", 0x4040, 1}, {"_Link", 0x1080, 1}, {"_Graph", 0x4001, 0},
    {"_Mode", 0x4040, 0}, {"_Window", 0x4008, 0}, {"_Yequ", 0x4010, 0}, {"_Table", 0x4001, 1},
    {"_TblSet", 0x4008, 1}, {"_Format", 0x4004, 1}, {"_Trace", 0x4002, 0}, {"+", 0x0202, 0},
    {"_Add", 0x0202, 0}, {"-", 0x0204, 0}, {"_Sub", 0x0204, 0}, {"*", 0x0208, 0},
    {"_Mul", 0x0208, 0}, {"/", 0x0210, 0}, {"_Div", 0x0210, 0}, {"^", 0x0220, 0},
    {"_Expon", 0x0220, 0}, {"(", 0x0810, 0}, {"_LParen", 0x0810, 0}, {")", 0x0410, 0},
    {"_RParen", 0x0410, 0}, {"[", 0x0208, 1}, {"_LBrack", 0x0208, 1}, {"]", 0x0204, 1},
    {"_RBrack", 0x0204, 1}, {"_Store", 0x2002, 0}, {",", 0x1010, 0}, {"_Comma", 0x1010, 0},
    {".", 0x0801, 0}, {"_Neg", 0x0401, 0}, {"_DecPnt", 0x0801, 0}, {"0", 0x1001, 0},
    {"1", 0x1002, 0}, {"2", 0x0802, 0}, {"3", 0x0402, 0}, {"4", 0x1004, 0},
    {"5", 0x0804, 0}, {"6", 0x0404, 0}, {"7", 0x1008, 0}, {"8", 0x0808, 0},
    {"9", 0x0408, 0}, {"_EE", 0x1010, 1}, {"_Space", 0x1001, 1}, {"A", 0x2040, 2},
    {"B", 0x1040, 2}, {"C", 0x0840, 2}, {"D", 0x2020, 2}, {"E", 0x1020, 2},
    {"F", 0x0820, 2}, {"G", 0x0420, 2}, {"H", 0x0220, 2}, {"I", 0x2010, 2},
    {"J", 0x1010, 2}, {"K", 0x0810, 2}, {"L", 0x0410, 2}, {"M", 0x0210, 2},
    {"N", 0x2008, 2}, {"O", 0x1008, 2}, {"P", 0x0808, 2}, {"Q", 0x0408, 2},
    {"R", 0x0208, 2}, {"S", 0x2004, 2}, {"T", 0x1004, 2}, {"U", 0x0804, 2},
    {"V", 0x0404, 2}, {"W", 0x0204, 2}, {"X", 0x2002, 2}, {"Y", 0x1002, 2},
    {"Z", 0x0802, 2}, {"_VarX", 0x1080, 0}, {"_Pi", 0x0220, 1}, {"_Inv", 0x2020, 0},
    {"_Sin", 0x1020, 0}, {"_ASin", 0x1020, 1}, {"_Cos", 0x0820, 0}, {"_ACos", 0x0820, 1},
    {"_Tan", 0x0420, 0}, {"_ATan", 0x0420, 1}, {"_Square", 0x2010, 0}, {"_Sqrt", 0x2010, 1},
    {"_Ln", 0x2004, 0}, {"_Exp", 0x2004, 1}, {"_Log", 0x2008, 0}, {"_ALog", 0x2008, 1},
    {"_Ans", 0x0401, 1}, {":", 0x0801, 2}, {"?", 0x0401, 2}, {"_theta", 0x0402, 2},
    {"_quote", 0x0202, 2}, {"{", 0x0810, 1}, {"_LBrace", 0x0810, 1}, {"}", 0x0410, 1},
    {"_RBrace", 0x0410, 1}, {"_i", 0x0801, 1}, {"_e", 0x2010, 1}, {"_L1", 0x1002, 1},
    {"_L2", 0x0802, 1}, {"_L3", 0x0402, 1}, {"_L4", 0x1004, 1}, {"_L5", 0x0804, 1},
    {"_L6", 0x0404, 1}, {"u", 0x1008, 1}, {"v", 0x0808, 1}, {"w", 0x0408, 1},
};
// BuildTable fills an array of kKeyCount entries with one entry per row. A surplus row would be
// written past its end, and a missing one would leave an entry with an empty name and code 0, so
// adding or removing a row means changing kKeyCount too.
static_assert(std::size(kNamed) == kKeyCount);

// One rectangle per physical key (left, top, right, bottom), in the order of
// the keypad groups.
constexpr PhysicalKey kPhysical[] = {
    {0x0101, {159, 260, 195, 274}}, {0x0102, {141, 226, 157, 258}}, {0x0104, {195, 231, 214, 258}},
    {0x0108, {163, 215, 193, 230}}, {0x0201, {182, 455, 211, 478}}, {0x0202, {182, 427, 211, 449}},
    {0x0204, {182, 397, 211, 418}}, {0x0208, {182, 370, 211, 388}}, {0x0210, {182, 340, 211, 359}},
    {0x0220, {182, 316, 211, 332}}, {0x0240, {182, 286, 211, 303}}, {0x0401, {142, 455, 171, 478}},
    {0x0402, {142, 427, 171, 449}}, {0x0404, {142, 397, 171, 418}}, {0x0408, {142, 370, 171, 388}},
    {0x0410, {142, 340, 171, 359}}, {0x0420, {142, 316, 171, 332}}, {0x0440, {142, 286, 171, 303}},
    {0x0801, {102, 455, 131, 478}}, {0x0802, {102, 427, 131, 449}}, {0x0804, {102, 397, 131, 418}},
    {0x0808, {102, 370, 131, 388}}, {0x0810, {102, 340, 131, 359}}, {0x0820, {102, 316, 131, 332}},
    {0x0840, {102, 286, 131, 303}}, {0x0880, {102, 257, 131, 277}}, {0x1001, {62, 455, 91, 478}},
    {0x1002, {62, 427, 91, 449}}, {0x1004, {62, 397, 91, 418}}, {0x1008, {62, 370, 91, 388}},
    {0x1010, {62, 340, 91, 359}}, {0x1020, {62, 316, 91, 332}}, {0x1040, {62, 286, 91, 303}},
    {0x1080, {62, 257, 91, 277}}, {0x2001, {22, 455, 51, 478}}, {0x2002, {22, 427, 51, 449}},
    {0x2004, {22, 397, 51, 418}}, {0x2008, {22, 370, 51, 388}}, {0x2010, {22, 340, 51, 359}},
    {0x2020, {22, 316, 51, 332}}, {0x2040, {22, 286, 51, 303}}, {0x2080, {22, 257, 51, 277}},
    {0x4001, {182, 186, 211, 199}}, {0x4002, {142, 186, 171, 199}}, {0x4004, {102, 186, 131, 199}},
    {0x4008, {62, 186, 91, 199}}, {0x4010, {22, 186, 51, 199}}, {0x4020, {22, 229, 51, 247}},
    {0x4040, {62, 229, 91, 247}}, {0x4080, {102, 229, 131, 247}},
};

std::array<KeyEntry, kKeyCount> BuildTable() {
  std::array<KeyEntry, kKeyCount> table{};
  for (size_t i = 0; i < std::size(kNamed); ++i) {
    KeyRect rect;
    // For a code without a physical key, rect would keep its default of four zeros.
    PhysicalKeyRect(kNamed[i].code, rect);
    table[i] = {kNamed[i].name, kNamed[i].code, kNamed[i].modifier, rect};
  }
  return table;
}

// The sizes must be compared first: std::equal reads as many characters from b as a holds, and a
// shorter b would be overrun.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, and a byte above 0x7F
           // is negative where char is signed, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::span<const KeyEntry> KeyTable() {
  // Initialisation of a local static is thread-safe, and the array never moves, so the entry
  // pointers handed out by the look-ups stay valid while the program runs.
  static const std::array<KeyEntry, kKeyCount> table = BuildTable();
  return table;
}

std::span<const PhysicalKey> PhysicalKeys() { return kPhysical; }

// Compares the whole code and writes rect only on a match, so on false the caller's values are
// untouched.
bool PhysicalKeyRect(uint16_t code, KeyRect& rect) {
  for (const PhysicalKey& k : kPhysical) {
    if (k.code == code) {
      rect = k.rect;
      return true;
    }
  }
  return false;
}

// Code 0x0202 without a modifier gives "+", because its row stands before "_Add". The modifier
// must match as well: 0x2001 has a row only for modifier 0, so asking for it after 2nd gives null.
const KeyEntry* FindKey(uint16_t code, int32_t modifier) {
  for (const KeyEntry& e : KeyTable())
    if (e.code == code && e.modifier == modifier) return &e;
  return nullptr;
}

// The exact pass must finish before case is ignored. "U" stands before "u" in the table, so a
// single pass ignoring case would answer "u" with the wrong key. "_quit" fails the first pass and
// finds "_Quit" in the second. Blanks are not trimmed here.
const KeyEntry* FindKeyByName(std::string_view name) {
  for (const KeyEntry& e : KeyTable())
    if (e.name == name) return &e;
  for (const KeyEntry& e : KeyTable())
    if (EqualNoCase(e.name, name)) return &e;
  return nullptr;
}

}  // namespace keys
