// Time to load a 512 KB operating-system image (32 pages of Intel HEX,
// 16,384 data records) into the simulated flash: the file read, parsed and
// written raw, as Load OS does it. Prints the process CPU time of one load,
// with wall time beside it, the median of the runs.
//   debugger_flash_load_bench [runs]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/core/loading/flash_loader.h"
#include "sim/machine/simulator.h"
#include "testsupport/bench_timing.h"

namespace {

class QuietHost final : public calcdbg::IFlashLoadHost {
 public:
  void Message(std::string_view) override {}
  void Warning(std::string_view) override {}
  void SetProgressPos(int32_t) override {}
};

std::string Hex2(unsigned v) {
  static const char* d = "0123456789ABCDEF";
  return {d[(v >> 4) & 15], d[v & 15]};
}

std::string Image() {
  std::string text;
  for (unsigned page = 0; page < 32; ++page) {
    text += ":02000002" + Hex2(0) + Hex2(page) + Hex2((0x100 - (4 + page)) & 0xFF) + "\r\n";
    for (unsigned off = 0; off < 0x4000; off += 32) {
      unsigned sum = 32 + (off >> 8) + (off & 0xFF);
      std::string line = ":20" + Hex2(off >> 8) + Hex2(off & 0xFF) + "00";
      for (unsigned i = 0; i < 32; ++i) {
        const unsigned b = (page * 7 + off + i) & 0xFF;
        line += Hex2(b);
        sum += b;
      }
      text += line + Hex2((0x100 - (sum & 0xFF)) & 0xFF) + "\r\n";
    }
  }
  return text + ":00000001FF\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto path = std::filesystem::temp_directory_path() / "qw_flash_load_bench.hex";
  std::ofstream(path, std::ios::binary) << Image();
  auto sim = sim::Simulator::Create("QWK5Plus");
  QuietHost host;
  testsupport::BenchFigure load;
  for (int i = 0; i < runs; ++i) {
    calcdbg::CLoadMod loader;
    const testsupport::BenchStopwatch watch;
    const auto r = calcdbg::LoadFlashImage(*sim, loader, path.string(), "hex", calcdbg::FlashLoadKind::kOperatingSystem, host);
    load.Add(watch.Elapsed());
    if (!r.written) {
      std::fprintf(stderr, "load failed\n");
      return 1;
    }
  }
  std::filesystem::remove(path);
  std::printf("512 KB operating-system image: %s\n", load.CostText(1e3, "ms").c_str());
  return 0;
}
