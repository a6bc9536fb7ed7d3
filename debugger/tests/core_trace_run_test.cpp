// The trace recorded while the machine runs (Go: the CPU's run loop records
// through the trace's tap) against the trace recorded by single steps: two
// machines start alike, one goes and one steps to the same stops, and after
// every stop their rings, their saved Trace Log files and their whole machine
// states must be byte for byte the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "debugger/core/tools/trace_ring.h"
#include "debugger/core/tools/trace_text.h"
#include "platform/files.h"
#include "sim/hardware/gatearray_common.h"
#include "sim/hardware/mem_store.h"
#include "sim/machine/run_loop.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

using Breakpoints = std::vector<sim::ActiveBreakpoint>;

// Go as the run thread does it: the run loop until a breakpoint names the PC
// or an instruction is invalid.
sim::RunEnd Go(sim::Simulator& sim, const Breakpoints& breakpoints) {
  sim::BreakpointList list;
  list.Publish(breakpoints);
  sim::BreakpointCheck check(&list);
  const std::atomic<uint32_t> interrupt{0};
  uint32_t steps = 0;
  return sim::RunUntilStop(sim, check, interrupt, steps);
}

// The same stop reached by single steps (the breakpoints tested before each).
sim::RunEnd StepAlong(sim::Simulator& sim, const Breakpoints& breakpoints) {
  sim::BreakpointList list;
  list.Publish(breakpoints);
  sim::BreakpointCheck check(&list);
  for (uint32_t i = 0; i < 20'000'000; ++i) {
    if (check.AtBreakpoint(sim)) return sim::RunEnd::kBreakpoint;
    if (sim.Step() == 0) return sim::RunEnd::kInvalidInstruction;
  }
  ADD_FAILURE() << "the steps never reached the stop";
  return sim::RunEnd::kInterrupted;
}

// The Trace Log's Save As, through the file helper the dialog uses.
std::string SavedFile(const std::vector<TraceEntry>& entries, const std::string& name) {
  CZ80Disasm disasm;
  const auto path = std::filesystem::temp_directory_path() / ("qw_trace_run_" + std::to_string(::getpid()) + name);
  EXPECT_TRUE(platform::ReplaceFile(path.string(), std::string_view(ListFileText(TraceLogLines(entries, disasm)))).ok());
  std::string bytes;
  EXPECT_TRUE(platform::ReadWholeText(path.string(), platform::UserFile::kKeypressFile, &bytes).ok());
  std::filesystem::remove(path);
  return bytes;
}

// Two machines that start alike, each with its own trace: one goes, one steps.
class Twins {
 public:
  Twins(const std::function<std::unique_ptr<sim::Simulator>()>& make, const TraceSettings& settings)
      : go_(make()), step_(make()) {
    goTrace_.SetSettings(settings);
    stepTrace_.SetSettings(settings);
    go_->m_pTrace = &goTrace_;
    step_->m_pTrace = &stepTrace_;
  }
  ~Twins() {
    go_->m_pTrace = nullptr;
    step_->m_pTrace = nullptr;
  }

  // Both to the next stop; true when it was `want`.
  bool Run(const Breakpoints& breakpoints, sim::RunEnd want) {
    const sim::RunEnd a = Go(*go_, breakpoints);
    const sim::RunEnd b = StepAlong(*step_, breakpoints);
    EXPECT_EQ(a, b);
    return a == want && b == want;
  }
  // One step on both, as Go does off a breakpoint.
  void StepOff() {
    go_->Step();
    step_->Step();
  }
  void Both(const std::function<void(sim::Simulator&)>& f) {
    f(*go_);
    f(*step_);
  }

  // The rings, the saved logs, the registers and T-states agree, and with
  // `whole` the whole saved machines (stores, CPU, LCD, gate array).
  void ExpectSame(const std::string& where, bool whole = true) {
    SCOPED_TRACE(where);
    const std::vector<TraceEntry> a = goTrace_.Snapshot(), b = stepTrace_.Snapshot();
    EXPECT_EQ(a, b);
    EXPECT_EQ(goTrace_.WriteIndex(), stepTrace_.WriteIndex());
    EXPECT_EQ(goTrace_.Wrapped(), stepTrace_.Wrapped());
    EXPECT_EQ(SavedFile(a, "go"), SavedFile(b, "step"));
    const sim::Cz80 &x = go_->m_cpu, &y = step_->m_cpu;
    EXPECT_TRUE(x.m_PC == y.m_PC && x.m_SP == y.m_SP && x.m_IX == y.m_IX && x.m_IY == y.m_IY &&
                std::equal(x.m_reg, x.m_reg + 8, y.m_reg) && x.GetR() == y.GetR() && x.m_IFF1 == y.m_IFF1);
    EXPECT_EQ(x.m_totalTStates, y.m_totalTStates);
    EXPECT_EQ(go_->m_refreshTimer.GetCounter(), step_->m_refreshTimer.GetCounter());
    if (whole) EXPECT_TRUE(go_->SaveState() == step_->SaveState()) << "the machines went different ways";
  }
  CTraceOptions& GoTrace() { return goTrace_; }

 private:
  CTraceOptions goTrace_, stepTrace_;
  std::unique_ptr<sim::Simulator> go_, step_;
};

// ---- our firmware: boot, interrupts, key scans, screen drawing ----

struct FirmwareCase {
  const char* model;
  TraceSettings settings;
};

class TraceRunFirmware : public testing::TestWithParam<FirmwareCase> {};

TEST_P(TraceRunFirmware, GoRecordsWhatStepsRecord) {
  const FirmwareCase c = GetParam();
  const simtest::Firmware fw = simtest::FirmwareFor(c.model);
  ASSERT_TRUE(fw.files);
  Twins twins(
      [&] {
        auto sim = simtest::MachineWithFirmware(c.model);
        sim->m_cpu.m_bHaltFast = 1;
        return sim;
      },
      c.settings);
  const Breakpoints idle = {{0, static_cast<uint16_t>(fw["idle_halt"]), 0}};
  const Breakpoints handler = {{0, 0x0038, 0}};
  ASSERT_TRUE(twins.Run(idle, sim::RunEnd::kBreakpoint));
  twins.ExpectSame("boot");
  EXPECT_GT(twins.GoTrace().Snapshot().size(), 0u);
  // Keys held and let go, each over a few timer ticks: the idle loop scans
  // them and the home screen draws them.
  const uint16_t keys[] = {0x1002, 0, 0x0802, 0};
  int cycle = 0;
  for (const uint16_t key : keys) {
    twins.Both([key](sim::Simulator& sim) { sim.m_pGateArray->SetKey(key); });
    for (int tick = 0; tick < 3; ++tick, ++cycle) {
      twins.StepOff();
      ASSERT_TRUE(twins.Run(handler, sim::RunEnd::kBreakpoint));
      twins.ExpectSame("interrupt " + std::to_string(cycle), false);
      twins.StepOff();
      ASSERT_TRUE(twins.Run(idle, sim::RunEnd::kBreakpoint));
      twins.ExpectSame("idle " + std::to_string(cycle), false);
    }
  }
  twins.ExpectSame("the end");
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, TraceRunFirmware,
    testing::Values(FirmwareCase{"QWK5Plus", {true, 0, 0x0000, 0x3FFF}},  // the firmware's page: nearly all
                    FirmwareCase{"QWK5Plus", {true, 0, 0x0038, 0x00FF}},  // the handler's first bytes
                    FirmwareCase{"QWK5Plus", {true, 0, 0x0000, 0xFFFF}},  // flash page 0 and RAM page 0
                    FirmwareCase{"QWK5pg", {true, 0, 0x0000, 0x3FFF}},
                    FirmwareCase{"QWK3", {true, 0, 0x0000, 0x3FFF}}));

// ---- a program that walks the edges: page ends, the store's end, bank
// switches under way, RAM pages, self-modifying code, a breakpoint, and an
// invalid instruction at the end ----

void Put(sim::MemStore& store, uint32_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) store.WriteRaw(at++, b);
}

constexpr uint32_t kPage = sim::MemStore::kPageSize;

std::unique_ptr<sim::Simulator> EdgeProgram() {
  auto sim = sim::Simulator::Create("QWK5Plus");
  sim::MemStore& flash = sim->m_flash;
  sim::MemStore& ram = sim->m_ram;
  Put(flash, 0, {0x3E, 0x41, 0xD3, 0x07,   // bank B: RAM page 1
                 0x3E, 0x01, 0xD3, 0x06,   // bank A: flash page 1
                 0xC3, 0xFC, 0x7F});       // JP 7FFC
  Put(flash, 1 * kPage + 0x3FFC, {0x00, 0x00, 0x00, 0x00});  // NOPs to the page end, on into bank B
  Put(ram, 1 * kPage, {0x3E, 0x1F, 0xD3, 0x06,  // 8000: bank A: the last flash page
                       0xC3, 0xFD, 0x7F});      // JP 7FFD
  Put(flash, 31 * kPage + 0x3FFD, {0xC3, 0x10, 0x80});  // JP 8010, the store's last bytes
  Put(ram, 1 * kPage + 0x10, {0x21, 0x13, 0x80,         // 8010: LD HL,8013
                              0x36, 0x00,               // 8013: LD (HL),0: overwrites itself
                              0x3E, 0x02, 0xD3, 0x06,   // bank A: flash page 2
                              0xCD, 0x00, 0x40,         // CALL 4000
                              0x3E, 0x03, 0xD3, 0x06,   // bank A: flash page 3
                              0xCD, 0x00, 0x40,         // CALL 4000
                              0xC3, 0x00, 0xC0});       // JP C000
  Put(flash, 2 * kPage, {0xAF, 0xC9});                  // XOR A; RET
  Put(flash, 3 * kPage, {0x00, 0xC9});                  // NOP; RET
  Put(ram, 0, {0x00, 0xED, 0x00});                      // C000: NOP, then an invalid instruction
  sim->m_cpu.m_SP = 0xFFF0;
  return sim;
}

TEST(TraceRunEdges, GoRecordsWhatStepsRecord) {
  const TraceSettings cases[] = {
      {true, 1, 0x7FF0, 0x7FFF},  // the NOPs whose bytes run on into the next flash page
      {true, 1, 0x0000, 0xFFFF},  // flash page 1 in bank A and RAM page 1 in bank B alike
      {true, 31, 0x4000, 0x7FFF},  // the store's last bytes
      {true, 2, 0x4000, 0x4000},  // one address
      {true, 3, 0x4000, 0x7FFF},  // a page switched in while running
      {true, 0, 0x0000, 0xFFFF},  // flash page 0 in bank 0 and RAM page 0 in bank C
      {true, 0, 0x0100, 0x00FF},  // an end below the start: nothing
  };
  for (const TraceSettings& s : cases) {
    SCOPED_TRACE(testing::Message() << "page " << int(s.page) << " " << s.start << "-" << s.end);
    Twins twins(EdgeProgram, s);
    // Stopped at page 2's routine before it runs, then on to the end.
    ASSERT_TRUE(twins.Run({{2, 0x4000, 0}}, sim::RunEnd::kBreakpoint));
    twins.ExpectSame("at the breakpoint");
    twins.StepOff();
    ASSERT_TRUE(twins.Run({}, sim::RunEnd::kInvalidInstruction));
    twins.ExpectSame("at the end");
  }
}

TEST(TraceRunEdges, RecordsTheBytesAsTheyWereBeforeTheInstruction) {
  Twins twins(EdgeProgram, {true, 1, 0x0000, 0xFFFF});
  ASSERT_TRUE(twins.Run({}, sim::RunEnd::kInvalidInstruction));
  const std::vector<TraceEntry> got = twins.GoTrace().Snapshot();
  const std::vector<TraceEntry> want = {
      {0x7FFC, {0x00, 0x00, 0x00, 0x00, 0xAF}},  // on into the store's next page (flash page 2)
      {0x7FFD, {0x00, 0x00, 0x00, 0xAF, 0xC9}},
      {0x7FFE, {0x00, 0x00, 0xAF, 0xC9, 0xFF}},
      {0x7FFF, {0x00, 0xAF, 0xC9, 0xFF, 0xFF}},
      {0x8000, {0x3E, 0x1F, 0xD3, 0x06, 0xC3}},
      {0x8002, {0xD3, 0x06, 0xC3, 0xFD, 0x7F}},
      {0x8004, {0xC3, 0xFD, 0x7F, 0xFF, 0xFF}},
      {0x8010, {0x21, 0x13, 0x80, 0x36, 0x00}},
      {0x8013, {0x36, 0x00, 0x3E, 0x02, 0xD3}},  // before it overwrote itself
      {0x8015, {0x3E, 0x02, 0xD3, 0x06, 0xCD}},
      {0x8017, {0xD3, 0x06, 0xCD, 0x00, 0x40}},
      {0x8019, {0xCD, 0x00, 0x40, 0x3E, 0x03}},
      {0x801C, {0x3E, 0x03, 0xD3, 0x06, 0xCD}},
      {0x801E, {0xD3, 0x06, 0xCD, 0x00, 0x40}},
      {0x8020, {0xCD, 0x00, 0x40, 0xC3, 0x00}},
      {0x8023, {0xC3, 0x00, 0xC0, 0xFF, 0xFF}},
  };
  EXPECT_EQ(got, want);

  Twins end(EdgeProgram, {true, 31, 0x4000, 0x7FFF});
  ASSERT_TRUE(end.Run({}, sim::RunEnd::kInvalidInstruction));
  EXPECT_EQ(end.GoTrace().Snapshot(), (std::vector<TraceEntry>{{0x7FFD, {0xC3, 0x10, 0x80, 0xFF, 0xFF}}}));
}

// Bank 0 shows the last flash page until the first access to bank A marks
// the boot page seen; the program then reads bank 0, which must show page 0
// whether or not the trace looks at the PC first.
std::unique_ptr<sim::Simulator> BootPageUnseen() {
  auto sim = sim::Simulator::Create("QWK5Plus");
  Put(sim->m_flash, 31 * kPage, {0xC3, 0x00, 0x40});  // bank 0 shows the last page: JP 4000
  Put(sim->m_flash, 0, {0x3A, 0x10, 0x00,             // 4000 (page 0): LD A,(0010)
                        0x32, 0x00, 0xC0,             // LD (C000),A
                        0xED, 0x00});
  sim->m_flash.WriteRaw(0x10, 0x5A);
  sim->m_flash.WriteRaw(31 * kPage + 0x10, 0xA5);
  // Read before, so the direct path may take it while bank 0 shows page 31.
  sim->m_flash.SetFlagBits(31 * kPage + 0x10, sim::MemStore::kAccessed);
  dynamic_cast<sim::GatearrayCommon&>(*sim->m_pGateArray).m_bBootPage = 0;
  sim->m_pGateArray->RemapBanks();
  return sim;
}

TEST(TraceRunEdges, TracingLeavesWhatTheMachineDoesAlone) {
  for (const bool trace : {false, true}) {
    for (const bool go : {false, true}) {
      SCOPED_TRACE(testing::Message() << (trace ? "traced " : "untraced ") << (go ? "Go" : "steps"));
      auto sim = BootPageUnseen();
      CTraceOptions options;
      options.SetSettings({trace, 0, 0x0000, 0xFFFF});
      sim->m_pTrace = &options;
      EXPECT_EQ(go ? Go(*sim, {}) : StepAlong(*sim, {}), sim::RunEnd::kInvalidInstruction);
      sim->m_pTrace = nullptr;
      EXPECT_EQ(sim->m_ram.Peek(0), 0x5A);
      EXPECT_EQ(options.Snapshot().size(), trace ? 3u : 0u);
    }
  }
}

// The bank map's other ways of showing a page: the boot page not yet seen
// (bank A has no window until its first access) and, on the Gilt Edition, a
// RAM window splitting bank B; then more instructions than the ring holds.
TEST(TraceRunEdges, BanksWithoutWindowsAndMoreThanTheRingHolds) {
  const auto giltWindow = [] {
    auto sim = sim::Simulator::Create("QWK5pg");
    Put(sim->m_flash, 0, {0x3E, 0x83, 0xD3, 0x07,  // bank B: RAM page 3
                          0x3E, 0x02, 0xD3, 0x28,  // but 8000-8080 show RAM page 1
                          0xC3, 0x7A, 0x80});      // JP 807A
    Put(sim->m_ram, 1 * kPage + 0x7A, {0x00, 0x00, 0xC3, 0x00, 0x81});  // NOP NOP JP 8100
    Put(sim->m_ram, 3 * kPage + 0x100, {0xED, 0x00});
    return sim;
  };
  // Bank 0 runs a DJNZ loop of 5,000 rounds on page 0: more than the ring holds.
  const auto longLoop = [] {
    auto sim = sim::Simulator::Create("QWK3");
    Put(sim->m_flash, 0, {0x21, 0x88, 0x13,  // LD HL,5000
                          0x2B,              // DEC HL
                          0x7C, 0xB5,        // LD A,H; OR L
                          0x20, 0xFB,        // JR NZ,-5
                          0xED, 0x00});
    sim->m_pGateArray->RemapBanks();  // bank 0 through its window
    return sim;
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<sim::Simulator>()> make;
    TraceSettings settings;
    size_t entries;
  } cases[] = {
      {"boot page, page 0", BootPageUnseen, {true, 0, 0x0000, 0xFFFF}, 3},
      {"boot page, page 31", BootPageUnseen, {true, 31, 0x0000, 0xFFFF}, 1},
      {"Gilt window, page 1", giltWindow, {true, 1, 0x8000, 0xBFFF}, 3},
      {"Gilt window, page 3", giltWindow, {true, 3, 0x8000, 0xBFFF}, 1},
      {"long loop", longLoop, {true, 0, 0x0000, 0x3FFF}, CTraceOptions::kEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Twins twins(c.make, c.settings);
    ASSERT_TRUE(twins.Run({}, sim::RunEnd::kInvalidInstruction));
    twins.ExpectSame("at the end");
    EXPECT_EQ(twins.GoTrace().Snapshot().size(), c.entries);
  }
}

}  // namespace
}  // namespace calcdbg
