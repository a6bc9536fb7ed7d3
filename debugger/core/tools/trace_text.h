#pragma once
// What the trace dialogs show, built without a window: the Trace Options
// texts, the Trace Log lines, the analysis of unaccessed memory, and the
// saved file form all three list dialogs share. The dialogs only paint these.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/core/tools/trace_ring.h"
#include "debugger/core/views/z80_disasm.h"

namespace sim { class MemStore; }

namespace calcdbg {

// Trace Options: page "0x%02x", start and end "0x%04x".
struct TraceOptionTexts {
  std::string page, start, end;
  bool enable = false;
};
TraceOptionTexts FormatTraceOptions(const TraceSettings& s);
// Each text read as "%x" (a leading "0x" is accepted), keeping the low 8 bits
// of the page and the low 16 of the addresses; a text without a number keeps
// the value it had.
TraceSettings ParseTraceOptions(const TraceOptionTexts& t, const TraceSettings& before);

// "0x%04X  %-16s\t%-30s": address, instruction bytes, disassembly, one line
// per entry, oldest first.
std::vector<std::string> TraceLogLines(const std::vector<TraceEntry>& entries, CZ80Disasm& disasm);

// The saved list: every line followed by CR LF, the line end of the other
// text files the debugger saves (the link byte log, monitor files).
std::string ListFileText(const std::vector<std::string>& lines);

// Analyse unaccessed memory.
inline constexpr int32_t kIdsInvalidAddress = 32840;
inline constexpr int32_t kIdsPageOutOfRange = 32841;
inline constexpr int32_t kIdsInvalidPage = 32846;
std::string_view StringTableText(int32_t id);

struct AnalysisRequest {
  std::string page = "00", start = "0000", end = "0000";  // hex texts as typed
  int32_t memType = 0;                                    // 0 flash, 1 RAM
};
struct AnalysisResult {
  int32_t error = 0;  // 0, or the string-table id of the message to show
  std::vector<std::string> lines;
  int32_t total = 0, accessed = 0;
  std::string accessedText, unaccessedText, percentText;  // "%i"
};
// Walks the store from page:start to page:end, both on the one page given:
// an end in a later bank than the start ends the range at the page's last
// byte, so the count is the page's. A byte with a monitor mark (flag bits 0x09)
// counts as accessed; every other byte starts an instruction that is listed
// as "%02X%04X  %-16s\t%-30s\t%-12s" (page, address, bytes, text, the bytes
// as characters with control bytes as blanks) and skipped whole. Bytes past
// the end of the store read as 0xFF. Safe while the machine runs.
AnalysisResult AnalyseUnaccessed(const AnalysisRequest& request, const sim::MemStore& store, CZ80Disasm& disasm);

}  // namespace calcdbg
