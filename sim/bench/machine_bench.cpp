// Emulated speed of a whole machine running a compute-bound program: the
// benchmark workload (sim/cpu/bench/workload.h) in RAM page 1 at 0x8000, the
// stack and a counter in RAM page 0, through the model's real gate array and
// stores (flag bytes, a read and a write watch point that the program never
// meets), the periodic interrupt enabled and served in mode 1 by a handler in
// flash page 0, and 8 breakpoints enabled (none of them hit while timing).
// Run a Release build.
//
//   sim_machine_bench [model key] [seconds]
//     prints emulated MHz (T-states per second of real time) for the run
//     thread (Go/Stop as Calcdbg runs it) and for Simulator::Run on this
//     thread.
//   sim_machine_bench --fixed [model key] [rounds]
//     runs the workload `rounds` times (default 400) both ways until it ends
//     on a breakpoint, each run one callgrind dump (scripts/bench_callgrind.sh).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "sim/machine/run_breakpoints.h"
#include "sim/machine/run_thread.h"
#include "sim/machine/simulator.h"

namespace {

class QuietHost final : public RunHost {
 public:
  void ShowRunMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void PostStopped() override {}
};

constexpr uint16_t kOrigin = 0x8000;

struct Machine {
  std::unique_ptr<Simulator> sim;
  std::vector<ActiveBreakpoint> breakpoints;
};

// Boot code and interrupt handler in flash page 0, the workload in RAM.
bool Prepare(const std::string& key, uint16_t rounds, Machine& m) {
  std::string error;
  m.sim = Simulator::Create(key, &error);
  if (!m.sim) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  Simulator& sim = *m.sim;
  sim.m_cpu.Reset();  // resets the gate array too (and erases the RAM)
  const uint8_t ramPage1 = key == "QWK5pg" ? 0x81 : 0x41;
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
    sim.m_ram.WriteRaw(static_cast<uint32_t>(MemStore::kPageSize + i), work.bytes[i]);
  // Watch points the program never meets: their bytes are on the slow path,
  // the rest of the page is not.
  sim.m_ram.SetFlagBits(MemStore::kPageSize + 0x3F00, MemStore::kReadWatch);
  sim.m_ram.SetFlagBits(MemStore::kPageSize + 0x3F01, MemStore::kWriteWatch);
  for (uint16_t i = 0; i < 7; ++i) m.breakpoints.push_back({1, static_cast<uint16_t>(0x9100 + i * 0x10), 1});
  m.breakpoints.push_back({1, rounds ? work.end : static_cast<uint16_t>(0x9200), 1});
  return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Go/Stop slices of the run thread; returns T-states run.
uint64_t RunThread(Machine& m, double seconds, bool untilStopped) {
  BreakpointList list;
  list.Publish(m.breakpoints);
  QuietHost host;
  Z80thread thread(host);
  thread.SetTarget(m.sim.get(), &list);
  m.sim->AttachRunThread(&thread);
  thread.Start();
  uint64_t tstates = 0;
  const auto start = std::chrono::steady_clock::now();
  do {
    const uint32_t before = m.sim->m_cpu.m_totalTStates;
    thread.Go();
    if (untilStopped) {
      while (!thread.IsWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      thread.Stop();
    }
    // The T-state total is the stepping thread's; read it only while stopped.
    tstates += static_cast<uint32_t>(m.sim->m_cpu.m_totalTStates - before);
  } while (!untilStopped && Seconds(start) < seconds);
  thread.Quit();
  m.sim->AttachRunThread(nullptr);
  return tstates;
}

struct Totals {
  uint64_t tstates = 0;
  uint64_t instructions = 0;
  Cz80::RunStop stop = Cz80::RunStop::kBudget;
};

// Simulator::Run on this thread.
Totals RunDirect(Machine& m, double seconds, bool untilStopped) {
  RunBreakpoints breakpoints(*m.sim);
  breakpoints.Set(m.breakpoints);
  std::atomic<int32_t> running{1};
  Totals total;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const Cz80::RunResult r = m.sim->Run({.tstates = 1'000'000, .keepRunning = &running, .breakpoints = &breakpoints});
    total.tstates += r.tstates;
    total.instructions += r.instructions;
    total.stop = r.stop;
    if (r.stop != Cz80::RunStop::kBudget) break;
    if (!untilStopped && Seconds(start) >= seconds) break;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const bool fixed = argc > 1 && std::strcmp(argv[1], "--fixed") == 0;
  const int first = fixed ? 2 : 1;
  const std::string key = argc > first ? argv[first] : "QWK5Plus";
  const double seconds = !fixed && argc > first + 1 ? std::atof(argv[first + 1]) : 3.0;
  const uint16_t rounds = fixed ? static_cast<uint16_t>(argc > first + 1 ? std::atoi(argv[first + 1]) : 400) : 0;

  Machine a, b;
  if (!Prepare(key, rounds, a) || !Prepare(key, rounds, b)) return 1;
  if (fixed) {
    CALLGRIND_ZERO_STATS;
    const uint64_t threadT = RunThread(a, 0, true);
    CALLGRIND_DUMP_STATS_AT("machine-thread");
    CALLGRIND_ZERO_STATS;
    const Totals r = RunDirect(b, 0, true);
    CALLGRIND_DUMP_STATS_AT("machine-run");
    if (r.stop != Cz80::RunStop::kBreakpoint || a.sim->m_cpu.m_PC != b.sim->m_cpu.m_PC) {
      std::fprintf(stderr, "the workload did not end on its breakpoint\n");
      return 1;
    }
    // Both ways run the same instructions; Simulator::Run counts them.
    std::printf("machine-thread: instructions=%llu tstates=%llu\n", static_cast<unsigned long long>(r.instructions),
                static_cast<unsigned long long>(threadT));
    std::printf("machine-run: instructions=%llu tstates=%llu\n", static_cast<unsigned long long>(r.instructions),
                static_cast<unsigned long long>(r.tstates));
    return 0;
  }
  auto start = std::chrono::steady_clock::now();
  const uint64_t threadT = RunThread(a, seconds, false);
  double elapsed = Seconds(start);
  std::printf("%s run thread:     %.1f emulated MHz (%.2f s, %llu T-states)\n", key.c_str(), threadT / elapsed / 1e6,
              elapsed, static_cast<unsigned long long>(threadT));
  start = std::chrono::steady_clock::now();
  const Totals r = RunDirect(b, seconds, false);
  elapsed = Seconds(start);
  std::printf("%s Simulator::Run: %.1f emulated MHz (%.2f s, %llu T-states, %llu instructions)\n", key.c_str(),
              r.tstates / elapsed / 1e6, elapsed, static_cast<unsigned long long>(r.tstates),
              static_cast<unsigned long long>(r.instructions));
  return 0;
}
