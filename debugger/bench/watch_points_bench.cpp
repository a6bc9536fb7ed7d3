// What watch points cost the debugger document: opening a debugger file that
// holds many of them (File Open sets the flag bits of each), and one Add and
// Remove among them (the Address Watch dialog, also while the machine runs).
// Prints the process CPU time of each, with wall time beside it, the median
// of the runs.
//   debugger_watch_points_bench [count] [runs]
// count: whole-page read/write watch points in the file, 65,535 by default
// (the most a file holds behind the short count).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "debugger/core/document/sim_doc.h"
#include "sim/machine/machine_session.h"
#include "testsupport/bench_timing.h"

namespace {

class QuietHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

// `count` whole-page read/write watch points: on flash page 0x15 alone, or
// spread round every page of both stores.
std::vector<uint8_t> File(uint32_t count, bool onePage) {
  calcdbg::DebuggerFileData data;
  data.watchPoints.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t ram = onePage ? 0 : i % 34 >= 32;
    const uint8_t page = onePage ? 0x15 : static_cast<uint8_t>(ram ? i % 34 - 32 : i % 34);
    data.watchPoints.emplace_back(ram, page, 0x4000, 0x7FFF, calcdbg::kWatchAccess, 1);
  }
  return calcdbg::WriteDebuggerFile(data);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t count = argc > 1 ? static_cast<uint32_t>(std::max(1, std::atoi(argv[1]))) : 65535;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QuietHost host;
  auto session = sim::MachineSession::Create("QWK5Plus", host);
  if (!session) return 1;
  const std::vector<uint8_t> empty = calcdbg::WriteDebuggerFile({});
  for (const bool onePage : {true, false}) {
    const std::vector<uint8_t> file = File(count, onePage);
    testsupport::BenchFigure open, change;
    for (int i = 0; i < runs; ++i) {
      calcdbg::CSimDoc doc(*session);
      const testsupport::BenchStopwatch watch;
      if (doc.LoadBytes(file).status != calcdbg::DebuggerFileRead::kOk) return 1;
      open.Add(watch.Elapsed());
      // One more on the busiest page, and away again.
      const testsupport::BenchStopwatch one;
      const size_t added = doc.AddWatchPoint(0, 0x15, 0x5000, 0x50FF, calcdbg::kWatchWrite);
      doc.RemoveWatchPoint(added);
      change.Add(one.Elapsed());
      // The next run starts from stores without watch bits.
      doc.LoadBytes(empty);
    }
    std::printf("open %u whole-page watch points %s: %s\n", count, onePage ? "on one flash page" : "round 34 pages",
                open.CostText(1e3, "ms").c_str());
    std::printf("  then add and remove one on flash page 0x15: %s\n", change.CostText(1e3, "ms").c_str());
  }
  return 0;
}
