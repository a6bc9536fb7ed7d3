// Emulated speed of a whole machine running a compute-bound program: the
// benchmark workload (sim/cpu/bench/workload.h) in RAM page 1 at 0x8000, the
// stack and a counter in RAM page 0, through the model's real gate array and
// stores (flag bytes, a read and a write watch point that the program never
// meets), the periodic interrupt enabled and served in mode 1 by a handler in
// flash page 0, run in a machine session as the debugger runs it. Run a
// Release build.
//
//   sim_machine_bench [model key] [seconds]
//     prints emulated MHz (T-states per second) of process CPU time, with
//     wall time beside it, with 8 enabled breakpoints (none of them hit) and
//     with none: rounds of a quarter second in turns, the median of each.
//   sim_machine_bench --fixed [model key] [rounds]
//     runs the workload `rounds` times (default 400) in one Go that ends on
//     a breakpoint, as one callgrind dump (scripts/bench_callgrind.sh); the
//     instruction count comes from a second machine run by Simulator::Run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label) (void)(label)
#endif

#include "sim/cpu/bench/workload.h"
#include "sim/hardware/mem_store.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "testsupport/bench_timing.h"

namespace {

class QuietHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void PostStopped(const sim::StopRecord&) override {}
};

constexpr uint16_t kOrigin = 0x8000;

struct Machine {
  std::unique_ptr<sim::Simulator> sim;
  std::vector<sim::ActiveBreakpoint> breakpoints;
};

// Boot code and interrupt handler in flash page 0, the workload in RAM.
bool Prepare(const std::string& key, uint16_t rounds, Machine& m) {
  std::string error;
  m.sim = sim::Simulator::Create(key, &error);
  if (!m.sim) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  sim::Simulator& sim = *m.sim;
  sim.m_cpu.Reset();  // resets the gate array too (and erases the RAM)
  const uint8_t ramPage1 = sim.Model().giltChip ? 0x81 : 0x41;  // the Gilt chip's RAM pages
  const std::vector<uint8_t> boot = {
      0xF3,                    // DI
      0xED, 0x56,              // IM 1
      0x3E, ramPage1, 0xD3, 0x07,  // bank B: RAM page 1
      0x3E, 0x02, 0xD3, 0x03,  // periodic interrupt on
      0xFB,                    // EI
      0xC3, 0x00, 0x80,        // JP 0x8000
  };
  const std::vector<uint8_t> handler = {
      0xF5, 0x3E, 0x02, 0xD3, 0x03, 0xF1, 0xFB, 0xC9,  // PUSH AF; acknowledge; POP AF; EI; RET
  };
  for (size_t i = 0; i < boot.size(); ++i) sim.m_flash.WriteRaw(static_cast<uint32_t>(i), boot[i]);
  for (size_t i = 0; i < handler.size(); ++i) sim.m_flash.WriteRaw(static_cast<uint32_t>(0x38 + i), handler[i]);
  const bench::Workload work = bench::MakeWorkload(kOrigin, rounds);
  for (size_t i = 0; i < work.bytes.size(); ++i)
    sim.m_ram.WriteRaw(static_cast<uint32_t>(sim::MemStore::kPageSize + i), work.bytes[i]);
  // Watch points the program never meets: their bytes are on the slow path,
  // the rest of the page is not.
  sim.m_ram.SetFlagBits(sim::MemStore::kPageSize + 0x3F00, sim::MemStore::kReadWatch);
  sim.m_ram.SetFlagBits(sim::MemStore::kPageSize + 0x3F01, sim::MemStore::kWriteWatch);
  for (uint16_t i = 0; i < 7; ++i) m.breakpoints.push_back({1, static_cast<uint16_t>(0x9100 + i * 0x10), 1});
  m.breakpoints.push_back({1, rounds ? work.end : static_cast<uint16_t>(0x9200), 1});
  return true;
}

// Instructions and T-states of the whole fixed run, by Simulator::Run.
bool CountFixedRun(Machine& m, uint64_t& instructions, uint64_t& tstates) {
  sim::BreakpointList list;
  list.Publish(m.breakpoints);
  sim::BreakpointCheck check(&list);
  check.Prepare(*m.sim);
  for (;;) {
    const auto r = m.sim->Run({.tstates = 1'000'000, .breakpoints = &check});
    instructions += r.instructions;
    tstates += static_cast<uint64_t>(r.tstates);
    if (r.stop == sim::Cz80::RunStop::kBreakpoint) return true;
    if (r.stop != sim::Cz80::RunStop::kBudget) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool fixed = argc > 1 && std::strcmp(argv[1], "--fixed") == 0;
  const int first = fixed ? 2 : 1;
  const std::string key = argc > first ? argv[first] : "QWK5Plus";
  const double seconds = !fixed && argc > first + 1 ? std::atof(argv[first + 1]) : 3.0;
  const uint16_t rounds = fixed ? static_cast<uint16_t>(argc > first + 1 ? std::atoi(argv[first + 1]) : 400) : 0;

  Machine m;
  if (!Prepare(key, rounds, m)) return 1;
  QuietHost host;
  sim::Simulator& machine = *m.sim;
  sim::MachineSession session(std::move(m.sim), host);
  uint32_t last = 0;
  session.RunJob([&] { last = machine.m_cpu.m_totalTStates; });

  if (fixed) {
    session.Breakpoints().Publish(m.breakpoints);
    CALLGRIND_ZERO_STATS;
    session.Go();
    while (session.State() != sim::RunState::kIdle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CALLGRIND_DUMP_STATS_AT("machine");
    const sim::StopRecord stop = session.LastStop();
    Machine count;
    uint64_t instructions = 0, tstates = 0;
    if (stop.reason != sim::StopReason::kBreakpoint || !Prepare(key, rounds, count) ||
        !CountFixedRun(count, instructions, tstates) || tstates != static_cast<uint32_t>(stop.totalTStates - last)) {
      std::fprintf(stderr, "the workload did not end on its breakpoint the same way twice\n");
      return 1;
    }
    std::printf("machine: instructions=%llu tstates=%llu\n", static_cast<unsigned long long>(instructions),
                static_cast<unsigned long long>(tstates));
    return 0;
  }

  // Runs with eight breakpoints and with none take turns in rounds, so both
  // see the same machine load. The T-state total comes from the stop records.
  testsupport::BenchFigure none, withEight;
  const testsupport::BenchStopwatch total;
  for (int round = 0; round < 2 || total.Elapsed().wall < seconds; ++round) {
    const bool eightOn = round % 2 == 0;
    session.Breakpoints().Publish(eightOn ? m.breakpoints : std::vector<sim::ActiveBreakpoint>{});
    const testsupport::BenchStopwatch watch;
    session.Go();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    session.Stop();
    const testsupport::BenchSample sample = watch.Elapsed();
    const uint32_t now = session.LastStop().totalTStates;
    (eightOn ? withEight : none).Add(sample, static_cast<uint32_t>(now - last));
    last = now;
  }
  std::printf("%s, 8 breakpoints: %s\n", key.c_str(), withEight.RateText(1e6, "emulated MHz").c_str());
  std::printf("%s, none:          %s\n", key.c_str(), none.RateText(1e6, "emulated MHz").c_str());
  return 0;
}
