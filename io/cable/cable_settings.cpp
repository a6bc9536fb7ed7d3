/*
 * Finds the cable settings file, reads it and turns its text into serial device paths and USB ids.
 * LoadCableSettings takes the path from CableSettingsPath and hands the text to
 * ParseCableSettings, which works line by line on views into that text and copies out what it
 * keeps. ParseUsbIds and ParseHex16 take a usb value apart. No state is kept between calls, so
 * each load reads the environment and the file afresh.
 */
#include "io/cable/cable_settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "platform/files.h"

namespace cable {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Succeeds on one to four hex digits and nothing else. The length limit keeps the number within 16
// bits, and the end check refuses a partial parse: "12g4" stops at the g, "0x12" at the x.
bool ParseHex16(std::string_view s, uint16_t* out) {
  s = Trim(s);
  if (s.empty() || s.size() > 4) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, 16);
  return ec == std::errc() && end == s.data() + s.size();
}

// "vvvv:pppp[, vvvv:pppp ...]"
bool ParseUsbIds(std::string_view s, std::vector<UsbId>* out) {
  // A later usb line replaces the ids of an earlier one instead of adding to them. An empty value
  // skips the loop and leaves no ids.
  out->clear();
  while (!s.empty()) {
    const size_t comma = s.find(',');
    const std::string_view item = Trim(s.substr(0, comma));
    s = comma == std::string_view::npos ? std::string_view() : s.substr(comma + 1);
    const size_t colon = item.find(':');
    UsbId id;
    if (colon == std::string_view::npos || !ParseHex16(item.substr(0, colon), &id.vendor) ||
        !ParseHex16(item.substr(colon + 1), &id.product)) {
      return false;
    }
    out->push_back(id);
  }
  return true;
}

}  // namespace

std::string CableSettingsPath() {
  // A variable that is set but empty counts as unset, so the next one is tried.
  if (const char* p = std::getenv("QW_CABLE_SETTINGS"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/quellwyn/cables.conf";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/quellwyn/cables.conf";
  return "cables.conf";
}

platform::Result ParseCableSettings(std::string_view text, const std::string& file, CableSettings* out) {
  // Lines fill a local copy, so values taken before a bad line never reach the caller.
  CableSettings parsed;
  parsed.file = file;
  int line_no = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, which keeps the number in a message equal to the one an
    // editor shows.
    ++line_no;
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    line = Trim(line);
    // Only a whole line can be a comment; a # after a value stays part of that value.
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    const std::string_view key = eq == std::string_view::npos ? line : Trim(line.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1));
    const auto fail = [&](std::string_view problem) {
      *out = CableSettings{};
      out->file = file;
      return platform::Result::Fail(file + ":" + std::to_string(line_no) + ": " + std::string(problem));
    };
    if (eq == std::string_view::npos) return fail("expected name = value");
    if (key.size() == 7 && key.substr(0, 6) == "serial" && key[6] >= '1' && key[6] <= '4') {
      // A device file; anything else (a relative name, an empty value) would
      // open something other than a port.
      const bool control = std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
      if (value.empty() || value.front() != '/' || control) return fail("a serial port needs an absolute device path");
      // The digit gives the index: serial3 is '3' - '1' = 2, the third entry.
      parsed.serial[static_cast<size_t>(key[6] - '1')] = std::string(value);
    } else if (key == "usb") {
      if (!ParseUsbIds(value, &parsed.usb)) return fail("usb ids are written vvvv:pppp in hexadecimal, separated by commas");
    } else {
      return fail("unknown setting \"" + std::string(key) + "\"");
    }
  }
  *out = std::move(parsed);
  return platform::Result::Ok();
}

platform::Result LoadCableSettings(CableSettings* out) {
  const std::string path = CableSettingsPath();
  *out = CableSettings{};
  // Set before anything can fail, so messages can name the file even when it is missing or
  // unreadable.
  out->file = path;
  if (platform::KindOfPath(path) == platform::FileKind::Missing) return platform::Result::Ok();
  std::string text;
  if (platform::Result st = platform::ReadWholeText(path, platform::UserFile::kCableSettings, &text); !st.ok())
    return st;
  return ParseCableSettings(text, path, out);
}

}  // namespace cable
