/*
 * Finds the settings file, parses it line by line and hands back four 32-bit words, or the
 * built-in ones when the file does not exist. LoadClientCode takes the path from LinkSettingsPath,
 * reads the whole text and passes it to ParseLinkSettings, which splits the lines and leaves the
 * value to ParseWords. Results are built in locals and stored only on success, so a failure leaves
 * the caller's code untouched.
 */
#include "link/common/client_code.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "platform/files.h"

namespace qwlink {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool ParseWords(std::string_view s, ClientCode* out) {
  ClientCode words{};
  for (uint32_t& w : words) {
    s = Trim(s);
    const size_t end = std::min(s.find_first_of(" \t"), s.size());
    const std::string_view item = s.substr(0, end);
    // An empty item means fewer than four words; eight hexadecimal digits fill 32 bits exactly.
    if (item.empty() || item.size() > 8) return false;
    const auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), w, 16);
    // A partly read item fails too: "0x1F" stops at the x after reading 0.
    if (ec != std::errc() || p != item.data() + item.size()) return false;
    s = s.substr(end);
  }
  if (!Trim(s).empty()) return false;
  *out = words;
  return true;
}

}  // namespace

ClientCode DefaultClientCode() { return {0x51C0DE01u, 0x7E5A1B42u, 0x0C3F9D87u, 0xA4E2B615u}; }

std::string LinkSettingsPath() {
  // A variable that is set but empty counts as unset, and the next place is tried.
  if (const char* p = std::getenv("QW_LINK_SETTINGS"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/quellwyn/link.conf";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/quellwyn/link.conf";
  return "link.conf";
}

platform::Result ParseLinkSettings(std::string_view text, const std::string& file, ClientCode* out) {
  // Starting from the default lets a file of comments alone succeed; of several client_code lines
  // the last one wins.
  ClientCode code = DefaultClientCode();
  int line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto fail = [&](std::string_view problem) {
      return platform::Result::Fail(file + ":" + std::to_string(line_no) + ": " + std::string(problem));
    };
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected name = value");
    const std::string_view key = Trim(line.substr(0, eq));
    if (key != "client_code") return fail("unknown setting");
    if (!ParseWords(line.substr(eq + 1), &code)) return fail("client_code needs four hexadecimal words");
  }
  *out = code;
  return platform::Result::Ok();
}

platform::Result LoadClientCode(ClientCode* out) {
  const std::string path = LinkSettingsPath();
  std::string text;
  const platform::Result st = platform::ReadWholeText(path, platform::UserFile::kLinkSettings, &text);
  if (!st.ok()) {
    if (st.code() != ENOENT) return st;
    *out = DefaultClientCode();
    return platform::Result::Ok();
  }
  return ParseLinkSettings(text, path, out);
}

}  // namespace qwlink
