// What refreshing the debugger's views costs a running machine: our firmware
// runs under a machine session (Go) while this thread, as the user-interface
// thread would, refreshes every view 20 times a second -- snapshot job,
// disassembly banks, CPU fields and stack, I/O fields, a screenful of memory,
// OP registers and the variable table. Prints the emulated MHz (T-states per
// second of process CPU time, both threads' together, with wall time beside
// it) with and without the refreshes, the median over interleaved rounds,
// and the refresh rate.
//   debugger_views_bench [rounds] [ms per round]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "debugger/core/cpu_view_model.h"
#include "debugger/core/disasm_rows.h"
#include "debugger/core/io_view_model.h"
#include "debugger/core/memory_view_model.h"
#include "debugger/core/os_views.h"
#include "debugger/core/view_machine.h"
#include "firmware/firmware_paths.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "testsupport/bench_timing.h"

namespace {

class Host final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

struct Views {
  calcdbg::CZ80Disasm disasm;
  calcdbg::DisasmModel model{disasm};
  size_t sink = 0;
  void Refresh(calcdbg::ViewMachine& vm) {
    const calcdbg::MachineSnapshot s = vm.Capture();
    model.RefreshBanks(s);
    model.SetRows(40);
    model.EnsurePcVisible(s.cpu.pc);
    sink += model.VisibleRows(s.cpu.pc, nullptr).size();
    sink += calcdbg::StackLines(s).size();
    sink += calcdbg::IoFieldTexts(s).size();
    calcdbg::MemListing ram(calcdbg::MemWindow::kRam, vm.Ram());
    sink += ram.Lines(0x400, 40).size();
    const auto peek = [&s](uint16_t a) { return calcdbg::PeekZ80(s, a); };
    sink += calcdbg::OpTableLines(s.modelKey, peek).size();
    sink += calcdbg::SymbolTableLines(s.modelKey, peek).size();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int ms = argc > 2 ? std::max(100, std::atoi(argv[2])) : 1000;
  const auto* fw = firmware::FindDefaultFirmware("QWK5Plus");
  std::string error;
  auto machine = Simulator::Create("QWK5Plus", &error);
  if (!machine || !fw) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (const platform::Result loaded = machine->LoadOperatingSystemFile(std::string(fw->hexPath)); !loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.message().c_str());
    return 1;
  }
  machine->m_cpu.m_bHaltFast = 1;
  Host host;
  sim::MachineSession session(std::move(machine), host);
  calcdbg::ViewMachine vm(session);
  Views views;

  testsupport::BenchFigure plain, refreshed;
  std::vector<double> rates;
  auto round = [&](bool refresh, testsupport::BenchFigure& figure) {
    const uint32_t before = session.LastStop().totalTStates;
    const testsupport::BenchStopwatch watch;
    const auto t0 = std::chrono::steady_clock::now();
    session.Go();
    int refreshes = 0;
    const auto end = t0 + std::chrono::milliseconds(ms);
    auto next = t0;
    while (std::chrono::steady_clock::now() < end) {
      if (refresh) {
        views.Refresh(vm);
        ++refreshes;
      }
      next += std::chrono::milliseconds(50);
      std::this_thread::sleep_until(std::min(next, end));
    }
    session.Stop();
    const testsupport::BenchSample sample = watch.Elapsed();
    figure.Add(sample, static_cast<uint32_t>(session.LastStop().totalTStates - before));
    if (refresh) rates.push_back(refreshes / sample.wall);
  };
  testsupport::BenchFigure warm;
  round(false, warm);  // boot and warm up
  for (int r = 0; r < rounds; ++r) {
    round(false, plain);
    round(true, refreshed);
  }
  const double a = plain.CpuRate(), b = refreshed.CpuRate();
  std::printf("run loop, no view refresh:        %s\n", plain.RateText(1e6, "emulated MHz").c_str());
  std::printf("run loop, views refreshed:        %s (%.1f%% slower)\n",
              refreshed.RateText(1e6, "emulated MHz").c_str(), (a - b) / a * 100);
  std::printf("view refreshes while running:     %.1f a second\n", testsupport::Median(rates));
  return views.sink == 0 ? 1 : 0;
}
