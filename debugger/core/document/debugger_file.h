#pragma once
// The debugger file (".k5d", ".k5gd", ".k3d"): a document's breakpoints,
// watch points, application path and trace settings. Little-endian, the
// sections one after the other:
//
//   magic        66 66 42 D0  98 CE 01 42
//   count n      u16, or FF FF + u32 when n >= 0xFFFF
//   n x 16       breakpoint records
//   count m      coded like n
//   m x 24       watch-point records
//   path         the characters, then one LF (no length, no zero)
//   trace        9 bytes: enable u32, first u16, last u16, page u8
//
// Breakpoint record: word, page, 0, address u16, enabled u32, spare, RAM
// flag, 0 0. Watch-point record: word, page, 0, start u16, end u16, 0 0,
// kind u32, enabled u32, RAM flag, 0 0 0. The record words are fixed values
// of ours that readers ignore.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/core/document/debug_records.h"
#include "debugger/core/tools/trace_ring.h"

namespace calcdbg {

inline constexpr uint32_t kDebugMagic1 = 0xD0426666;
inline constexpr uint32_t kDebugMagic2 = 0x4201CE98;
inline constexpr uint32_t kBreakpointRecordWord = 0x00000001;
inline constexpr uint32_t kWatchPointRecordWord = 0x00000002;
inline constexpr size_t kBreakpointRecordSize = 16;
inline constexpr size_t kWatchPointRecordSize = 24;

inline constexpr std::string_view kBadMagicText = "Unable to load file. Invalid file format.";
inline constexpr std::string_view kCutFileText = "Can't open the debug file. You won't have the debug information.";
inline constexpr std::string_view kPathLineBreakText =
    "The application path holds a line break; a debugger file cannot store it.";

struct DebuggerFileData {
  std::vector<CBreakpoint> breakpoints;
  std::vector<CWatchPoint> watchPoints;
  std::string appPath;
  TraceSettings trace;
};

enum class DebuggerFileRead : uint8_t {
  kOk,
  kBadMagic,  // also a file shorter than the magic: nothing was read
  kCut,       // ended early: *out holds what was read whole before the end
};

// A path that holds LF or CR cannot be stored (the file ends it at either).
bool PathStorable(std::string_view path);

// The file's bytes. The caller checks PathStorable first (an LF or CR in the
// path would split it when read back).
std::vector<uint8_t> WriteDebuggerFile(const DebuggerFileData& data);
// Reads `bytes` into *out (which it first empties). A record cut by the end
// of the file is not kept; a trace section cut short keeps the fields read
// whole before the end, the others their defaults (a file that ends after
// the enable word keeps it, and the default range). Bytes after the trace
// section are ignored.
DebuggerFileRead ReadDebuggerFile(std::span<const uint8_t> bytes, DebuggerFileData* out);

}  // namespace calcdbg
