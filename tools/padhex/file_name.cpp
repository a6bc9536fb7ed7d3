// The command line's file name rules, and finding the file they name on a file
// system where letter case matters: the rules upper-case every name, while the
// files people keep are mostly lower case.
#include <algorithm>
#include <system_error>

#include "tools/padhex/padhex.h"

namespace padhex {

namespace fs = std::filesystem;

namespace {

constexpr size_t kNameChars = 8;
constexpr size_t kExtChars = 3;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Upper);
  return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

enum class Match { kNone, kOne, kSeveral };

// The entry of `folder` whose name equals `component` but for letter case.
Match FindInFolder(const fs::path& folder, const std::string& component, fs::path& entry) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
  Match match = Match::kNone;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!EqualIgnoringCase(name, component)) continue;
    if (match == Match::kOne) return Match::kSeveral;
    match = Match::kOne;
    entry = name;
  }
  return match;
}

// Walks the path one component at a time, taking the exact name where it
// exists and otherwise the one entry that differs only in letter case.
Match FindIgnoringCase(const fs::path& base, const fs::path& name, fs::path& found) {
  fs::path at = name.is_absolute() ? name.root_path() : base;
  for (const fs::path& part : name.relative_path()) {
    if (Exists(at / part)) {
      at /= part;
      continue;
    }
    fs::path entry;
    const Match m = FindInFolder(at, part.string(), entry);
    if (m != Match::kOne) return m;
    at /= entry;
  }
  found = at;
  return Match::kOne;
}

}  // namespace

FileName SplitFileName(std::string_view arg) {
  size_t i = 0;
  while (i < arg.size() && i <= kNameChars && arg[i] != '.') ++i;
  FileName f;
  if (i > kNameChars) {  // too long: cut, and the extension goes with it
    f.name = UpperCase(arg.substr(0, kNameChars));
    f.whole = false;
    return f;
  }
  f.name = UpperCase(arg.substr(0, i));
  if (i < arg.size()) {
    const std::string_view ext = arg.substr(i + 1);
    f.ext = UpperCase(ext.substr(0, kExtChars));
    f.whole = ext.size() <= kExtChars && ext.find('.') == std::string_view::npos;
  }
  return f;
}

platform::Result FindFile(const std::string& name, const fs::path& base, fs::path& found) {
  // On the platform these names come from, a trailing dot names the file
  // without an extension; try that spelling too.
  std::vector<std::string> spellings{name};
  if (name.size() > 1 && name.back() == '.' && name[name.size() - 2] != '.')
    spellings.push_back(name.substr(0, name.size() - 1));

  for (const std::string& s : spellings) {
    if (Exists(base / s)) {
      found = base / s;
      return {};
    }
  }
  for (const std::string& s : spellings) {
    switch (FindIgnoringCase(base, s, found)) {
      case Match::kOne:
        return {};
      case Match::kSeveral:
        return platform::Result::Fail(msg::kAmbiguousName);
      case Match::kNone:
        break;
    }
  }
  return platform::Result::Fail(msg::kCannotOpenInput);
}

}  // namespace padhex
