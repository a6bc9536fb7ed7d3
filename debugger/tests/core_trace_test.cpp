// The execution trace: the ring and its settings, the texts of the Trace
// Options and Trace Log, the analysis of unaccessed memory, and the ring
// filled by our firmware running in the machine.
#include <gtest/gtest.h>

#include <cstdio>

#include "debugger/core/tools/trace_ring.h"
#include "debugger/core/tools/trace_text.h"
#include "sim/hardware/mem_store.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

// Records n entries numbered by their address, so a test can tell from an address alone which
// record it sees. The first byte repeats after 256 records (entry 256 holds 0 again), so it can't
// serve for that. Record and Advance go in pairs: one call of each makes one entry.
void RecordN(CTraceOptions& t, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t bytes[5] = {static_cast<uint8_t>(i), 0, 0, 0, 0};
    t.Record(static_cast<uint16_t>(i), bytes);
    t.Advance();
  }
}

// Walks the ring by its own cursor: First starts it and Next takes no position, so the place is
// kept in the trace and a second walk must begin with First again. An empty ring ends the loop at
// once.
std::vector<uint32_t> Iterated(CTraceOptions& t) {
  std::vector<uint32_t> out;
  for (auto e = t.First(); e; e = t.Next()) out.push_back(e->address);
  return out;
}

TEST(TraceRing, OldestFirstAcrossTheWrap) {
  CTraceOptions t;
  EXPECT_TRUE(Iterated(t).empty());
  RecordN(t, 3);
  EXPECT_EQ(Iterated(t), (std::vector<uint32_t>{0, 1, 2}));

  // Clear must also put the write index back to 0: had it stayed at 3, the 4,096 records below
  // would bring it round to 3 and not to 0.
  t.Clear();
  RecordN(t, 4096);
  // A ring filled exactly has the same write index as an empty one, so Wrapped is what tells the
  // two apart.
  EXPECT_EQ(t.WriteIndex(), 0u);
  EXPECT_TRUE(t.Wrapped());
  std::vector<uint32_t> all = Iterated(t);
  ASSERT_EQ(all.size(), 4096u);
  EXPECT_EQ(all.front(), 0u);
  EXPECT_EQ(all.back(), 4095u);

  RecordN(t, 1);  // a 4,097th: entry 0 is now the newest
  all = Iterated(t);
  ASSERT_EQ(all.size(), 4096u);
  EXPECT_EQ(all.front(), 1u);
  // The order is now entries 1 to 4095 and then the new one. The new record carries address 0 like
  // the one it replaced, so its place at the back, not its value, shows that the oldest was
  // dropped.
  EXPECT_EQ(all[4094], 4095u);
  EXPECT_EQ(all.back(), 0u);
  std::vector<uint32_t> snap;
  for (const TraceEntry& e : t.Snapshot()) snap.push_back(e.address);
  EXPECT_EQ(snap, all);

  t.Clear();
  EXPECT_TRUE(Iterated(t).empty());
  EXPECT_TRUE(t.Snapshot().empty());
  EXPECT_FALSE(t.Wrapped());
}

TEST(TraceRing, RangeAndSettings) {
  CTraceOptions t;
  EXPECT_FALSE(t.IsEnabled());
  EXPECT_EQ(t.Settings(), (TraceSettings{false, 0x15, 0x4000, 0x7FFF}));
  struct Case {
    int32_t page;
    uint16_t address;
    bool in;
  } cases[] = {{0x15, 0x4000, true}, {0x15, 0x7FFF, true}, {0x15, 0x8000, false},
               {0x15, 0x3FFF, false}, {0x14, 0x4000, false}, {0x115, 0x4000, false}};
  // Both ends of the range belong to it, and the page is compared at full width: 0x115 doesn't
  // match 0x15 although their low bytes agree.
  for (const Case& c : cases) EXPECT_EQ(t.InRange(c.page, c.address), c.in) << c.page << " " << c.address;
  t.SetSettings({true, 0, 0x0100, 0x00FF});
  EXPECT_TRUE(t.IsEnabled());
  EXPECT_FALSE(t.InRange(0, 0x0100));  // an end below the start traces nothing
}

TEST(TraceRing, SerializesNineBytes) {
  CTraceOptions t;
  t.SetSettings({true, 0x15, 0x4000, 0x7FFF});
  RecordN(t, 5);
  platform::Archive out;
  t.Serialize(out);
  // The layout, low bytes first: four bytes for the enabled flag, two for the start (00 40 is
  // 0x4000), two for the end (FF 7F is 0x7FFF) and one for the page.
  EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0xFF, 0x7F, 0x15}));

  const std::vector<uint8_t> stored = {0x00, 0x00, 0x00, 0x00, 0x34, 0x12, 0x78, 0x56, 0x02};
  CTraceOptions back;
  platform::Archive in(stored);
  back.Serialize(in);
  EXPECT_EQ(back.Settings(), (TraceSettings{false, 0x02, 0x1234, 0x5678}));
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(t.WriteIndex(), 5u);  // the ring is not part of it
}

TEST(TraceText, OptionsTexts) {
  const TraceOptionTexts t = FormatTraceOptions({true, 21, 0x4000, 0x7FFF});
  EXPECT_EQ(t.page, "0x15");
  EXPECT_EQ(t.start, "0x4000");
  EXPECT_EQ(t.end, "0x7fff");
  // Three different nonzero values, so a field left unchanged can't be mistaken for one that was
  // read as 0 or taken from its neighbour.
  const TraceSettings before{false, 1, 2, 3};
  struct Case {
    TraceOptionTexts in;
    TraceSettings want;
  } cases[] = {
      {{"15", "4000", "7fff", true}, {true, 0x15, 0x4000, 0x7FFF}},
      {{"0x15", "0x4000", "0x7FFF", false}, {false, 0x15, 0x4000, 0x7FFF}},
      {{"0x115", "0x14000", "7FFF", true}, {true, 0x15, 0x4000, 0x7FFF}},  // low bits kept
      {{"", "zz", " 10", false}, {false, 1, 2, 0x10}},                    // no number: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTraceOptions(c.in, before), c.want) << c.in.page;
}

TEST(TraceText, LogLinesAndTheSavedFile) {
  CZ80Disasm d;
  // An entry holds five bytes whatever the instruction's length; the decoder decides how many are
  // shown. 3E 05 prints two of them, DD CB 05 46 prints four.
  const std::vector<TraceEntry> entries = {
      {0x4000, {0xEF, 0x34, 0x12, 0x00, 0x00}},
      {0x4003, {0x3E, 0x05, 0x00, 0x00, 0x00}},
      {0x4005, {0xDD, 0xCB, 0x05, 0x46, 0x00}},
  };
  const std::vector<std::string> lines = TraceLogLines(entries, d);
  EXPECT_EQ(ListFileText(lines),
            "0x4000  EF3412          \tB_CALL 1234                   \r\n"
            "0x4003  3E05            \tLD  A,0005                    \r\n"
            "0x4005  DDCB0546        \tBIT  0,(IX+05)                \r\n");
  // The line break follows each line, so no lines make an empty text and not a lone break.
  EXPECT_EQ(ListFileText({}), "");
}

class Analysis : public testing::Test {
 public:
  // 32 pages of 0x4000 bytes make the 0x80000. The fixture is built anew for each test, so marks
  // set by one test don't reach the next.
  sim::MemStore flash{0x80000, 32, false};
  CZ80Disasm disasm;
  Analysis() { flash.Erase(); }
  AnalysisResult Run(std::string page, std::string start, std::string end) {
    return AnalyseUnaccessed({std::move(page), std::move(start), std::move(end), 0}, flash, disasm);
  }
};

TEST_F(Analysis, AllAccessed) {
  // Address 4000 is the first byte of the page, so page 5's range 4000-4003 lies at store offsets
  // 0x14000 to 0x14003.
  for (uint32_t i = 0; i < 4; ++i) flash.SetFlagBits(5 * 0x4000 + i, sim::MemStore::kAccessed);
  const AnalysisResult r = Run("05", "4000", "4003");
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.accessedText, "4");
  EXPECT_EQ(r.unaccessedText, "0");
  EXPECT_EQ(r.percentText, "100");
}

TEST_F(Analysis, ListsTheUnaccessedInstructions) {
  const uint32_t base = 5 * 0x4000;
  const uint8_t code[] = {0x3E, 0x41, 0x00, 0x21, 0x0A, 0x48, 0x7F};
  for (uint32_t i = 0; i < sizeof code; ++i) flash.WriteRaw(base + i, code[i]);
  flash.SetFlagBits(base + 2, sim::MemStore::kProgrammed);  // the second mark counts too
  const AnalysisResult r = Run("5", "4000", "4006");
  ASSERT_EQ(r.error, 0);
  // The NOP at 4002 is the one marked byte, so the list goes from 4000 straight to 4003. The last
  // column shows the bytes as characters, with a blank for those that don't print: 21 0A 48 gives
  // "! H".
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "054000  3E41            \tLD  A,0041                    \t>A          ",
                         "054003  210A48          \tLD  HL,480A                   \t! H         ",
                         "054006  7F              \tLD  A,A                       \t            ",
                     }));
  EXPECT_EQ(r.accessed, 1);
  EXPECT_EQ(r.total, 7);
  // 1 of 7 is 14.28 percent, shown without its fraction.
  EXPECT_EQ(r.percentText, "14");
}

TEST_F(Analysis, Checks) {
  struct Case {
    const char* page;
    const char* start;
    const char* end;
    int32_t error;
    int32_t total;
  } cases[] = {
      {"1G", "4000", "4003", kIdsInvalidPage, 0},
      {"05", "40x0", "4003", kIdsInvalidAddress, 0},
      {"05", "4000", "-1", kIdsInvalidAddress, 0},
      {"20", "4000", "4003", kIdsPageOutOfRange, 0},  // 32 pages of 16 KB
      {"", "0000", "0000", 0, 1},                     // an empty page text passes and reads as 0
      {"05", "4003", "4000", 0, 1},                   // end below start: the start byte alone
      {"05", "7FF0", "800F", 0, 0x10},                // an end past the page: its last byte
      {"05", "4000", "FFFF", 0, 0x4000},              // the whole page, never the pages after it
      {"1F", "7FF0", "BFFF", 0, 0x10},                // nor past the store
  };
  // A refused input must leave the total at 0 as well as name its error. Page "20" is hexadecimal,
  // so it is 32, one past the last page 31.
  for (const Case& c : cases) {
    const AnalysisResult r = Run(c.page, c.start, c.end);
    EXPECT_EQ(r.error, c.error) << c.page << " " << c.start << " " << c.end;
    EXPECT_EQ(r.total, c.total) << c.page << " " << c.start << " " << c.end;
    EXPECT_GE(r.total, 0);
  }
  EXPECT_EQ(StringTableText(kIdsPageOutOfRange), "Page value out of range.");
  EXPECT_EQ(StringTableText(kIdsInvalidPage), "Invalid page.");
  EXPECT_EQ(StringTableText(kIdsInvalidAddress), "Invalid address.");
}

// Page 05 from 7FF0 to 8008: the range ends at the page's last byte, so each
// line names the byte it lists (page 06's first bytes are neither listed
// under page 05 nor counted).
TEST_F(Analysis, AnEndPastThePageEndsAtItsLastByte) {
  const uint32_t page5 = 5 * 0x4000, page6 = 6 * 0x4000;
  // Page 06 gets NOPs too, so a range running on to 8008 would show up as nine more lines.
  for (uint32_t o = page5; o < page6 + 0x10; ++o) flash.WriteRaw(o, 0x00);  // NOP: one line a byte
  for (uint32_t o = page5 + 0x3FF0; o < page5 + 0x3FF4; ++o) flash.SetFlagBits(o, sim::MemStore::kAccessed);
  flash.SetFlagBits(page6, sim::MemStore::kAccessed);  // not the page's: not counted
  const AnalysisResult r = Run("05", "7FF0", "8008");
  ASSERT_EQ(r.error, 0);
  std::vector<std::string> labels;
  for (const std::string& l : r.lines) labels.push_back(l.substr(0, 6));
  std::vector<std::string> want;
  // The first four of the sixteen bytes are marked accessed, so the lines begin at 7FF4 and twelve
  // remain.
  for (int a = 0x7FF4; a <= 0x7FFF; ++a) {
    char head[8];
    std::snprintf(head, sizeof head, "05%04X", a);
    want.push_back(head);
  }
  EXPECT_EQ(labels, want);
  EXPECT_EQ(r.total, 0x10);
  EXPECT_EQ(r.accessed, 4);
  EXPECT_EQ(r.unaccessedText, "12");
  EXPECT_EQ(r.percentText, "25");
}

TEST_F(Analysis, TheLastBytesOfTheStoreReadAsErased) {
  flash.WriteRaw(0x7FFFF, 0xCD);  // CALL nn at the very end
  const AnalysisResult r = Run("1F", "7FFF", "7FFF");
  ASSERT_EQ(r.lines.size(), 1u);
  // The range is one byte long, but the instruction is listed whole: its two operand bytes lie
  // past the store and read as FF. The 35 characters compared stop before the character column.
  EXPECT_EQ(r.lines[0].substr(0, 35), "1F7FFF  CDFFFF          \tCALL  FFFF");
}

TEST(TraceFirmware, TheMachineHoldsTheTraceOnlyWhileTracingIsOn) {
  auto sim = simtest::MachineWithFirmware("QWK5Plus");
  ASSERT_TRUE(sim);
  CTraceOptions trace;
  trace.Attach(sim.get());
  EXPECT_EQ(sim->m_pTrace, nullptr);  // off by default: the step makes no call
  trace.SetSettings({true, 0, 0x0000, 0x3FFF});
  EXPECT_EQ(sim->m_pTrace, &trace);
  for (int i = 0; i < 100; ++i) ASSERT_NE(sim->Step(), 0);
  // 100 steps are fewer than the ring's 4,096 entries, so the write index is still the plain count
  // of records.
  EXPECT_EQ(trace.WriteIndex(), 100u);  // the boot code runs on page 0
  trace.SetSettings({false, 0, 0x0000, 0x3FFF});
  EXPECT_EQ(sim->m_pTrace, nullptr);
  trace.SetSettings({true, 0, 0x0000, 0x3FFF});
  // Detaching while tracing is on must clear the machine's pointer too: the trace is declared
  // after the machine, so it is destroyed first.
  trace.Attach(nullptr);
  EXPECT_EQ(sim->m_pTrace, nullptr);
}

TEST(TraceFirmware, TheRingHoldsExactlyTheExecutedInstructionsInRange) {
  const simtest::Firmware fw = simtest::FirmwareFor("QWK5Plus");
  auto sim = simtest::MachineWithFirmware("QWK5Plus");
  ASSERT_TRUE(sim);
  sim->m_cpu.m_bHaltFast = 1;  // step through idle time without sleeping
  // Booted before the trace is set, so the ring starts with the first step of the loop below, as
  // the expected list does.
  ASSERT_TRUE(simtest::RunToIdle(*sim, fw));
  CTraceOptions trace;
  trace.SetSettings({true, 0, 0x0000, 0x00FF});
  // Set by hand and not through Attach, so the pointer doesn't depend on the settings; the last
  // part of the test needs it in place with tracing off.
  sim->m_pTrace = &trace;

  std::vector<TraceEntry> expected;
  uint32_t outside = 0;
  for (int i = 0; i < 30000; ++i) {
    // The PC, page and bytes are taken before the step, since the instruction may jump, switch
    // banks or overwrite itself.
    const uint16_t pc = sim->m_cpu.m_PC;
    uint8_t ram = 0;
    const uint8_t page = sim->GetPage(pc, ram);
    if (page == 0 && pc <= 0x00FF) {
      sim::CAddrInfo info;
      sim->m_pGateArray->GetAddrInfo(pc, info);
      TraceEntry e;
      e.address = pc;
      for (size_t k = 0; k < 5; ++k) e.bytes[k] = info.m_pByte[k];
      expected.push_back(e);
    } else {
      ++outside;
    }
    ASSERT_NE(sim->Step(), 0);
  }
  sim->m_pTrace = nullptr;
  // Both kinds of step must have occurred, or the comparison would not show that the range filters
  // anything.
  ASSERT_GT(outside, 0u);
  ASSERT_GT(expected.size(), 100u);
  const std::vector<TraceEntry> got = trace.Snapshot();
  // Once full, the ring keeps the newest entries: with 5,000 expected it would hold the last
  // 4,096, so the comparison starts at expected[904]. The sizes are asserted equal first, as
  // std::equal is given no end for the second list.
  const size_t keep = std::min<size_t>(expected.size(), CTraceOptions::kEntries);
  ASSERT_EQ(got.size(), keep);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.end() - static_cast<std::ptrdiff_t>(keep)));

  // The log names the firmware's own routines.
  CZ80Disasm d("QWK5Plus", std::string(firmware::kFirmwareDir) + "/");
  const std::vector<std::string> lines = TraceLogLines(got, d);
  ASSERT_EQ(lines.size(), got.size());
  EXPECT_EQ(lines[0].substr(0, 4), "0x00");

  // Tracing off leaves the ring alone.
  trace.SetSettings({false, 0, 0x0000, 0x00FF});
  // With the pointer set, each step can still reach the trace, so the unchanged index shows that
  // the settings alone stop the recording.
  sim->m_pTrace = &trace;
  const uint32_t before = trace.WriteIndex();
  for (int i = 0; i < 1000; ++i) sim->Step();
  EXPECT_EQ(trace.WriteIndex(), before);
  sim->m_pTrace = nullptr;
}

}  // namespace
}  // namespace calcdbg
