// What the execution trace costs the machine: our firmware run by a machine
// session as the debugger runs it (Go) with tracing off, with tracing on for
// the firmware's page (page 0, 0x0000-0x3FFF: nearly every instruction it
// runs is traced) and on for a page it never runs (the range test alone);
// and single steps with no trace, with the trace held but off (which
// CTraceOptions::Attach avoids) and tracing page 0. Rounds take turns, so
// all see the same machine load. Prints each as emulated MHz (T-states per
// second) of process CPU time, with wall time beside it, the median over the
// rounds, then Go traced against Go untraced. Run a Release build.
//   debugger_trace_bench [rounds] [ms per Go round] [steps per step round]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "debugger/core/tools/trace_ring.h"
#include "firmware/firmware_paths.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "testsupport/bench_timing.h"

namespace {

using testsupport::BenchFigure;
using testsupport::BenchStopwatch;

class QuietHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void PostStopped(const sim::StopRecord&) override {}
};

struct Bench {
  sim::MachineSession& session;
  sim::Simulator& machine;

  uint32_t TotalTStates() {
    uint32_t t = 0;
    session.RunJob([&] { t = machine.m_cpu.m_totalTStates; });
    return t;
  }
  // One Go of `ms` milliseconds.
  void Go(int ms, BenchFigure& figure) {
    const uint32_t before = TotalTStates();
    const BenchStopwatch watch;
    session.Go();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    session.Stop();
    figure.Add(watch.Elapsed(), static_cast<uint32_t>(session.LastStop().totalTStates - before));
  }
  // `steps` single machine steps on the run thread, with `trace` held.
  void Steps(uint32_t steps, sim::ITraceRecorder* trace, BenchFigure& figure) {
    session.RunJob([&] {
      machine.m_pTrace = trace;
      const uint32_t before = machine.m_cpu.m_totalTStates;
      const BenchStopwatch watch;
      for (uint32_t i = 0; i < steps; ++i) machine.Step();
      figure.Add(watch.Elapsed(), static_cast<uint32_t>(machine.m_cpu.m_totalTStates - before));
      machine.m_pTrace = nullptr;
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int ms = argc > 2 ? std::max(20, std::atoi(argv[2])) : 300;
  const uint32_t steps = argc > 3 ? static_cast<uint32_t>(std::atol(argv[3])) : 2000000;
  const auto* fw = firmware::FindDefaultFirmware("QWK5Plus");
  std::string error;
  auto sim = sim::Simulator::Create("QWK5Plus", &error);
  if (!sim || !fw) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (const platform::Result loaded = sim->LoadOperatingSystemFile(std::string(fw->hexPath)); !loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.message().c_str());
    return 1;
  }
  sim->m_cpu.m_bHaltFast = 1;
  sim::Simulator& machine = *sim;
  QuietHost host;
  sim::MachineSession session(std::move(sim), host);
  Bench bench{session, machine};

  // The trace the debugger's document owns, held by the machine while on.
  calcdbg::CTraceOptions trace;
  trace.Attach(&machine);
  const calcdbg::TraceSettings off{false, 0, 0x0000, 0x3FFF}, page0{true, 0, 0x0000, 0x3FFF},
      elsewhere{true, 0x15, 0x4000, 0x7FFF};
  calcdbg::CTraceOptions heldOff, steppedPage0;
  steppedPage0.SetSettings(page0);

  BenchFigure warm, goOff, goPage0, goElsewhere, stepNone, stepHeldOff, stepPage0;
  bench.Go(ms, warm);  // boot and warm up
  for (int r = 0; r < rounds; ++r) {
    trace.SetSettings(off);
    bench.Go(ms, goOff);
    trace.SetSettings(page0);
    bench.Go(ms, goPage0);
    trace.SetSettings(elsewhere);
    bench.Go(ms, goElsewhere);
    trace.SetSettings(off);
    bench.Steps(steps, nullptr, stepNone);
    bench.Steps(steps, &heldOff, stepHeldOff);
    bench.Steps(steps, &steppedPage0, stepPage0);
  }
  trace.Attach(nullptr);
  session.Close();

  const char* mhz = "emulated MHz";
  std::printf("Go, tracing off:                %s\n", goOff.RateText(1e6, mhz).c_str());
  std::printf("Go, tracing page 0:             %s\n", goPage0.RateText(1e6, mhz).c_str());
  std::printf("Go, tracing a page not run:     %s\n", goElsewhere.RateText(1e6, mhz).c_str());
  std::printf("step, no trace attached:        %s\n", stepNone.RateText(1e6, mhz).c_str());
  std::printf("step, trace held but off:       %s\n", stepHeldOff.RateText(1e6, mhz).c_str());
  std::printf("step, tracing page 0:           %s\n", stepPage0.RateText(1e6, mhz).c_str());
  std::printf("Go tracing page 0 runs at %.0f%% of Go with tracing off (CPU time; wall %.0f%%)\n",
              100 * goPage0.CpuRate() / goOff.CpuRate(), 100 * goPage0.WallRate() / goOff.WallRate());
  return 0;
}
