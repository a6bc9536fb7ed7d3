#include "link/text/tokens.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "link/common/link_errors.h"
#include "link/text/token_tables.h"

namespace qwlink {

namespace {

uint16_t Code(const TokenName2& t) { return static_cast<uint16_t>(t.prefix << 8 | t.second); }

// Forms the tokenizer accepts beyond the table names: commands without their
// trailing space, and names that have no table entry of their own.
const TokenizerEntry kExtraForms[] = {
    {"1-Var Stats", 0xF2}, {"2-Var Stats", 0xF3}, {"CubicReg", 0x2E},
    {"QuartReg", 0x2F},    {"ExpReg", 0xF5},      {"LnReg", 0xF6},
    {"PwrReg", 0xF7},      {"QuadReg", 0xF9},     {"Med-Med", 0xF8},
    {"LinReg(ax+b)", 0xFF}, {"LinReg(a+bx)", 0xF4}, {"FnOn", 0x96},
    {"Horizontal", 0xA6},  {"Vertical", 0x9D},    {"PlotsOn", 0xE9},
    {"PlotsOff", 0xEA},    {"Pause", 0xD8},       {"Archive", 0xBB68},
    {"UnArchive ", 0xBB69}, {"RegEQ", 0x6201},
};

// Lower-case letters that stand for the upper-case letter tokens (the other
// lower-case letters are statistics tokens of their own).
constexpr std::string_view kLowerLetterForms = "fghijklmoqxy";

bool OneByteNameInIndex(int code) {
  return code != 0x5C && code != 0x5D && code != 0x60 && code != 0x61;
}

std::vector<TokenizerEntry> MainIndex(const std::vector<TokenName2>& names2) {
  std::vector<TokenizerEntry> index;
  for (int b = 0; b < 256; ++b) {
    const char* n = tables::kTokenNames1[b];
    if (*n && OneByteNameInIndex(b)) index.push_back({n, static_cast<uint16_t>(b)});
  }
  for (const auto& t : names2) {
    if (Code(t) == 0x6331) {
      // The index has always spelled this one "C_per_CY"; the table's own
      // spelling is accepted too, so detokenized text converts back.
      index.push_back({"C_per_CY", 0x6331});
    }
    index.push_back({t.name, Code(t)});
  }
  for (const auto& e : kExtraForms) index.push_back(e);
  for (char c : kLowerLetterForms) index.push_back({std::string(1, c), static_cast<uint16_t>(c - 'a' + 'A')});
  return index;
}

std::vector<TokenName2> MainNames2() {
  return {tables::kTokenNames2Main, tables::kTokenNames2Main + tables::kTokenNames2MainCount};
}

// Names the second model's calculator does not have.
const std::set<std::string_view> kSecondRemoved = {
    "Y_5_", "Y_6_", "Y_7_", "Y_8_", "Y_9_", "Y_0_",
    "X_1__T_", "Y_1__T_", "X_2__T_", "Y_2__T_", "X_3__T_", "Y_3__T_",
    "X_4__T_", "Y_4__T_", "X_5__T_", "Y_5__T_", "X_6__T_", "Y_6__T_",
    "r_1_", "r_2_", "r_3_", "r_4_", "r_5_", "r_6_", "u", "v", "w",
    "Pic4", "Pic5", "Pic6", "Pic7", "Pic8", "Pic9", "_n_",
    "Archive ", "UnArchive", "Asm(", "AsmComp(", "AsmPrgm", "GarbageCollect"};

// Of those, the second model's tokenizer still maps these to the main codes.
const std::set<std::string_view> kSecondStillTokenized = {
    "X_6__T_", "r_1_", "r_2_", "r_3_", "r_4_", "r_5_", "r_6_", "u", "v", "w", "_n_"};

// Tokenizer forms of the main model the second model drops. "Pic0" stays: the
// QW-K3 has picture 0 (0x6000), and a name it shows must convert back.
const std::set<std::string_view> kSecondIndexDropped = {"Archive", "UnArchive "};

// Matrices, lists, pictures and graph databases are numbered differently.
uint16_t SecondCode(std::string_view name, uint16_t code) {
  const uint8_t prefix = code >> 8, second = code & 0xFF;
  if (prefix == 0x5C) return second == 9 ? 0x5C10 : static_cast<uint16_t>(0x5C01 + second);
  if (prefix == 0x5D) return static_cast<uint16_t>(0x5D01 + second);
  if (prefix == 0x60 && name.starts_with("Pic")) return static_cast<uint16_t>(0x6000 + (name[3] - '0'));
  if (prefix == 0x61) return second == 9 ? 0x6110 : static_cast<uint16_t>(0x6101 + second);
  return code;
}

const TokenName2 kSecondConstants[] = {
    {"C1", 0x80, 0x5E}, {"C2", 0x81, 0x5E}, {"C3", 0x82, 0x5E}, {"C4", 0x83, 0x5E}};

std::vector<TokenName2> SecondNames2() {
  std::vector<TokenName2> out;
  for (const auto& t : MainNames2()) {
    if (Code(t) == 0x6221) {
      // The old table named this "Lbl ", which converts back to a different
      // token; "_n_" converts back to 0x6221 on both models.
      out.push_back({"_n_", 0x21, 0x62});
      continue;
    }
    if (Code(t) == 0x5E19) {  // in place of the function names it lacks: the constants
      for (const auto& k : kSecondConstants) out.push_back(k);
    }
    if (kSecondRemoved.contains(t.name)) continue;
    const uint16_t c = SecondCode(t.name, Code(t));
    out.push_back({t.name, static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)});
  }
  return out;
}

std::vector<TokenizerEntry> SecondIndex() {
  std::vector<TokenizerEntry> out;
  for (const auto& e : MainIndex(MainNames2())) {
    if (kSecondIndexDropped.contains(e.name)) continue;
    if (kSecondRemoved.contains(e.name) && !kSecondStillTokenized.contains(e.name)) continue;
    out.push_back({e.name, SecondCode(e.name, e.code)});
  }
  for (const auto& k : kSecondConstants) out.push_back({k.name, Code(k)});
  return out;
}

}  // namespace

TokenSet::TokenSet(std::span<const char* const> names1, std::vector<TokenName2> names2,
                   std::vector<TokenizerEntry> index, bool new_token_flag, bool refuse_asm)
    : names1_(names1),
      names2_(std::move(names2)),
      index_(std::move(index)),
      new_token_flag_(new_token_flag),
      refuse_asm_(refuse_asm) {
  // Group by first character, longest name first, so the first name of a group
  // that begins the text is the longest match.
  std::stable_sort(index_.begin(), index_.end(), [](const auto& a, const auto& b) {
    const auto ca = static_cast<unsigned char>(a.name[0]), cb = static_cast<unsigned char>(b.name[0]);
    if (ca != cb) return ca < cb;
    return a.name.size() > b.name.size();
  });
  for (size_t i = 0; i < index_.size();) {
    const auto c = static_cast<unsigned char>(index_[i].name[0]);
    size_t j = i;
    while (j < index_.size() && static_cast<unsigned char>(index_[j].name[0]) == c) ++j;
    if (c < 128) groups_[c] = {static_cast<uint16_t>(i), static_cast<uint16_t>(j)};
    i = j;
  }
}

std::span<const TokenizerEntry> TokenSet::Group(unsigned char c) const {
  if (c >= 128) return {};
  auto [first, end] = groups_[c];
  return std::span<const TokenizerEntry>(index_).subspan(first, end - first);
}

const char* TokenSet::Name2(uint8_t prefix, uint8_t second) const {
  for (const auto& t : names2_)
    if (t.prefix == prefix && t.second == second) return t.name;
  const uint16_t code = static_cast<uint16_t>(prefix << 8 | second);
  for (const auto& e : index_)
    if (e.code == code) return e.name.c_str();
  return nullptr;
}

const TokenSet& MainTokens() {
  static const TokenSet set(tables::kTokenNames1, MainNames2(), MainIndex(MainNames2()), true, true);
  return set;
}

const TokenSet& SecondTokens() {
  static const TokenSet set(tables::kTokenNames1, SecondNames2(), SecondIndex(), false, false);
  return set;
}

const TokenSet& TokensFor(const ModelProfile& model) {
  return model.token_set == TokenSetId::kSecond ? SecondTokens() : MainTokens();
}

bool IsTokenPrefix(uint8_t b) {
  return (b >= 0x5C && b <= 0x5E) || (b >= 0x60 && b <= 0x63) || b == 0x7E || b == 0xAA || b == 0xBB;
}

bool IsNewToken(uint16_t code) { return (code >= 0xBB68 && code <= 0xBB6C) || code == 0xBBCB; }

HRESULT Detokenize(const TokenSet& set, std::span<const uint8_t> data, std::string& text) {
  if (set.RefusesAsmPrograms() && data.size() >= 4 && data[2] == 0xBB && data[3] == 0x6D)
    return LINK_E_ASM_PROGRAM;
  for (size_t i = 2; i < data.size();) {
    const uint8_t b = data[i];
    if (IsTokenPrefix(b)) {
      if (i + 1 >= data.size()) break;  // a prefix with no second byte ends the text
      const char* name = set.Name2(b, data[i + 1]);
      text += name ? name : set.Names1()[data[i + 1]];
      i += 2;
    } else {
      text += set.Names1()[b];
      i += 1;
    }
  }
  return S_OK;
}

int32_t Tokenize(const TokenSet& set, std::string_view text, std::vector<uint8_t>& out,
                 int32_t* new_token) {
  int32_t written = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    const TokenizerEntry* hit = nullptr;
    for (const auto& e : set.Group(static_cast<unsigned char>(rest[0]))) {
      if (rest.starts_with(e.name)) {
        hit = &e;
        break;
      }
    }
    if (!hit) return -static_cast<int32_t>(pos);
    if (hit->code >= 0x100) {
      out.push_back(static_cast<uint8_t>(hit->code >> 8));
      ++written;
    }
    out.push_back(static_cast<uint8_t>(hit->code));
    ++written;
    if (new_token && set.HasNewTokenFlag() && IsNewToken(hit->code)) *new_token = 1;
    pos += hit->name.size();
  }
  return written;
}

HRESULT NameToToken(const TokenSet& set, std::string_view name, std::span<uint8_t, 8> field) {
  std::vector<uint8_t> tokens;
  if (Tokenize(set, name, tokens) != 2) return LINK_E_BAD_NAME;
  constexpr uint8_t kNamePrefixes[] = {0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x62, 0x7E, 0xAA, 0xBB};
  if (std::find(std::begin(kNamePrefixes), std::end(kNamePrefixes), tokens[0]) == std::end(kNamePrefixes))
    return LINK_E_BAD_NAME;
  std::fill(field.begin(), field.end(), 0);
  field[0] = tokens[0];
  field[1] = tokens[1];
  return S_OK;
}

HRESULT ParseVarName(std::string_view name, std::span<uint8_t> out, std::string_view kind) {
  const size_t longest = (kind == "Program" || kind == "AppVar") ? 8 : kind == "List" ? 5 : 1;
  // An application variable's file gives its name as the 8 bytes of the
  // name field, zeros after a shorter name (GetInfoInsideFile): the zeros are
  // that field's padding, so the name goes back in as it came out.
  if (kind == "AppVar")
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  std::string n;
  for (size_t i = 0; i < name.size();) {
    if (name.substr(i).starts_with("_theta_")) {
      n += '[';
      i += 7;
    } else {
      n += name[i++];
    }
  }
  constexpr std::string_view kAllowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[0123456789";
  if (n.empty() || n.find_first_not_of(kAllowed) != std::string::npos) return LINK_E_BAD_NAME;
  if (!((n[0] >= 'A' && n[0] <= 'Z') || n[0] == '[')) return LINK_E_NAME_START;
  if (n.size() > longest || n.size() > out.size()) return LINK_E_NAME_LENGTH;
  std::fill(out.begin(), out.end(), 0);
  std::memcpy(out.data(), n.data(), n.size());
  return S_OK;
}

}  // namespace qwlink
