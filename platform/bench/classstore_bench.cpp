// Time to load a class registry of many sections (default 40,000: a third
// classes, a third versioned ProgIDs, a third version-independent ProgIDs
// with CurVer), as every CreateInstance by ProgID does. The file is written
// as text here, not through the store, so the figure is the load alone.
// Prints the file size and the median of the runs in ms; exits 1 when a
// name cannot be found after the load.
//
// Usage: platform_classstore_bench [SECTIONS] [RUNS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/classstore.h"

namespace {

platform::Guid ClassId(uint32_t i) {
  platform::Guid g;
  g.data1 = 0x5EC70000u + i;
  g.data2 = 0x1234;
  g.data3 = 0x4321;
  for (int b = 0; b < 8; ++b) g.data4[b] = static_cast<uint8_t>(i >> (b % 4 * 8));
  return g;
}

std::string ProgId(uint32_t i) { return "Bench.Class" + std::to_string(i); }

std::string RegistryText(uint32_t classes) {
  std::string text = "# Class registrations of the calculator workbench; written by the programs.\n";
  for (uint32_t i = 0; i < classes; ++i) {
    const std::string clsid = platform::GuidToString(ClassId(i));
    const std::string id = ProgId(i);
    text += "\n[CLSID\\" + clsid + "]\n@=Bench Class\nProgID=" + id + ".1\nVersionIndependentProgID=" + id +
            "\nProgrammable=\nInprocServer32=/usr/lib/quellwyn/bench/bench_server_" + std::to_string(i) +
            ".so\nThreadingModel=Apartment\n";
    text += "\n[" + id + ".1]\n@=Bench Class\nCLSID=" + clsid + "\n";
    text += "\n[" + id + "]\n@=Bench Class\nCLSID=" + clsid + "\nCurVer=" + id + ".1\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t sections = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 40000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const uint32_t classes = std::max<uint32_t>(1, (sections + 2) / 3);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qw-classstore-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "classes.reg").string();
  const std::string text = RegistryText(classes);
  std::ofstream(path, std::ios::binary) << text;

  std::vector<double> ms;
  bool found = true;
  for (int r = 0; r < runs; ++r) {
    platform::ClassStore store(path);
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = store.Load();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    CLSID last{};
    found = found && SUCCEEDED(hr) && SUCCEEDED(store.ResolveProgId(ProgId(classes - 1), &last)) &&
            last == ClassId(classes - 1) && store.FindClass(ClassId(0)).has_value();
  }
  std::filesystem::remove_all(dir);
  std::sort(ms.begin(), ms.end());
  std::printf("class registry of %u sections (%zu bytes): load median %.1f ms of %d runs\n", classes * 3,
              text.size(), ms[ms.size() / 2], runs);
  if (!found) std::printf("a registered name was not found after the load\n");
  return found ? 0 : 1;
}
