#pragma once
// Key names of the calculator keypad and the key-string grammar that SendKey
// and the second model's deletion by keys use: "_clear_enter", "2+3", "A B".
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qwlink {

struct KeyNameEntry {
  std::string_view name;  // at most 15 characters
  uint16_t code;
};

// The named keys in table order, then the entry with the empty name (0xFFFF).
// The end marker "NULL" of the stored table is not part of the span.
std::span<const KeyNameEntry> KeyNameTable();

class CKeyCodeMap {
 public:
  virtual ~CKeyCodeMap() = default;

  // The key's code, 0 when no key has that name (names are case-sensitive).
  uint16_t KeyNameToCode(std::string_view name) const;
  // The key's name, empty when no key has that code; of several names the one
  // listed last wins ("+" for 0x80).
  std::string KeyCodeToName(uint16_t code) const;

  // Parses `text` and keeps the codes in the map's buffer, valid until the next
  // conversion or the map's end; *codes points to it when there is at least
  // one code. Returns the number of codes found before any unknown name.
  virtual int32_t KeyStringToCodes(std::string_view text, const uint16_t** codes);
  // Appends each code's name and one blank to `text`; returns 1.
  virtual int32_t KeyCodesToText(std::span<const uint16_t> codes, std::string& text) const;
  // The grammar itself: false at the first unknown name, with the codes found
  // up to it in `codes`.
  virtual bool ParseKeyString(std::string_view text, std::vector<uint16_t>& codes) const;

 protected:
  void Add(const KeyNameEntry& e);

 private:
  std::map<std::string, uint16_t, std::less<>> by_name_;
  std::map<uint16_t, std::string> by_code_;
  std::vector<uint16_t> buffer_;
};

class CKeyNameMap final : public CKeyCodeMap {
 public:
  CKeyNameMap();
};

// The codes of a key string (those before the first unknown name).
std::vector<uint16_t> KeyStringToCodes(std::string_view text);

}  // namespace qwlink
