/*
 * Turns three small text files into lookup tables and answers which calculator codes a PC key
 * presses. Each text is cut into lines, split at the equals sign and handed to a callback that
 * stores the result, while unreadable lines end up as warnings. The two name tables must be filled
 * before the sequences are read, because names are resolved to codes at that moment. After
 * loading, a key press needs only the sequence table.
 */
#include "sim/keys/key_map.h"

#include <cerrno>

#include "platform/files.h"
#include "platform/hex_digit.h"
#include "sim/keys/text_lines.h"

namespace keys {

namespace {


// "0x" and one to eight hex digits, nothing else.
bool ParseHex(std::string_view s, uint32_t& value) {
  // Ten characters at most means eight digits, so the shifts below never push a digit out of 32
  // bits.
  if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X') || s.size() > 10) return false;
  uint32_t v = 0;
  for (char c : s.substr(2)) {
    const int d = platform::HexDigitValue(static_cast<uint8_t>(c));
    if (d < 0) return false;
    // For "0x1F" v goes from 0 to 1, then to 1 * 16 + 15 = 31.
    v = v << 4 | static_cast<uint32_t>(d);
  }
  value = v;
  return true;
}

// Both are views into the line being split, so they last no longer than its text; the name is
// copied into a string before it is stored.
struct Assignment {
  std::string_view name, value;
};

enum class LineKind { kSkip, kBad, kAssignment };

// Splits "name = value"; comments and empty lines are kSkip. The value is
// left as it stands (the callers cut their own comments).
LineKind SplitLine(std::string_view line, Assignment& out, std::string& why) {
  // The untrimmed line is measured first, so blanks count and even a comment of 256 characters is
  // reported as bad.
  if (line.size() > kMaxLineLength) {
    why = "line longer than 255 characters";
    return LineKind::kBad;
  }
  const std::string_view trimmed = TrimBlanks(line);
  if (trimmed.empty() || trimmed.starts_with("//")) return LineKind::kSkip;
  // The first "=" divides the line; a later one stays part of the value.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    why = "no \"=\"";
    return LineKind::kBad;
  }
  out.name = TrimBlanks(line.substr(0, eq));
  out.value = line.substr(eq + 1);
  if (out.name.empty()) {
    why = "no name before \"=\"";
    return LineKind::kBad;
  }
  return LineKind::kAssignment;
}

// Calls fn(assignment, line number) for every "name = value" line; comments
// and empty lines are passed over, unreadable lines reported through warn.
template <typename Fn>
void ForEachAssignment(std::string_view text, std::string_view file,
                       const std::function<void(std::string_view, size_t, std::string_view)>& warn, Fn&& fn) {
  ForEachLine(text, [&](std::string_view line, size_t number) {
    Assignment a;
    std::string why;
    switch (SplitLine(line, a, why)) {
      case LineKind::kSkip:
        return;
      case LineKind::kBad:
        warn(file, number, why + "; line skipped");
        return;
      case LineKind::kAssignment:
        fn(a, number);
        return;
    }
  });
}

// Reads a name file: each good line gives store(name, value).
template <typename Fn>
void ReadNameFile(std::string_view text, std::string_view file, uint32_t maxValue, Fn&& store,
                  const std::function<void(std::string_view, size_t, std::string_view)>& warn) {
  ForEachAssignment(text, file, warn, [&](const Assignment& a, size_t number) {
    // Without a "/" find gives npos and substr keeps the whole value; "0x0D / note" is cut to
    // "0x0D".
    const std::string_view value = TrimBlanks(a.value.substr(0, a.value.find('/')));
    uint32_t v = 0;
    // The range check lets the calculator table narrow to 16 bits without loss: 0x10000 is refused
    // there.
    if (!ParseHex(value, v) || v > maxValue) {
      warn(file, number, "value is not a hexadecimal number \"0x...\" in range; line skipped");
      return;
    }
    store(std::string(a.name), v);
  });
}

}  // namespace

void KeyMap::Warn(std::string_view file, size_t line, std::string_view why) {
  warnings_.push_back(std::string(file) + ":" + std::to_string(line) + ": " + std::string(why));
}

void KeyMap::Load(const std::string& folder) {
  std::string dir = folder;
  // An empty folder gets no slash, which would turn the relative file names into paths at the
  // root.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // The order matters: a sequence names PC keys and calculator keys.
  const std::pair<const char*, void (KeyMap::*)(std::string_view, std::string_view)> files[] = {
      {kPcKeysFile, &KeyMap::ReadPcKeyNames},
      {kCalcKeysFile, &KeyMap::ReadCalcKeyNames},
      {kKeySequenceFile, &KeyMap::ReadSequences},
  };
  // Tables are not cleared first, so a second Load adds to them and overwrites entries with equal
  // keys.
  for (const auto& [name, read] : files) {
    std::string text;
    const platform::Result s = platform::ReadWholeText(dir + name, platform::UserFile::kKeyMap, &text);
    if (!s.ok()) {
      // Only a missing file is silent; after any other failure the message is kept and the next
      // file is still tried.
      if (s.code() != ENOENT) warnings_.push_back(s.message());
      continue;  // the table stays empty
    }
    (this->*read)(text, name);
  }
}

void KeyMap::ReadPcKeyNames(std::string_view text, std::string_view file) {
  ReadNameFile(text, file, 0xFFFFFFFFu, [this](std::string name, uint32_t v) { pcKeys_[std::move(name)] = v; },
               [this](std::string_view f, size_t n, std::string_view w) { Warn(f, n, w); });
}

void KeyMap::ReadCalcKeyNames(std::string_view text, std::string_view file) {
  ReadNameFile(text, file, 0xFFFFu,
               [this](std::string name, uint32_t v) { calcKeys_[std::move(name)] = static_cast<uint16_t>(v); },
               [this](std::string_view f, size_t n, std::string_view w) { Warn(f, n, w); });
}

void KeyMap::ReadSequences(std::string_view text, std::string_view file) {
  const auto warn = [this](std::string_view f, size_t n, std::string_view w) { Warn(f, n, w); };
  ForEachAssignment(text, file, warn, [&](const Assignment& a, size_t number) {
    uint32_t vk = 0;
    if (!FindPcKey(a.name, vk)) {
      Warn(file, number, "\"" + std::string(a.name) + "\" is not in " + kPcKeysFile + "; line skipped");
      return;
    }
    // "/" is the divide key here; only "//" begins a comment.
    std::string_view value = TrimBlanks(a.value.substr(0, a.value.find("//")));
    std::vector<uint16_t> codes;
    uint16_t previous = 0;
    for (;;) {
      const size_t comma = value.find(',');
      const std::string_view piece = value.substr(0, comma);
      // Tested before adding, so exactly 32 pieces pass without a warning and a 33rd ends the loop
      // with the first 32 kept.
      if (codes.size() == kMaxSequence) {
        Warn(file, number, "more than 32 keys; only the first 32 are taken");
        break;
      }
      uint16_t code = previous;
      // With A = 0x0102 and B = 0x0204, "A,?,B" gives 0x0102, 0x0102, 0x0204. An empty value still
      // yields one piece, hence the single code 0.
      FindCalcKey(piece, code);  // a piece that is no name repeats the one before
      codes.push_back(code);
      previous = code;
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
    // Keyed by code rather than name, so two PC names with the same code share one entry and the
    // later line wins.
    sequences_[vk] = std::move(codes);
  });
}

// The pointer leads into sequences_: it must not outlive the map, and reading sequences again can
// change what it shows.
const std::vector<uint16_t>* KeyMap::Sequence(uint32_t virtualKey) const {
  const auto it = sequences_.find(virtualKey);
  return it == sequences_.end() ? nullptr : &it->second;
}

// Codes go out in file order before this returns; press must not reload this map, since the loop
// is walking its vector.
bool KeyMap::KeyDown(uint32_t virtualKey, const std::function<void(uint16_t)>& press) const {
  const std::vector<uint16_t>* codes = Sequence(virtualKey);
  if (!codes) return false;
  for (uint16_t c : *codes) press(c);
  return true;
}

bool KeyMap::FindPcKey(std::string_view name, uint32_t& virtualKey) const {
  const auto it = pcKeys_.find(std::string(name));
  if (it == pcKeys_.end()) return false;
  virtualKey = it->second;
  return true;
}

// On a miss code is left untouched, which ReadSequences relies on to repeat the previous code.
bool KeyMap::FindCalcKey(std::string_view name, uint16_t& code) const {
  const auto it = calcKeys_.find(std::string(name));
  if (it == calcKeys_.end()) return false;
  code = it->second;
  return true;
}

}  // namespace keys
