/*
 * Reads and writes the files of the debugger's tools: memory monitor texts, which carry the
 * accessed and programmed flags of flash or RAM, and raw screen images. Saving a monitor file
 * takes a range from CheckMonitorRequest, formats it with MonitorText and replaces the file.
 * Loading reads the whole text and applies it line by line to the stores' flags. Checks return an
 * empty string when the input is good, otherwise the message to show.
 */
#include "debugger/core/tools/tools_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <optional>

#include "debugger/core/tools/trace_text.h"
#include "platform/files.h"
#include "sim/hardware/mem_store.h"
#include "sim/keys/text_lines.h"

namespace calcdbg {
namespace {

constexpr std::string_view kHexChars = "0123456789AaBbCcDdEeFf";
constexpr uint8_t kMonitorBits = sim::MemStore::kAccessed | sim::MemStore::kProgrammed;
constexpr size_t kHeaderLength = 10;  // "F:0x" page address
constexpr size_t kFieldLength = 3;    // two digits and a blank

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Multiplied in 64 bits so that a large page number cannot wrap round to a small offset. A page
// counts when its first byte lies in the store.
bool PageInStore(uint32_t page, const sim::MemStore& store) {
  return uint64_t(page) * sim::MemStore::kPageSize < store.GetSize();
}

std::string_view EntryFor(uint8_t flags) {
  // Masked first, so other flag bits of the byte do not change the entry.
  switch (flags & kMonitorBits) {
    case kMonitorBits: return "ff";
    case sim::MemStore::kAccessed: return "11";
    case sim::MemStore::kProgrammed: return "99";
    default: return "00";
  }
}

void AppendHeader(std::string& out, bool ram, uint32_t page, uint32_t address) {
  // Eleven characters and the terminator, as in "R:0x034000 "; the masks hold page and address to
  // their two and four digits.
  char header[16];
  std::snprintf(header, sizeof header, "%c:0x%02x%04x ", ram ? 'R' : 'F', unsigned(page & 0xFF),
                unsigned(address & 0xFFFF));
  out += header;
}

// Applies one field of a line ("00", "FF", "11", "99"; anything else changes
// nothing) to the flag byte at `offset`.
void ApplyEntry(std::string_view field, sim::MemStore& store, uint32_t offset) {
  // Entries past the end of the store are dropped, so a line may run over it without harm to the
  // flags.
  if (offset >= store.GetSize() || field.size() != 2) return;
  const char a = char(std::toupper(static_cast<unsigned char>(field[0])));
  const char b = char(std::toupper(static_cast<unsigned char>(field[1])));
  // "00" clears both flags, while "11" and "99" set one and leave the other: a byte already
  // programmed that reads "11" ends up with both.
  if (a == '0' && b == '0') store.ClearFlagBits(offset, kMonitorBits);
  else if (a == 'F' && b == 'F') store.SetFlagBits(offset, kMonitorBits);
  else if (a == '1' && b == '1') store.SetFlagBits(offset, sim::MemStore::kAccessed);
  else if (a == '9' && b == '9') store.SetFlagBits(offset, sim::MemStore::kProgrammed);
}

// One bad character refuses the whole text, unlike ReadHexText, which keeps the digits before it.
// Callers pass two or four characters, so the value cannot overflow.
std::optional<uint32_t> ReadFixedHex(std::string_view s) {
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + uint32_t(d);
  }
  return v;
}

}  // namespace

// An empty text passes, and ReadHexText then makes it 0: an empty page field means page 0.
bool IsHexText(std::string_view text) { return text.find_first_not_of(kHexChars) == std::string_view::npos; }

// Stops after `digits` characters or at the first that is no digit: "12345" with 4 gives 0x1234.
uint32_t ReadHexText(std::string_view text, size_t digits) {
  uint32_t v = 0;
  for (size_t i = 0; i < text.size() && i < digits; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) break;
    v = v * 16 + uint32_t(d);
  }
  return v;
}

// ---- memory monitor files ----

std::string CheckMonitorPage(std::string_view page, const sim::MemStore& store) {
  if (!IsHexText(page)) return std::string(StringTableText(kIdsInvalidPage));
  if (!PageInStore(ReadHexText(page, 2), store)) return std::string(kExceedMemorySize);
  return {};
}

// *out is written only when the whole request is good.
std::string CheckMonitorRequest(const MonitorSaveRequest& r, const sim::MemStore& store, MonitorRange* out) {
  if (!IsHexText(r.page)) return std::string(StringTableText(kIdsInvalidPage));
  if (!IsHexText(r.start) || !IsHexText(r.end)) return std::string(StringTableText(kIdsInvalidAddress));
  MonitorRange range;
  range.page = ReadHexText(r.page, 2);
  range.start = ReadHexText(r.start, 4);
  // An end below the start is raised to it, so MonitorText gets at least one address: 0100 to 0080
  // gives one entry.
  range.end = std::max(ReadHexText(r.end, 4), range.start);
  if (!PageInStore(range.page, store)) return std::string(kExceedMemorySize);
  *out = range;
  return {};
}

std::string MonitorText(const sim::MemStore& store, bool ram, const MonitorRange& range) {
  std::string out;
  // Relies on end not being below start, as CheckMonitorRequest arranges; otherwise the
  // subtraction would wrap.
  const uint32_t count = range.end - range.start + 1;
  // An upper bound, where each further line costs 13 characters for line end and header. 64
  // entries from 0 reserve 242 and use 216.
  out.reserve(kHeaderLength + 1 + count * kFieldLength + (count / 32 + 1) * (kHeaderLength + 3));
  AppendHeader(out, ram, range.page, range.start);
  const uint32_t base = range.page * sim::MemStore::kPageSize;
  // 32 bits wide so that an end of 0xFFFF ends the loop.
  for (uint32_t a = range.start; a <= range.end; ++a) {
    // Lines break at multiples of 32, so the first may be short: a start of 0x10 gives 16 entries,
    // then a header for 0x20. The start itself already has its header.
    if (a != range.start && a % 32 == 0) {
      out += "\r\n";
      AppendHeader(out, ram, range.page, a);
    }
    // Only the low 14 bits select the byte within the page: address 0x4005 reads offset 5.
    out += EntryFor(store.GetFlags(base + (a & 0x3FFF)));
    out += ' ';
  }
  return out;
}

bool SaveMonitorFile(const std::string& path, const sim::MemStore& store, bool ram, const MonitorRange& range) {
  return platform::ReplaceFile(path, std::string_view(MonitorText(store, ram, range))).ok();
}

platform::Result ApplyMonitorText(std::string_view text, sim::MemStore& flash, sim::MemStore& ram, int32_t* linesApplied) {
  int32_t applied = 0;
  // A caller may pass null for the count; a local then takes its place, and the code below needs
  // no test.
  if (!linesApplied) linesApplied = &applied;
  *linesApplied = 0;
  // Blank lines at the end are a harmless trailing line end.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  auto fail = [] { return platform::Result::Fail(std::string(kMonitorWrongFormat)); };
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Also guards the fixed positions read below. A blank line between others is too short and
    // fails the load; lines applied before it stay applied and counted.
    if (line.size() < kHeaderLength) return fail();
    sim::MemStore* store = line[0] == 'F' ? &flash : line[0] == 'R' ? &ram : nullptr;
    // In "F:0x010040" the page is 01, at position 4, and the address 0040, at position 6.
    const std::optional<uint32_t> page = ReadFixedHex(line.substr(4, 2));
    const std::optional<uint32_t> address = ReadFixedHex(line.substr(6, 4));
    if (!store || !page || !address || !PageInStore(*page, *store)) return fail();
    uint32_t offset = *page * sim::MemStore::kPageSize + (*address & 0x3FFF);
    // Starts on the blank after the header, so each slice is a blank and two digits, " ff", though
    // MonitorText writes the digits first. Trimming evens this out, and a lone blank at the end
    // stops the line.
    for (size_t pos = kHeaderLength; pos < line.size(); pos += kFieldLength, ++offset) {
      const std::string_view field = keys::TrimBlanks(line.substr(pos, kFieldLength));
      if (field.empty()) break;
      ApplyEntry(field, *store, offset);
    }
    ++*linesApplied;
  }
  return platform::Result::Ok();
}

platform::Result LoadMonitorFile(const std::string& path, sim::MemStore& flash, sim::MemStore& ram, int32_t* linesApplied) {
  // Set here too, because a failed read returns before ApplyMonitorText can reset it.
  if (linesApplied) *linesApplied = 0;
  std::string text;
  if (!platform::ReadWholeText(path, platform::UserFile::kMonitorFile, &text).ok())
    return platform::Result::Fail(CompareOpenFailedText(path));
  return ApplyMonitorText(text, flash, ram, linesApplied);
}

// ---- screen images ----

std::string SaveScreenFailedText(const std::string& path) {
  return "Can not save calculator image file to " + path + ".";
}
std::string DisplayScreenFailedText(const std::string& path) {
  return "Can not open calculator image file " + path + ".";
}
std::string CompareOpenFailedText(const std::string& path) { return "Can not open file " + path + "."; }

bool SaveScreenImage(const std::string& path, const ScreenImage& image) {
  return platform::ReplaceFile(path, std::span<const uint8_t>(image)).ok();
}

bool ReadScreenImage(const std::string& path, ScreenImage* image, size_t* length) {
  // Bytes that a short file does not supply stay zero, and *length tells how many were really
  // read.
  image->fill(0);
  *length = 0;
  platform::UniqueFd fd;
  if (!platform::OpenForReading(path, platform::UserFile::kScreenImage, &fd).ok()) return false;
  size_t got = 0;
  // read() may deliver fewer bytes than asked, so it repeats until the image is full or the file
  // ends. Bytes beyond the image's size are not looked at.
  while (got < image->size()) {
    const ssize_t n = ::read(fd.Get(), image->data() + got, image->size() - got);
    // A signal interrupted the call before it read anything; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += size_t(n);
  }
  *length = got;
  return true;
}

std::vector<std::string> CompareScreenFiles(const std::string& first, const std::string& second) {
  std::vector<std::string> messages;
  ScreenImage a{}, b{};
  size_t na = 0, nb = 0;
  const bool okA = ReadScreenImage(first, &a, &na);
  if (!okA) messages.push_back(CompareOpenFailedText(first));
  // Read even when the first file failed, so that two bad files give two messages.
  const bool okB = ReadScreenImage(second, &b, &nb);
  if (!okB) messages.push_back(CompareOpenFailedText(second));
  // Lengths must match too: a short file padded with zeros could otherwise equal a longer one
  // ending in zeros.
  if (okA && okB) messages.emplace_back(na == nb && a == b ? kScreensIdentical : kScreensDifferent);
  return messages;
}

// ---- keypress playback and delays ----

bool PlaySecondsValid(int64_t seconds) { return seconds >= kMinPlaySeconds && seconds <= kMaxPlaySeconds; }

std::string ResolveToolFile(const std::string& name, const std::string& folder) {
  // An absolute name, an empty name or an empty folder leaves the name as given; otherwise exactly
  // one slash is put between them if the folder lacks it.
  if (name.empty() || name.front() == '/' || folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// ---- link settings ----

int32_t RadioFromPort(int32_t port) { return std::clamp(port - 1, 0, 4); }

}  // namespace calcdbg
