// What the execution trace costs the machine's step: our firmware stepped
// with no trace, with the trace's settings read by every step but off (the
// machine holding the trace while it is off, which CTraceOptions::Attach
// avoids), and with tracing on for the firmware's page.
// Prints the median emulated MHz of each over interleaved rounds.
//   debugger_trace_bench [rounds] [steps per round]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "debugger/core/trace_ring.h"
#include "firmware/firmware_paths.h"
#include "sim/machine/simulator.h"

namespace {

double Round(Simulator& sim, uint32_t steps) {
  const uint32_t before = sim.m_cpu.m_totalTStates;
  const auto t0 = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < steps; ++i) sim.Step();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return static_cast<uint32_t>(sim.m_cpu.m_totalTStates - before) / s / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const uint32_t steps = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 2000000;
  const auto* fw = firmware::FindDefaultFirmware("QWK5Plus");
  std::string error;
  auto sim = Simulator::Create("QWK5Plus", &error);
  if (!sim || !fw || !sim->LoadOperatingSystemFile(std::string(fw->hexPath), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  sim->m_cpu.m_bHaltFast = 1;
  Round(*sim, steps);  // boot and warm up

  calcdbg::CTraceOptions off, on;
  on.SetSettings({true, 0, 0x0000, 0x3FFF});
  std::vector<double> none, disabled, enabled;
  for (int r = 0; r < rounds; ++r) {
    sim->m_pTrace = nullptr;
    none.push_back(Round(*sim, steps));
    sim->m_pTrace = &off;
    disabled.push_back(Round(*sim, steps));
    sim->m_pTrace = &on;
    enabled.push_back(Round(*sim, steps));
  }
  sim->m_pTrace = nullptr;
  std::printf("step, no trace attached:  %.1f emulated MHz\n", Median(none));
  std::printf("step, trace held but off: %.1f emulated MHz\n", Median(disabled));
  std::printf("step, tracing page 0:     %.1f emulated MHz\n", Median(enabled));
  return 0;
}
