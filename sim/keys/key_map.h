#pragma once
// The PC key maps: which calculator keys a PC key presses. Three text files in
// the program folder fill three tables, read once when the map is built:
//
//   "pckeys.cfg"     PC key name      = 0x<virtual-key code>
//   "k5pkeys.cfg"    calculator name  = 0x<key code>
//   "k5pkeymap.cfg"  PC key name      = calculator name,calculator name,...
//
// Lines that are empty or begin with "//" are skipped. In the two name files
// the value ends at the first "/", so a comment may follow it; in the
// sequence file a "/" is the divide key's name and only "//" starts a comment.
// Names and values are trimmed of blanks; the pieces of a sequence are taken
// as they stand, up to 32 of them, and a piece that is no calculator name
// repeats the code before it (0 for the first). A later line for the same
// name replaces the earlier one. A line that cannot be read -- no "=", a
// value that is not "0x" and hex digits, more than 255 characters -- is
// skipped whole, with a warning; a missing file leaves its table empty.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keys {

inline constexpr const char* kPcKeysFile = "pckeys.cfg";
inline constexpr const char* kCalcKeysFile = "k5pkeys.cfg";
inline constexpr const char* kKeySequenceFile = "k5pkeymap.cfg";
inline constexpr size_t kMaxLineLength = 255;
inline constexpr size_t kMaxSequence = 32;

class KeyMap {
 public:
  KeyMap() = default;
  // Reads the three files from `folder` (with or without a trailing '/').
  explicit KeyMap(const std::string& folder) { Load(folder); }

  void Load(const std::string& folder);
  // The same from texts; `file` names the text in warnings.
  void ReadPcKeyNames(std::string_view text, std::string_view file = kPcKeysFile);
  void ReadCalcKeyNames(std::string_view text, std::string_view file = kCalcKeysFile);
  void ReadSequences(std::string_view text, std::string_view file = kKeySequenceFile);

  // The calculator keys a PC virtual-key code presses; null when unmapped.
  const std::vector<uint16_t>* Sequence(uint32_t virtualKey) const;
  // Presses the sequence of a PC key, each code through `press`; false when
  // the key has no sequence.
  bool KeyDown(uint32_t virtualKey, const std::function<void(uint16_t)>& press) const;

  bool FindPcKey(std::string_view name, uint32_t& virtualKey) const;
  bool FindCalcKey(std::string_view name, uint16_t& code) const;

  // "file:line: reason" for every line that was skipped as unreadable.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  void Warn(std::string_view file, size_t line, std::string_view why);

  std::unordered_map<std::string, uint32_t> pcKeys_;
  std::unordered_map<std::string, uint16_t> calcKeys_;
  std::unordered_map<uint32_t, std::vector<uint16_t>> sequences_;
  std::vector<std::string> warnings_;
};

}  // namespace keys
