#include "debugger/core/document/debugger_file.h"

#include "platform/archive.h"

namespace calcdbg {

namespace {

constexpr uint16_t kWideCount = 0xFFFF;

void WriteCount(platform::Archive& ar, size_t n) {
  if (n < kWideCount) {
    ar << static_cast<uint16_t>(n);
  } else {
    ar << kWideCount << static_cast<uint32_t>(n);
  }
}

uint32_t ReadCount(platform::Archive& ar) {
  uint16_t n16 = 0;
  ar >> n16;
  if (n16 != kWideCount) return n16;
  uint32_t n32 = 0;
  ar >> n32;
  return n32;
}

void Zeros(platform::Archive& ar, size_t n) {
  for (size_t i = 0; i < n; ++i) ar << uint8_t{0};
}

void Skip(platform::Archive& ar, size_t n) {
  uint8_t ignored[4];
  ar.Read(ignored, n);
}

void WriteRecord(platform::Archive& ar, const CBreakpoint& bp) {
  ar << kBreakpointRecordWord << bp.m_page << uint8_t{0} << bp.m_address << bp.m_enabled << bp.m_spare << bp.m_ram;
  Zeros(ar, 2);
}

void WriteRecord(platform::Archive& ar, const CWatchPoint& wp) {
  ar << kWatchPointRecordWord << wp.m_page << uint8_t{0} << wp.m_start << wp.m_end << uint16_t{0} << wp.m_kind
     << wp.m_enabled << wp.m_ram;
  Zeros(ar, 3);
}

// Read into a local record first: one the file cuts off is never appended.
CBreakpoint ReadBreakpoint(platform::Archive& ar) {
  CBreakpoint bp;
  Skip(ar, 4);
  ar >> bp.m_page;
  Skip(ar, 1);
  ar >> bp.m_address >> bp.m_enabled >> bp.m_spare >> bp.m_ram;
  Skip(ar, 2);
  return bp;
}

CWatchPoint ReadWatchPoint(platform::Archive& ar) {
  CWatchPoint wp;
  Skip(ar, 4);
  ar >> wp.m_page;
  Skip(ar, 1);
  ar >> wp.m_start >> wp.m_end;
  Skip(ar, 2);
  ar >> wp.m_kind >> wp.m_enabled >> wp.m_ram;
  Skip(ar, 3);
  return wp;
}

// One line: up to LF or CR (a CR takes the next byte with it, as CR LF).
std::string ReadLine(platform::Archive& ar) {
  std::string line;
  for (;;) {
    uint8_t c = 0;
    ar >> c;
    if (c == '\n') return line;
    if (c == '\r') {
      if (ar.Remaining() > 0) ar >> c;
      return line;
    }
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace

bool PathStorable(std::string_view path) { return path.find_first_of("\r\n") == std::string_view::npos; }

std::vector<uint8_t> WriteDebuggerFile(const DebuggerFileData& data) {
  platform::Archive ar;
  ar << kDebugMagic1 << kDebugMagic2;
  WriteCount(ar, data.breakpoints.size());
  for (const CBreakpoint& bp : data.breakpoints) WriteRecord(ar, bp);
  WriteCount(ar, data.watchPoints.size());
  for (const CWatchPoint& wp : data.watchPoints) WriteRecord(ar, wp);
  ar.Write(data.appPath.data(), data.appPath.size());
  ar << uint8_t{'\n'};
  CTraceOptions trace;
  trace.SetSettings(data.trace);
  trace.Serialize(ar);
  return ar.Bytes();
}

DebuggerFileRead ReadDebuggerFile(std::span<const uint8_t> bytes, DebuggerFileData* out) {
  *out = DebuggerFileData{};
  platform::Archive ar(bytes);
  uint32_t magic1 = 0, magic2 = 0;
  try {
    ar >> magic1 >> magic2;
  } catch (const platform::ArchiveError&) {
    return DebuggerFileRead::kBadMagic;
  }
  if (magic1 != kDebugMagic1 || magic2 != kDebugMagic2) return DebuggerFileRead::kBadMagic;
  DebuggerFileRead result = DebuggerFileRead::kOk;
  CTraceOptions trace;  // the defaults, replaced field by field as they are read
  try {
    // Counts are not trusted for a reservation: records arrive one by one.
    for (uint32_t n = ReadCount(ar); n > 0; --n) out->breakpoints.push_back(ReadBreakpoint(ar));
    for (uint32_t n = ReadCount(ar); n > 0; --n) out->watchPoints.push_back(ReadWatchPoint(ar));
    out->appPath = ReadLine(ar);
    trace.Serialize(ar);
  } catch (const platform::ArchiveError&) {
    result = DebuggerFileRead::kCut;
  }
  // What was read so far stays, the trace fields before a cut included.
  out->trace = trace.Settings();
  return result;
}

}  // namespace calcdbg
