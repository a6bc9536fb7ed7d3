/*
 * Translates key strings into key codes and back through two maps filled from one fixed table. The
 * constructor of CKeyNameMap feeds each table row to Add; after that the name map serves parsing
 * and the code map serves text output. ParseKeyString holds the grammar. The member
 * KeyStringToCodes and the free function of that name both go through it and ignore its verdict,
 * so they deliver the codes found before a bad name. The member keeps its codes in the object,
 * whereas the free function returns them by value.
 */
#include "link/common/key_names.h"

namespace qwlink {

namespace {

// Keypad names in the order of the stored table; codes are the calculator's
// key codes. Digits, letters and one-character aliases share codes with the
// spelled-out names.
constexpr KeyNameEntry kKeys[] = {
    {"_right", 0x01}, {"_left", 0x02}, {"_up", 0x03}, {"_down", 0x04}, {"_enter", 0x05},
    {"_aenter", 0x06}, {"_aup", 0x07}, {"_adown", 0x08}, {"_clear", 0x09}, {"_del", 0x0A},
    {"_ins", 0x0B}, {"_rcl", 0x0C}, {"_entry", 0x0D}, {"_prgm", 0x2D}, {"_zoom", 0x2E},
    {"_draw", 0x2F}, {"_statplot", 0x30}, {"_stat", 0x31}, {"_math", 0x32}, {"_test", 0x33},
    {"_char", 0x34}, {"_vars", 0x35}, {"_mem", 0x36}, {"_matrx", 0x37}, {"_dist", 0x38},
    {"_angle", 0x39}, {"_list", 0x3A}, {"_calc", 0x3B}, {"_fin", 0x3C}, {"_cat", 0x3E},
    {"_quit", 0x40}, {"_link", 0x41}, {"_graph", 0x44}, {"_mode", 0x45}, {"_window", 0x48},
    {"_yequ", 0x49}, {"_table", 0x4A}, {"_tblset", 0x4B}, {"_format", 0x55}, {"_trace", 0x5C},
    {"_add", 0x80}, {"+", 0x80}, {"_sub", 0x81}, {"-", 0x81}, {"_mul", 0x82}, {"*", 0x82},
    {"_div", 0x83}, {"/", 0x83}, {"_expon", 0x84}, {"^", 0x84}, {"_lparen", 0x85}, {"(", 0x85},
    {"_rparen", 0x86}, {")", 0x86}, {"_lbrack", 0x87}, {"[", 0x87}, {"_rbrack", 0x88}, {"]", 0x88},
    {"_shade", 0x89}, {"_store", 0x8A}, {"_comma", 0x8B}, {",", 0x8B}, {"_neg", 0x8C},
    {"_decpnt", 0x8D}, {".", 0x8D},
    {"0", 0x8E}, {"1", 0x8F}, {"2", 0x90}, {"3", 0x91}, {"4", 0x92},
    {"5", 0x93}, {"6", 0x94}, {"7", 0x95}, {"8", 0x96}, {"9", 0x97},
    {"_ee", 0x98}, {"_space", 0x99},
    {"A", 0x9A}, {"B", 0x9B}, {"C", 0x9C}, {"D", 0x9D}, {"E", 0x9E}, {"F", 0x9F}, {"G", 0xA0},
    {"H", 0xA1}, {"I", 0xA2}, {"J", 0xA3}, {"K", 0xA4}, {"L", 0xA5}, {"M", 0xA6}, {"N", 0xA7},
    {"O", 0xA8}, {"P", 0xA9}, {"Q", 0xAA}, {"R", 0xAB}, {"S", 0xAC}, {"T", 0xAD}, {"U", 0xAE},
    {"V", 0xAF}, {"W", 0xB0}, {"X", 0xB1}, {"Y", 0xB2}, {"Z", 0xB3},
    {"_varx", 0xB4}, {"_pi", 0xB5}, {"_inv", 0xB6}, {"_sin", 0xB7}, {"_asin", 0xB8},
    {"_cos", 0xB9}, {"_acos", 0xBA}, {"_tan", 0xBB}, {"_atan", 0xBC}, {"_square", 0xBD},
    {"_sqrt", 0xBE}, {"_ln", 0xBF}, {"_exp", 0xC0}, {"_log", 0xC1}, {"_alog", 0xC2},
    {"_toabc", 0xC3}, {"_ans", 0xC5}, {"_colon", 0xC6}, {":", 0xC6}, {"_nderiv", 0xC7},
    {"_fnint", 0xC8}, {"_root", 0xC9}, {"?", 0xCA}, {"_theta", 0xCC}, {"_quote", 0xCB},
    {"_prgmtkn", 0xDA}, {"_sinh", 0xE6}, {"_cosh", 0xE7}, {"_tanh", 0xE8}, {"_asinh", 0xE9},
    {"_acosh", 0xEA}, {"_atanh", 0xEB}, {"_lbrace", 0xEC}, {"{", 0xEC}, {"}", 0xED},
    {"i", 0xEE}, {"e", 0xEF}, {"_plot3x", 0xF0}, {"_fmin", 0xF1}, {"_fmax", 0xF2},
    {"_l1", 0xF3}, {"_l2", 0xF4}, {"_l3", 0xF5}, {"_l4", 0xF6}, {"_l5", 0xF7}, {"_l6", 0xF8},
    {"u", 0xF9}, {"v", 0xFA}, {"w", 0xFB},
    {"", 0xFFFF},
};

constexpr size_t kMaxNameLength = 15;

// Classification by ASCII only: key strings arrive as bytes in any code page,
// and bytes of 0x80 and above are never key names.
constexpr bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }
constexpr bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char ToLower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

}  // namespace

std::span<const KeyNameEntry> KeyNameTable() { return kKeys; }

void CKeyCodeMap::Add(const KeyNameEntry& e) {
  // For a repeated name emplace keeps the first code, while the assignment below lets a later name
  // replace an earlier one: for 0x80 "_add" goes in first and "+" takes its place.
  by_name_.emplace(std::string(e.name), e.code);
  by_code_[e.code] = std::string(e.name);
}

uint16_t CKeyCodeMap::KeyNameToCode(std::string_view name) const {
  auto it = by_name_.find(name);
  // 0 can stand for "not found" because no table row has that code.
  return it == by_name_.end() ? 0 : it->second;
}

std::string CKeyCodeMap::KeyCodeToName(uint16_t code) const {
  auto it = by_code_.find(code);
  return it == by_code_.end() ? std::string() : it->second;
}

bool CKeyCodeMap::ParseKeyString(std::string_view text, std::vector<uint16_t>& codes) const {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A control byte, or one of 0x7F and above, ends the string without an error: a 2, a line feed
    // and a 3 give only 0x90.
    if (!IsPrintable(c)) return true;
    if (c == ' ') {
      ++i;
      continue;
    }
    std::string name;
    if (c == '_') {
      // The name runs up to the next character that is no letter or digit, so "_clear_enter"
      // splits into 0x09 and 0x05, but "_enter2" is one unknown name and needs a blank before the
      // 2.
      size_t end = i + 1;
      while (end < text.size() && IsAlnum(static_cast<unsigned char>(text[end]))) ++end;
      if (end - i - 1 > kMaxNameLength) return false;
      name = "_";
      // Only names with an underscore are lowered: "_ENTER" is found, while "A" is 0x9A and "a" is
      // unknown.
      for (size_t k = i + 1; k < end; ++k) name += ToLower(static_cast<unsigned char>(text[k]));
      i = end;
    } else {
      name.assign(1, static_cast<char>(c));
      ++i;
    }
    const uint16_t code = KeyNameToCode(name);
    if (code == 0) return false;
    codes.push_back(code);
  }
  return true;
}

int32_t CKeyCodeMap::KeyStringToCodes(std::string_view text, const uint16_t** codes) {
  std::vector<uint16_t> found;
  ParseKeyString(text, found);
  // Replacing the buffer invalidates the pointer given out by the previous call. Without any code
  // *codes stays as it was.
  buffer_ = std::move(found);
  if (codes && !buffer_.empty()) *codes = buffer_.data();
  return static_cast<int32_t>(buffer_.size());
}

int32_t CKeyCodeMap::KeyCodesToText(std::span<const uint16_t> codes, std::string& text) const {
  for (uint16_t code : codes) {
    // An unknown code adds only the blank. The blank keeps names apart for a later parse: 0x05 and
    // 0x90 become "_enter 2 ".
    text += KeyCodeToName(code);
    text += ' ';
  }
  return 1;
}

CKeyNameMap::CKeyNameMap() {
  for (const KeyNameEntry& e : kKeys) Add(e);
}

std::vector<uint16_t> KeyStringToCodes(std::string_view text) {
  std::vector<uint16_t> codes;
  // The whole map is built anew on each call; a caller with many strings saves that work by
  // keeping one CKeyNameMap.
  CKeyNameMap().ParseKeyString(text, codes);
  return codes;
}

}  // namespace qwlink
