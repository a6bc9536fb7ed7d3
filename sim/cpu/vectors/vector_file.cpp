/*
 * Turns the text of a vector file into Vector records and stops at the first malformed line. Parse
 * skips blank lines between tests and gives any other line to Test, which expects the T line there
 * and pulls the six lines after it in fixed order through Tagged. Words splits each line, and
 * Regs, Mem and Ports convert the pieces. Next counts the lines and Fail stores the message; Parse
 * joins the two, so a failed step must return at once, before another line is read.
 */
#include "sim/cpu/vectors/vector_file.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace z80vectors {
namespace {

// The views point into the caller's string, which must stay alive and unchanged while they are
// used. A carriage return counts as a blank, so lines ending in CR LF parse too.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) w.push_back(line.substr(i, j - i));
    i = j;
  }
  return w;
}

// The whole of `s` must be hex digits: "9bx" fails because parsing stops before its end, and so
// does "0x12", which stops at the x. A value too large for 32 bits fails through `ec`.
bool Hex(std::string_view s, uint32_t limit, uint32_t& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return ec == std::errc() && p == s.data() + s.size() && v <= limit;
}

class Parser {
 public:
  explicit Parser(const std::string& text) : in_(text) {}

  platform::Result Parse(std::vector<Vector>& out) {
    std::string line;
    while (Next(line)) {
      if (Words(line).empty()) continue;
      // A fresh record per test, appended only once it is complete, keeps a half-read test out of
      // `out`.
      Vector v;
      if (!Test(line, v)) return platform::Result::Fail("line " + std::to_string(lineNo_) + ": " + error_);
      out.push_back(std::move(v));
    }
    return platform::Result::Ok();
  }

 private:
  bool Next(std::string& line) {
    if (!std::getline(in_, line)) return false;
    ++lineNo_;
    return true;
  }
  bool Fail(const std::string& what) {
    error_ = what;
    return false;
  }
  // The next line, which must start with the given tag.
  bool Tagged(char tag, std::vector<std::string_view>& words, std::string& line) {
    if (!Next(line)) return Fail(std::string("missing '") + tag + "' line");
    words = Words(line);
    // A blank line is an error here, inside a test, although Parse accepts one between tests.
    if (words.empty() || words[0] != std::string_view(&tag, 1))
      return Fail(std::string("expected '") + tag + "' line");
    // Without the tag, `words` may be empty: a bare "M" or "P" line means no items, while Regs and
    // the C line insist on their counts.
    words.erase(words.begin());
    return true;
  }
  bool Regs(const std::vector<std::string_view>& w, uint16_t (&regs)[kRegFields]) {
    if (w.size() != kRegFields) return Fail("expected 21 register fields");
    for (int i = 0; i < kRegFields; ++i) {
      uint32_t v;
      if (!Hex(w[i], 0xFFFF, v)) return Fail("bad register field '" + std::string(w[i]) + "'");
      regs[i] = static_cast<uint16_t>(v);
    }
    return true;
  }
  bool Mem(const std::vector<std::string_view>& w, std::vector<MemByte>& mem) {
    for (auto item : w) {
      auto eq = item.find('=');
      uint32_t a, v;
      if (eq == std::string_view::npos || !Hex(item.substr(0, eq), 0xFFFF, a) ||
          !Hex(item.substr(eq + 1), 0xFF, v))
        return Fail("bad memory item '" + std::string(item) + "'");
      mem.push_back({static_cast<uint16_t>(a), static_cast<uint8_t>(v)});
    }
    return true;
  }
  bool Ports(const std::vector<std::string_view>& w, std::vector<PortByte>& ports) {
    for (auto item : w) {
      auto eq = item.find('=');
      uint32_t p, v;
      // The shortest tail is '=', one digit and the direction letter. For e3f9=9br, eq is 4 and
      // the size 8, so the value is the 8 - 4 - 2 = 2 characters "9b".
      if (eq == std::string_view::npos || item.size() < eq + 3) return Fail("bad port item");
      char dir = item.back();
      if ((dir != 'r' && dir != 'w') || !Hex(item.substr(0, eq), 0xFFFF, p) ||
          !Hex(item.substr(eq + 1, item.size() - eq - 2), 0xFF, v))
        return Fail("bad port item '" + std::string(item) + "'");
      ports.push_back({static_cast<uint16_t>(p), static_cast<uint8_t>(v), dir == 'w'});
    }
    return true;
  }
  bool Test(const std::string& first, Vector& v) {
    auto w = Words(first);
    if (w.size() != 2 || w[0] != "T") return Fail("expected 'T name'");
    v.name = std::string(w[1]);
    // One buffer serves all six lines, so the views in `w` last only until the next Tagged call,
    // and each line must be converted before then.
    std::string line;
    if (!Tagged('I', w, line) || !Regs(w, v.initial)) return false;
    if (!Tagged('M', w, line) || !Mem(w, v.memBefore)) return false;
    if (!Tagged('P', w, line) || !Ports(w, v.ports)) return false;
    if (!Tagged('F', w, line) || !Regs(w, v.final)) return false;
    if (!Tagged('N', w, line) || !Mem(w, v.memAfter)) return false;
    if (!Tagged('C', w, line)) return false;
    if (w.size() != 1) return Fail("bad T-state count");
    uint32_t t;
    const char* end = w[0].data() + w[0].size();
    auto [p, ec] = std::from_chars(w[0].data(), end, t);
    if (ec != std::errc() || p != end) return Fail("bad T-state count");
    v.tstates = t;
    return true;
  }

  std::istringstream in_;
  int lineNo_ = 0;
  std::string error_;
};

}  // namespace

platform::Result ParseVectorFile(const std::string& text, std::vector<Vector>& out) {
  return Parser(text).Parse(out);
}

}  // namespace z80vectors
