// Cz80::Run against repeated Steps: the same registers, memory, T-states for
// the CPU and the hardware, interrupts, resets and port traffic, whether the
// bus answers through its direct windows or by calls and however often the
// hardware asks to hear of T-states; and the ways Run stops.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/cpu/bench/workload.h"
#include "sim/cpu/tests/cpu_fixture.h"
#include "testsupport/fake_clock.h"

namespace {

struct Program {
  const char* name;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> code;
  // Interrupt line raised after this many steps (0: never), dropped again by
  // the acknowledge port (OUT (0x10),A) in the handler.
  int raiseAfter = 0;
};

// A bus whose interrupt line follows the program: raised once a step count is
// reached, lowered by an OUT to port 0x10, raised again after as many steps.
class ScriptedBus : public sim::FlatBus {
 public:
  int raiseEvery = 0;
  int steps = 0;
  void OutPort(uint8_t port, uint8_t value) override {
    sim::FlatBus::OutPort(port, value);
    if (port == 0x10) {
      m_nPending = 0;
      steps = 0;
    }
  }
  // Counts instructions by the hardware's view of time passing.
  void AddTStates(int32_t t) override {
    sim::FlatBus::AddTStates(t);
    if (raiseEvery && (steps += t) >= raiseEvery) m_nPending = 1;
  }
  int32_t TStatesToNextEvent() override {
    const int32_t toRaise = raiseEvery ? std::max(raiseEvery - steps, 1) : m_nToEvent;
    return std::min(toRaise, m_nToEvent);
  }
};

std::vector<Program> Programs() {
  std::vector<Program> p;
  p.push_back({"workload", {{0x0000, bench::MakeWorkload(0).bytes}}});
  // IM 1, EI, a counting loop; the handler acknowledges, counts, EI; RET.
  p.push_back({"mode 1 interrupts",
               {{0x0000, {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB, 0x3C, 0x18, 0xFD}},
                {0x0038, {0xD3, 0x10, 0x04, 0xFB, 0xC9}}},
               500});
  // The same idling in HALT: the interrupt wakes it.
  p.push_back({"halt and mode 2",
               {{0x0000, {0x31, 0x00, 0xF0, 0x3E, 0x12, 0xED, 0x47, 0xED, 0x5E, 0xFB, 0x76, 0x18, 0xFC}},
                {0x1200, {0x00, 0x30}},
                {0x3000, {0xD3, 0x10, 0x04, 0xFB, 0xED, 0x4D}}},
               300});
  // Mode 0: the CPU charges the acceptance to the hardware only; EI again.
  p.push_back({"mode 0", {{0x0000, {0xED, 0x46, 0xFB, 0x00, 0xD3, 0x10, 0x18, 0xFA}}}, 20});
  // Ports, block I/O and R.
  p.push_back({"ports", {{0x0000, {0x21, 0x00, 0x40, 0x01, 0x20, 0x10, 0xED, 0xB2, 0xDB, 0x20, 0xD3, 0x21,
                                   0xED, 0x5F, 0x18, 0xF2}}}});
  return p;
}

struct Machine {
  ScriptedBus bus;
  sim::Cz80 cpu;
  Machine(const Program& p, bool direct, int32_t toEvent) {
    cpu.m_pHardware = &bus;
    for (const auto& [at, bytes] : p.code) {
      std::vector<uint8_t> copy = bytes;
      for (size_t i = 0; i < copy.size(); ++i) bus.m_mem[static_cast<uint16_t>(at + i)] = copy[i];
    }
    for (int i = 0; i < 256; ++i) bus.m_portIn[i] = static_cast<uint8_t>(i * 7);
    bus.raiseEvery = p.raiseAfter;
    bus.m_bLogPorts = true;
    bus.m_nToEvent = toEvent;
    bus.UseDirectPath(direct);
  }
};

void ExpectSame(const Machine& a, const Machine& b) {
  EXPECT_EQ(a.cpu.m_PC, b.cpu.m_PC);
  EXPECT_EQ(a.cpu.m_SP, b.cpu.m_SP);
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(a.cpu.m_reg[r], b.cpu.m_reg[r]) << "register " << r;
    EXPECT_EQ(a.cpu.m_altReg[r], b.cpu.m_altReg[r]) << "alternate register " << r;
  }
  EXPECT_EQ(a.cpu.m_IX, b.cpu.m_IX);
  EXPECT_EQ(a.cpu.m_IY, b.cpu.m_IY);
  EXPECT_EQ(a.cpu.GetR(), b.cpu.GetR());
  EXPECT_EQ(a.cpu.m_IFF1, b.cpu.m_IFF1);
  EXPECT_EQ(a.cpu.m_bHalted, b.cpu.m_bHalted);
  EXPECT_EQ(a.cpu.m_totalTStates, b.cpu.m_totalTStates);
  EXPECT_EQ(a.bus.m_nTStates, b.bus.m_nTStates);
  EXPECT_EQ(a.bus.m_nWakeUps, b.bus.m_nWakeUps);
  EXPECT_TRUE(a.bus.m_mem == b.bus.m_mem);
  ASSERT_EQ(a.bus.m_portLog.size(), b.bus.m_portLog.size());
  for (size_t i = 0; i < a.bus.m_portLog.size(); ++i) {
    EXPECT_EQ(a.bus.m_portLog[i].port, b.bus.m_portLog[i].port) << i;
    EXPECT_EQ(a.bus.m_portLog[i].value, b.bus.m_portLog[i].value) << i;
  }
}

TEST(CpuRun, RunsAsRepeatedStepsOnEveryPathAndEventSpacing) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  constexpr int32_t kBudget = 40000;
  for (const Program& p : Programs()) {
    for (const bool direct : {false, true}) {
      for (const int32_t toEvent : {1, 7, 1000, 1 << 30}) {
        SCOPED_TRACE(testing::Message() << p.name << (direct ? ", direct" : ", calls") << ", event every "
                                        << toEvent);
        Machine stepped(p, false, toEvent), run(p, direct, toEvent);
        stepped.cpu.m_bHaltFast = run.cpu.m_bHaltFast = 1;
        uint32_t steps = 0;
        for (int64_t t = 0; t < kBudget; ++steps) {
          ASSERT_EQ(stepped.cpu.Step(), 1);
          t += stepped.cpu.GetInstrTStates();
        }
        // In slices of odd sizes, so slice ends fall everywhere.
        uint32_t instructions = 0;
        int64_t left = kBudget;
        while (left > 0) {
          const auto r = run.cpu.Run({.tstates = static_cast<int32_t>(std::min<int64_t>(left, 997))});
          ASSERT_EQ(r.stop, sim::Cz80::RunStop::kBudget);
          instructions += r.instructions;
          left -= r.tstates;
        }
        EXPECT_EQ(instructions, steps);
        // Handlers count in B; mode 0 acceptances only charge the hardware.
        if (p.raiseAfter)
          EXPECT_TRUE(stepped.cpu.m_reg[sim::Cz80::B] > 10 || stepped.bus.m_nTStates > stepped.cpu.m_totalTStates + 40)
              << "hardly an interrupt was taken";
        ExpectSame(stepped, run);
      }
    }
  }
}

TEST_F(CpuTest, RunStopsAfterTheInstructionThatSpendsTheBudget) {
  Code(0x1000, {0x00, 0x01, 0x00, 0x00, 0x00});  // NOP; LD BC,0; NOP
  bus.UseDirectPath();
  const auto r = cpu.Run({.tstates = 5});
  EXPECT_EQ(r.stop, sim::Cz80::RunStop::kBudget);
  EXPECT_EQ(r.instructions, 2u);
  EXPECT_EQ(r.tstates, 14);
  EXPECT_EQ(cpu.m_PC, 0x1004);
  EXPECT_EQ(cpu.m_totalTStates, 14u);
  EXPECT_EQ(bus.m_nTStates, 14);  // the hardware has them all when Run returns
}

TEST_F(CpuTest, RunStopsBeforeAnythingWhenNotToKeepRunning) {
  Code(0x1000, {0x00});
  std::atomic<int32_t> running{0};
  const auto r = cpu.Run({.tstates = 100, .keepRunning = &running});
  EXPECT_EQ(r.stop, sim::Cz80::RunStop::kStopped);
  EXPECT_EQ(r.instructions, 0u);
  EXPECT_EQ(cpu.m_PC, 0x1000);
}

// Breakpoints stop before their instruction; a marked address its owner does
// not confirm (another page, say) costs nothing but the call.
class ListedBreakpoints final : public sim::BreakpointMap {
 public:
  std::vector<uint16_t> confirmed;
  int calls = 0;
  bool Confirm(uint16_t address) override {
    ++calls;
    return std::find(confirmed.begin(), confirmed.end(), address) != confirmed.end();
  }
};

TEST_F(CpuTest, RunStopsOnAConfirmedBreakpointBeforeItsInstruction) {
  Code(0x1000, {0x3C, 0x3C, 0x3C, 0x3C, 0x18, 0xFA});  // INC A x4; JR back
  bus.UseDirectPath();
  ListedBreakpoints bp;
  bp.Mark(0x1001);
  bp.Mark(0x1003);
  bp.confirmed = {0x1003};
  auto r = cpu.Run({.tstates = 1000, .breakpoints = &bp});
  EXPECT_EQ(r.stop, sim::Cz80::RunStop::kBreakpoint);
  EXPECT_EQ(cpu.m_PC, 0x1003);
  EXPECT_EQ(cpu.m_reg[sim::Cz80::A], 3);
  EXPECT_EQ(r.instructions, 3u);
  EXPECT_EQ(bp.calls, 2);
  // Run again from the breakpoint and it stops at once: the caller steps past.
  r = cpu.Run({.tstates = 1000, .breakpoints = &bp});
  EXPECT_EQ(r.stop, sim::Cz80::RunStop::kBreakpoint);
  EXPECT_EQ(r.instructions, 0u);
  ASSERT_EQ(cpu.Step(), 1);
  bp.Clear();
  r = cpu.Run({.tstates = 30, .breakpoints = &bp});
  EXPECT_EQ(r.stop, sim::Cz80::RunStop::kBudget);
}

TEST_F(CpuTest, RunStopsOnAnInvalidInstructionAndNamesIt) {
  Code(0x1000, {0x00, 0xED, 0x00, 0x00});
  bus.UseDirectPath();
  const auto r = cpu.Run({.tstates = 1000});
  EXPECT_EQ(r.stop, sim::Cz80::RunStop::kInvalid);
  EXPECT_EQ(r.instructions, 2u);
  EXPECT_EQ(r.tstates, 4);
  EXPECT_EQ(cpu.m_bValid, 0u);
  EXPECT_EQ(cpu.InvalidInstructionMessage(), "Invalid Z80 instruction at address : 0x1001");
}

// A watch prompt answered Yes asks for a stop inside an instruction (the
// running flag cleared, or a bit in an interrupt word); Run stops right after
// that instruction, however much budget is left.
class StoppingBus : public sim::FlatBus {
 public:
  std::function<void()> ask;
  uint16_t watched = 0;
  uint8_t ReadMemory(uint16_t address) override {
    if (address == watched) ask();
    return sim::FlatBus::ReadMemory(address);
  }
};

TEST(CpuRun, AStopFromASlowAccessEndsRunAfterThatInstruction) {
  for (const bool byInterruptWord : {false, true}) {
    SCOPED_TRACE(byInterruptWord ? "interrupt word" : "running flag");
    StoppingBus bus;
    sim::Cz80 cpu;
    cpu.m_pHardware = &bus;
    std::atomic<int32_t> running{1};
    std::atomic<uint32_t> interrupt{0};
    bus.ask = [&] { byInterruptWord ? interrupt.store(4) : running.store(0); };
    bus.watched = 0x4000;
    bus.Load(0x0000, {0x00, 0x3A, 0x00, 0x40, 0x3C, 0x18, 0xFE});  // NOP; LD A,(4000h); INC A; JR $
    bus.m_mem[0x4000] = 0x41;
    const auto r = cpu.Run({.tstates = 100000, .keepRunning = &running, .interrupt = &interrupt});
    EXPECT_EQ(r.stop, sim::Cz80::RunStop::kStopped);
    EXPECT_EQ(r.instructions, 2u);
    EXPECT_EQ(cpu.m_PC, 0x0004);
    EXPECT_EQ(cpu.m_reg[sim::Cz80::A], 0x41);
  }
}

TEST_F(CpuTest, AResetRequestInsideRunResetsAfterTheInstructionAsAStepWould) {
  Code(0x1000, {0x3E, 0x12, 0x00});  // LD A,0x12
  bus.UseDirectPath();
  bus.m_bResetRequest = 1;
  const auto r = cpu.Run({.tstates = 7});
  EXPECT_EQ(r.stop, sim::Cz80::RunStop::kBudget);
  EXPECT_EQ(bus.m_nResets, 1);
  EXPECT_EQ(cpu.m_PC, 0);
  EXPECT_EQ(cpu.m_reg[sim::Cz80::A], 0);
  EXPECT_EQ(cpu.m_totalTStates, 0u);
  EXPECT_EQ(bus.m_nTStates, 7);
}

}  // namespace
