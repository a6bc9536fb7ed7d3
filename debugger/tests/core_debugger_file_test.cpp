// The debugger file, byte by byte: the layout of an empty document, of each
// record kind and of a wide count; save -> load -> save gives the same bytes;
// every cut of a file is either refused (inside the magic) or keeps only the
// whole records (and trace fields) before the cut.
#include <gtest/gtest.h>

#include <vector>

#include "debugger/core/document/debugger_file.h"

namespace calcdbg {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

TEST(DebuggerFile, EmptyDocumentIs22Bytes) {
  DebuggerFileData data;
  data.trace = {true, 0x15, 0x4000, 0x7FFF};
  const Bytes b = WriteDebuggerFile(data);
  const Bytes want = {0x66, 0x66, 0x42, 0xD0, 0x98, 0xCE, 0x01, 0x42,  // magic
                      0x00, 0x00, 0x00, 0x00,                          // no records
                      0x0A,                                            // empty path
                      0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0xFF, 0x7F, 0x15};
  EXPECT_EQ(b, want);
}

TEST(DebuggerFile, RecordsAreLaidOutFieldByField) {
  DebuggerFileData data;
  data.breakpoints.emplace_back(1, 0x01, 0x8123, 1);
  data.breakpoints.back().m_spare = 0x5A;  // written as stored
  data.watchPoints.emplace_back(0, 0x15, 0x4000, 0x40FF, kWatchAccess, 0);
  data.appPath = "/home/dev/apps/demo";
  const Bytes b = WriteDebuggerFile(data);
  ASSERT_EQ(b.size(), 8 + 2 + 16 + 2 + 24 + data.appPath.size() + 1 + 9);
  EXPECT_EQ(Slice(b, 8, 2), (Bytes{0x01, 0x00}));
  EXPECT_EQ(Slice(b, 10, 16), (Bytes{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x23, 0x81, 0x01, 0x00, 0x00, 0x00, 0x5A,
                                     0x01, 0x00, 0x00}));
  EXPECT_EQ(Slice(b, 26, 2), (Bytes{0x01, 0x00}));
  EXPECT_EQ(Slice(b, 28, 24), (Bytes{0x02, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x40, 0xFF, 0x40, 0x00, 0x00,
                                     0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(b[52 + data.appPath.size()], 0x0A);

  DebuggerFileData back;
  ASSERT_EQ(ReadDebuggerFile(b, &back), DebuggerFileRead::kOk);
  ASSERT_EQ(back.breakpoints.size(), 1u);
  EXPECT_EQ(back.breakpoints[0].m_spare, 0x5A);
  EXPECT_TRUE(back.breakpoints[0].Names(1, 0x01, 0x8123));
  ASSERT_EQ(back.watchPoints.size(), 1u);
  EXPECT_EQ(back.watchPoints[0].m_kind, kWatchAccess);
  EXPECT_EQ(back.watchPoints[0].m_enabled, 0u);
  EXPECT_EQ(back.appPath, data.appPath);
  EXPECT_EQ(WriteDebuggerFile(back), b) << "save -> load -> save";
}

TEST(DebuggerFile, CountsFromFFFFAreWide) {
  for (const size_t n : {size_t{65534}, size_t{65535}, size_t{70000}}) {
    DebuggerFileData data;
    for (size_t i = 0; i < n; ++i) data.breakpoints.emplace_back(0, 0, static_cast<uint16_t>(i), 1);
    const Bytes b = WriteDebuggerFile(data);
    if (n < 0xFFFF) {
      EXPECT_EQ(Slice(b, 8, 2), (Bytes{0xFE, 0xFF}));
    } else {
      EXPECT_EQ(Slice(b, 8, 2), (Bytes{0xFF, 0xFF}));
      const uint32_t wide = static_cast<uint32_t>(n);
      EXPECT_EQ(Slice(b, 10, 4), (Bytes{uint8_t(wide), uint8_t(wide >> 8), uint8_t(wide >> 16), uint8_t(wide >> 24)}));
    }
    DebuggerFileData back;
    ASSERT_EQ(ReadDebuggerFile(b, &back), DebuggerFileRead::kOk) << n;
    EXPECT_EQ(back.breakpoints.size(), n);
    EXPECT_EQ(WriteDebuggerFile(back), b);
  }
  DebuggerFileData data;
  data.breakpoints.resize(65535);
  const Bytes b = WriteDebuggerFile(data);
  EXPECT_EQ(Slice(b, 8, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST(DebuggerFile, WrongMagicAndShortFilesAreRefused) {
  DebuggerFileData out;
  out.appPath = "left over";
  const Bytes good = WriteDebuggerFile({});
  for (size_t n = 0; n < 8; ++n)
    EXPECT_EQ(ReadDebuggerFile(Slice(good, 0, n), &out), DebuggerFileRead::kBadMagic) << n;
  Bytes bad = good;
  bad[7] ^= 1;
  EXPECT_EQ(ReadDebuggerFile(bad, &out), DebuggerFileRead::kBadMagic);
  EXPECT_TRUE(out.breakpoints.empty());
  EXPECT_TRUE(out.appPath.empty());
}

// Every cut after the magic reads as cut, with exactly the whole records
// that lie before it; a cut before the trace section leaves its defaults.
TEST(DebuggerFile, EveryCutKeepsOnlyWholeRecords) {
  DebuggerFileData data;
  data.breakpoints = {{0, 0x15, 0x4000, 1}, {1, 0x01, 0x8000, 0}};
  data.watchPoints = {{1, 0x00, 0xC000, 0xC003, kWatchWrite, 1}, {0, 0x02, 0x7FFE, 0x8001, kWatchRead, 1}};
  data.appPath = "app";
  data.trace = {true, 0x16, 0x4100, 0x4200};
  const Bytes b = WriteDebuggerFile(data);
  const size_t bpStart = 10, wpCount = bpStart + 32, wpStart = wpCount + 2, pathStart = wpStart + 48;
  const size_t traceStart = pathStart + 4;
  ASSERT_EQ(b.size(), traceStart + 9);
  for (size_t n = 8; n < b.size(); ++n) {
    DebuggerFileData out;
    ASSERT_EQ(ReadDebuggerFile(Slice(b, 0, n), &out), DebuggerFileRead::kCut) << n;
    const size_t bps = n < bpStart ? 0 : std::min<size_t>(2, (n - bpStart) / 16);
    const size_t wps = n < wpStart ? 0 : std::min<size_t>(2, (n - wpStart) / 24);
    EXPECT_EQ(out.breakpoints.size(), bps) << n;
    EXPECT_EQ(out.watchPoints.size(), wps) << n;
    if (n > pathStart + 3) {
      EXPECT_EQ(out.appPath, "app") << n;
    }
    if (n <= traceStart) {
      EXPECT_EQ(out.trace, TraceSettings{}) << n;
    }
  }
  Bytes longer = b;
  longer.insert(longer.end(), {1, 2, 3});
  DebuggerFileData out;
  ASSERT_EQ(ReadDebuggerFile(longer, &out), DebuggerFileRead::kOk) << "bytes after the trace are ignored";
  EXPECT_EQ(out.trace, data.trace);
  EXPECT_EQ(WriteDebuggerFile(out), b);
}

// A file that ends inside the trace section keeps the fields read whole
// before the end; a field the end cuts in two keeps its default, and so do
// the fields after it.
TEST(DebuggerFile, ACutTraceSectionKeepsTheFieldsBeforeTheCut) {
  DebuggerFileData data;
  data.breakpoints = {{0, 0x15, 0x4000, 1}};
  data.appPath = "app";
  data.trace = {true, 0x16, 0x4100, 0x4200};
  const Bytes b = WriteDebuggerFile(data);
  const size_t traceStart = b.size() - 9;
  const TraceSettings defaults;
  const TraceSettings enableOnly = {true, defaults.page, defaults.start, defaults.end};
  const TraceSettings toStart = {true, defaults.page, 0x4100, defaults.end};
  const TraceSettings toEnd = {true, defaults.page, 0x4100, 0x4200};
  struct Cut {
    size_t bytes;  // of the trace section present
    TraceSettings trace;
  } cuts[] = {
      {0, defaults},    // the section is missing
      {1, defaults},    // inside the enable word
      {3, defaults},
      {4, enableOnly},  // enable read
      {5, enableOnly},  // inside the first address
      {6, toStart},     // first address read
      {7, toStart},     // inside the last address
      {8, toEnd},       // all but the page
  };
  for (const Cut& c : cuts) {
    DebuggerFileData out;
    ASSERT_EQ(ReadDebuggerFile(Slice(b, 0, traceStart + c.bytes), &out), DebuggerFileRead::kCut) << c.bytes;
    EXPECT_EQ(out.trace, c.trace) << c.bytes;
    EXPECT_EQ(out.breakpoints.size(), 1u) << c.bytes;  // and all before the section stays
    EXPECT_EQ(out.appPath, "app") << c.bytes;
  }
  // The enable word is true for any value but 0, as in a whole section.
  Bytes odd = Slice(b, 0, traceStart + 4);
  odd[traceStart] = 0x00;
  odd[traceStart + 3] = 0x80;
  DebuggerFileData out;
  ASSERT_EQ(ReadDebuggerFile(odd, &out), DebuggerFileRead::kCut);
  EXPECT_TRUE(out.trace.enable);
  DebuggerFileData whole;
  ASSERT_EQ(ReadDebuggerFile(b, &whole), DebuggerFileRead::kOk);
  EXPECT_EQ(whole.trace, data.trace);
}

TEST(DebuggerFile, PathLineEnds) {
  EXPECT_FALSE(PathStorable("a\nb"));
  EXPECT_FALSE(PathStorable("a\rb"));
  EXPECT_TRUE(PathStorable("/home/dev/my app"));
  // A file written elsewhere may end its path with CR LF: both go.
  Bytes b = WriteDebuggerFile({});
  b[12] = '\r';
  b.insert(b.begin() + 13, '\n');
  b.insert(b.begin() + 12, {'x', 'y'});
  DebuggerFileData out;
  ASSERT_EQ(ReadDebuggerFile(b, &out), DebuggerFileRead::kOk);
  EXPECT_EQ(out.appPath, "xy");
  EXPECT_EQ(out.trace, TraceSettings{});
}

}  // namespace
}  // namespace calcdbg
