/*
 * Turns trace settings, recorded instructions and unmarked memory into display strings, and reads
 * typed settings back. The trace list and the analysis work alike: DisassembleOne leaves its
 * result in the caller's CZ80Disasm, and the strings are copied into a padded line before the next
 * call replaces them. The analysis checks its texts before it reads the store and reports a bad
 * one as an id, which StringTableText turns into words.
 */
#include "debugger/core/tools/trace_text.h"

#include <algorithm>
#include <cstdio>

#include "sim/hardware/mem_store.h"

namespace calcdbg {

namespace {

constexpr std::string_view kHexChars = "0123456789AaBbCcDdEeFf";

// An 'x' is refused, so "0x12" fails here; an empty text passes because no wrong character is
// found.
bool OnlyHexChars(std::string_view s) { return s.find_first_not_of(kHexChars) == std::string_view::npos; }

// printf's "%-Ns": the text, then blanks up to N characters.
void AppendPadded(std::string& out, std::string_view s, size_t width) {
  out += s;
  if (s.size() < width) out.append(width - s.size(), ' ');
}

}  // namespace

TraceOptionTexts FormatTraceOptions(const TraceSettings& s) {
  char page[8], start[12], end[12];
  std::snprintf(page, sizeof page, "0x%02x", s.page);
  std::snprintf(start, sizeof start, "0x%04x", s.start);
  std::snprintf(end, sizeof end, "0x%04x", s.end);
  return {page, start, end, s.enable};
}

TraceSettings ParseTraceOptions(const TraceOptionTexts& t, const TraceSettings& before) {
  TraceSettings s = before;
  s.enable = t.enable;
  // High bits are dropped, not refused: a page typed as 115 becomes 0x15.
  if (auto v = ScanHex(t.page)) s.page = static_cast<uint8_t>(*v);
  if (auto v = ScanHex(t.start)) s.start = static_cast<uint16_t>(*v);
  if (auto v = ScanHex(t.end)) s.end = static_cast<uint16_t>(*v);
  return s;
}

std::vector<std::string> TraceLogLines(const std::vector<TraceEntry>& entries, CZ80Disasm& disasm) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  char head[16];
  for (const TraceEntry& e : entries) {
    // Decodes the bytes saved with the entry, so later changes to memory do not alter its line.
    disasm.DisassembleOne(e.bytes.data(), static_cast<uint16_t>(e.address));
    std::snprintf(head, sizeof head, "0x%04X  ", static_cast<unsigned>(e.address & 0xFFFF));
    std::string line = head;
    AppendPadded(line, disasm.m_strBytes, 16);
    line += '\t';
    AppendPadded(line, disasm.m_strText, 30);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string ListFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

std::string_view StringTableText(int32_t id) {
  switch (id) {
    case kIdsInvalidAddress: return "Invalid address.";
    case kIdsPageOutOfRange: return "Page value out of range.";
    case kIdsInvalidPage: return "Invalid page.";
    default: return {};
  }
}

AnalysisResult AnalyseUnaccessed(const AnalysisRequest& request, const sim::MemStore& store, CZ80Disasm& disasm) {
  AnalysisResult r;
  if (!OnlyHexChars(request.page)) {
    r.error = kIdsInvalidPage;
    return r;
  }
  if (!OnlyHexChars(request.start) || !OnlyHexChars(request.end)) {
    r.error = kIdsInvalidAddress;
    return r;
  }
  // A text that passes the check but holds no number (an empty one) reads as 0.
  const uint32_t page = ScanHex(request.page, 2).value_or(0);
  const uint32_t start = ScanHex(request.start, 4).value_or(0);
  uint32_t end = ScanHex(request.end, 4).value_or(0);
  // A reversed range shrinks to its first byte, and end - start below cannot wrap: 4010 to 4000
  // gives a total of 1.
  if (end < start) end = start;
  const uint32_t pages = store.GetSize() / sim::MemStore::kPageSize;
  if (page >= pages) {
    r.error = kIdsPageOutOfRange;
    return r;
  }
  const uint32_t pageBase = page * sim::MemStore::kPageSize;
  // Drops the bank bits of the Z80 address: page 02 with start 4010 gives 0x8000 + 0x0010 =
  // 0x8010, and end 401F then makes a total of 16.
  const uint32_t first = pageBase + (start & 0x3FFF);
  // Both ends lie on the one page given: within one bank this is the end's
  // offset on the page; an end in a later bank ends the range at the page's
  // last byte, so no line is labelled with this page and an address of the
  // next (and the range never ends before its start).
  const uint32_t last = std::min(first + (end - start), pageBase + sim::MemStore::kPageSize - 1);

  r.total = static_cast<int32_t>(last - first + 1);
  uint32_t address = start;
  uint32_t offset = first;
  std::vector<uint8_t> window(CZ80Disasm::kMaxLength);
  char head[16];
  while (offset <= last) {
    if (store.GetFlags(offset) & (sim::MemStore::kAccessed | sim::MemStore::kProgrammed)) {
      ++r.accessed;
      ++offset;
      ++address;
      continue;
    }
    // The window may reach past `last`, so an instruction that begins on the range's final byte is
    // still decoded with the bytes after it.
    for (uint32_t i = 0; i < window.size(); ++i)
      window[i] = offset + i < store.GetSize() ? store.Peek(offset + i) : 0xFF;
    disasm.DisassembleOne(window.data(), static_cast<uint16_t>(address));
    std::snprintf(head, sizeof head, "%02X%04X  ", static_cast<unsigned>(page),
                  static_cast<unsigned>(address & 0xFFFF));
    std::string line = head;
    AppendPadded(line, disasm.m_strBytes, 16);
    line += '\t';
    AppendPadded(line, disasm.m_strText, 30);
    line += '\t';
    std::string chars;
    for (int32_t i = 0; i < disasm.m_nLength; ++i) {
      const uint8_t b = window[static_cast<size_t>(i)];
      // Bytes from 0x80 up pass unchanged; 3E 09 shows as '>' and a blank.
      chars += b < 0x20 || b == 0x7F ? ' ' : static_cast<char>(b);
    }
    AppendPadded(line, chars, 12);
    r.lines.push_back(std::move(line));
    // Marks on the later bytes of a listed instruction are not looked at, so those bytes count as
    // unaccessed. The length must be at least 1, or the loop would not move on.
    offset += static_cast<uint32_t>(disasm.m_nLength);
    address += static_cast<uint32_t>(disasm.m_nLength);
  }
  // The division rounds down: 16,383 of 16,384 bytes give 99, and 100 means that every byte was
  // marked.
  const int32_t percent =
      r.total == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(r.accessed) * 100 / r.total);
  r.accessedText = std::to_string(r.accessed);
  r.unaccessedText = std::to_string(r.total - r.accessed);
  r.percentText = std::to_string(percent);
  return r;
}

}  // namespace calcdbg
