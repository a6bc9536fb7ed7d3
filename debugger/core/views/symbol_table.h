#pragma once
// Names for numbers in disassembly: the operating system's entry points and
// RAM locations from the model's assembler include file ("QWK5PLUS.INC",
// "QWK3.INC"), and an application's labels from its symbol file
// ("<app>.sym", else "<app>.smb"). Nothing here reports an error: a missing
// file leaves a table empty and numbers are printed instead of names.
//
// Include file: only the lines between ";SYMBOLIC_DEBUG_START" and
// ";SYMBOLIC_DEBUG_END" count; each is "name equ value" (or "EQU"), the value
// hex as "%x" reads it ("4000h", "0x4000", "4000"), a ';' starts a comment,
// one leading '_' of the name is dropped. Symbol file: "name X4080" or
// "name 4080", one a line. Lines may end in CR LF or LF; a name left empty
// after trimming is skipped.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace calcdbg {

class CSymbolTable {
 public:
  virtual ~CSymbolTable() = default;

  // Fills both maps from the include file of `modelKey` in `programFolder`
  // (which ends in '/'); an unknown key or a file that cannot be read leaves
  // them empty.
  void LoadOsSymbols(std::string_view modelKey, const std::string& programFolder);
  // The same from the file's text.
  void LoadOsSymbolsFromText(std::string_view text);

  std::optional<std::string> LookupAddress(uint32_t value) const;
  // Whatever the letter case of `name`.
  std::optional<uint32_t> LookupName(std::string_view name) const;
  size_t Size() const { return m_addressToName.size(); }

 private:
  std::unordered_map<uint32_t, std::string> m_addressToName;
  std::unordered_map<std::string, uint32_t> m_nameToAddress;  // lower-case names
};

// "QWK5PLUS.INC" for "QWK5Plus" and "QWK5pg", "QWK3.INC" for "QWK3", else empty.
std::string_view OsIncludeFileName(std::string_view modelKey);

// Application labels by Z80 address; a later line with the same address wins.
using AppSymbolMap = std::unordered_map<uint16_t, std::string>;
AppSymbolMap ParseAppSymbols(std::string_view text);
// Reads `pathWithoutExtension` + ".sym", else + ".smb"; empty when neither opens.
AppSymbolMap LoadAppSymbolFile(const std::string& pathWithoutExtension);

// The text's lines as the old line reader gave them: at most 254 characters a
// read (a longer line comes as several), the line end (LF, or CR LF) removed.
template <class F>
void ForEachTextLine(std::string_view text, F&& each) {
  constexpr size_t kMaxRead = 254;
  size_t i = 0;
  while (i < text.size()) {
    const size_t limit = std::min(text.size() - i, kMaxRead);
    size_t n = 0;
    bool ended = false;
    while (n < limit) {
      if (text[i + n++] == '\n') {
        ended = true;
        break;
      }
    }
    std::string_view line = text.substr(i, ended ? n - 1 : n);
    i += n;
    if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
  }
}

// "%x" at the start of `text`: optional blanks, sign and "0x", then hex
// digits; nothing when no digit can be read.
std::optional<uint32_t> ScanHex(std::string_view text, size_t maxDigits = SIZE_MAX);

std::string_view Trim(std::string_view s);

}  // namespace calcdbg
