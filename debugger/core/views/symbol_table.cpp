/*
 * Builds the lookup maps between names and numbers from two kinds of text. LoadOsSymbols finds and
 * reads the model's include file and hands the text to LoadOsSymbolsFromText, which replaces both
 * maps of the table; LoadAppSymbolFile does the like through ParseAppSymbols but returns a new
 * map. Both parsers work line by line through ForEachTextLine, read numbers with ScanHex and skip
 * a line that gives no name or no number.
 */
#include "debugger/core/views/symbol_table.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "debugger/core/program/models.h"

namespace calcdbg {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Used both when storing and when looking up a name; the two must fold case alike or lookups miss.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// The result is a view into the caller's text and must not outlive it. A text of blanks only
// becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reading stops at the first character that is no hex digit, so "4000h" gives 0x4000 and the rest
// is ignored.
std::optional<uint32_t> ScanHex(std::string_view t, size_t maxDigits) {
  size_t i = 0;
  while (i < t.size() && IsBlank(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // "0x" counts as a prefix only when a digit follows it; otherwise the 0 is the number.
  if (i + 2 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') && HexValue(t[i + 2]) >= 0)
    i += 2;
  uint32_t v = 0;
  size_t digits = 0;
  while (i < t.size() && digits < maxDigits && HexValue(t[i]) >= 0) {
    // Past eight digits the top ones are shifted out: "123456789" gives 0x23456789.
    v = v << 4 | static_cast<uint32_t>(HexValue(t[i++]));
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  // Unsigned negation wraps, so "-1" gives 0xFFFFFFFF.
  return negative ? 0u - v : v;
}

std::string_view OsIncludeFileName(std::string_view modelKey) {
  const DebuggerModel* model = FindDebuggerModel(modelKey);
  return model ? model->osInclude : std::string_view();
}

void CSymbolTable::LoadOsSymbols(std::string_view modelKey, const std::string& programFolder) {
  const std::string_view name = OsIncludeFileName(modelKey);
  if (name.empty()) return;
  m_addressToName.clear();
  m_nameToAddress.clear();
  std::string text;
  // The folder may come with or without its closing '/'.
  std::string path = programFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  if (!platform::ReadWholeText(path + std::string(name), platform::UserFile::kSymbolFile, &text).ok()) return;
  LoadOsSymbolsFromText(text);
}

void CSymbolTable::LoadOsSymbolsFromText(std::string_view text) {
  m_addressToName.clear();
  m_nameToAddress.clear();
  bool inSection = false;
  ForEachTextLine(text, [&](std::string_view line) {
    // The marker must be the whole line; one with a trailing blank is not recognized. Sections may
    // occur more than once, and one without an end marker runs to the end of the text.
    if (line == ";SYMBOLIC_DEBUG_START") {
      inSection = true;
      return;
    }
    if (line == ";SYMBOLIC_DEBUG_END") {
      inSection = false;
      return;
    }
    if (!inSection || line.empty() || line.front() == ';') return;
    size_t at = line.find("equ");
    if (at == std::string_view::npos) at = line.find("EQU");
    if (at == std::string_view::npos) return;
    std::string_view name = Trim(line.substr(0, at));
    if (!name.empty() && name.front() == '_') name.remove_prefix(1);
    if (name.empty()) return;
    std::string_view rest = line.substr(at + 3);
    if (rest.empty()) return;
    // Without a ';' this is npos, and substr then keeps the whole rest.
    const size_t semi = rest.find(';');
    const std::optional<uint32_t> value = ScanHex(Trim(rest.substr(0, semi)));
    if (!value) return;
    // When two names share a value, the later one is shown for the address but both can still be
    // looked up. After "A equ 10" and "B equ 10", 0x10 reads as "B" and either name gives 0x10.
    m_addressToName[*value] = std::string(name);
    m_nameToAddress[Lower(name)] = *value;
  });
}

std::optional<std::string> CSymbolTable::LookupAddress(uint32_t value) const {
  auto it = m_addressToName.find(value);
  if (it == m_addressToName.end()) return std::nullopt;
  return it->second;
}

std::optional<uint32_t> CSymbolTable::LookupName(std::string_view name) const {
  auto it = m_nameToAddress.find(Lower(name));
  if (it == m_nameToAddress.end()) return std::nullopt;
  return it->second;
}

AppSymbolMap ParseAppSymbols(std::string_view text) {
  AppSymbolMap map;
  ForEachTextLine(text, [&](std::string_view line) {
    if (line.empty()) return;
    // Only a space ends the name, not a tab. A line starting with a space has an empty name and is
    // skipped.
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view name = Trim(line.substr(0, blank));
    if (name.empty()) return;
    // The search starts behind the name, so an 'X' inside the name is not taken for the value's
    // prefix. Only the capital letter counts here; ScanHex handles "0x".
    const size_t x = line.find('X', blank);
    std::string_view value = line.substr(x == std::string_view::npos ? blank + 1 : x + 1);
    if (value.empty()) return;
    // The key keeps the low 16 bits, so a value of 0x14080 is filed under 0x4080.
    if (const std::optional<uint32_t> v = ScanHex(Trim(value)))
      map[static_cast<uint16_t>(*v)] = std::string(name);
  });
  return map;
}

AppSymbolMap LoadAppSymbolFile(const std::string& pathWithoutExtension) {
  std::string text;
  // The second file is tried only when the first cannot be read; a readable ".sym" without labels
  // still gives an empty map.
  if (platform::ReadWholeText(pathWithoutExtension + ".sym", platform::UserFile::kSymbolFile, &text).ok() ||
      platform::ReadWholeText(pathWithoutExtension + ".smb", platform::UserFile::kSymbolFile, &text).ok())
    return ParseAppSymbols(text);
  return {};
}

}  // namespace calcdbg
