// appseal_bench [runs] [run|sign]: signs a 1 MB binary application with a
// 1008-bit key the way the appseal program does (RunAppseal: read the key,
// hash the image, sign, write the signature and the side file), then the
// signing step alone (SignDigest on a fixed digest), each `runs` times
// (default 15) after one warm-up; "run" or "sign" measures only that one.
// Prints, for each, the process CPU time per run with the wall time beside
// it: median, minimum and maximum in ms. CPU time is the figure that holds on
// a busy machine; wall time shows how busy it was.
//
// The same source builds against any version of the number package, so two
// builds can also be timed side by side as whole processes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/bench_timing.h"
#include "tools/appseal/appseal_run.h"
#include "tools/appseal/key_file.h"
#include "tools/appseal/rabin_sign.h"

namespace {

namespace fs = std::filesystem;

// A throw-away test key (the 1008-bit key of tests/vectors.inc): n, p, q.
const char kKeyText[] =
    "7E4D529208FDDD408E7A703826953E8ED05E99172991487C62FF73D38CBF8BA202185BF390C95F9FC223762D04CFFFFAEA"
    "3B0ECAB800DFBAA4040749A7D33F2CD6615CF1FD3DE1C51ED0B96B927C5229B5896DE5F58B5E0D411601BEB074C49234E5"
    "926E97A68E34B73D6809D72A311E237C46A41C12DE141D4166C37E72D1\n"
    "3F1303ACA0EB4247C536F4B6BA8510D8071CF4E0A5BF8654E67AB4C3314D829BB64C163BC91A6E31D3D412E378C3AA5D76"
    "B189A676BE85F0449AB0E4D20CF00F\n"
    "401FA1D5ADB2D1847CE60465D8EF2B8DB0EAA83741CD0B48E6D8C4A59059E74F745B2076E4D4C064F6911AF71F346D1AFE"
    "640F3F8391747FDCB492E772A541240D\n";

constexpr std::size_t kImageBytes = 1 << 20;

using testsupport::BenchSample;

std::vector<BenchSample> Measure(int runs, const std::function<void()>& work) {
  work();  // warm-up: page cache, allocator, code
  std::vector<BenchSample> samples;
  for (int i = 0; i < runs; ++i) {
    const testsupport::BenchStopwatch watch;
    work();
    samples.push_back(watch.Elapsed());
  }
  return samples;
}

void Report(const char* label, const std::vector<BenchSample>& samples) {
  auto figures = [&](double BenchSample::*field) {
    std::vector<double> ms;
    for (const BenchSample& s : samples) ms.push_back(1000.0 * (s.*field));
    const auto [low, high] = std::minmax_element(ms.begin(), ms.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %8.3f ms (min %.3f, max %.3f)", testsupport::Median(ms), *low, *high);
    return std::string(text);
  };
  std::printf("%-34s cpu %s   wall %s   over %zu runs\n", label, figures(&BenchSample::cpu).c_str(),
              figures(&BenchSample::wall).c_str(), samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string only = argc > 2 ? argv[2] : "";
  if (!only.empty() && only != "run" && only != "sign") {
    std::fprintf(stderr, "usage: appseal_bench [runs] [run|sign]\n");
    return 2;
  }
  const fs::path folder = fs::temp_directory_path() / ("appseal_bench." + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string key = (folder / "bench.key").string(), image = (folder / "app.bin").string(),
                    sig = (folder / "app.sig").string();
  std::ofstream(key) << kKeyText;
  {
    std::mt19937 rng(1);
    std::vector<char> bytes(kImageBytes);
    for (char& b : bytes) b = char(rng());
    std::ofstream(image, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }

  const std::vector<std::string> args = {key, image, sig};
  appseal::RunSettings settings;
  settings.sideFilePath = (folder / "testing.txt").string();
  int failures = 0;
  if (only != "sign") {
    Report("1 MB image, 1008-bit key (run)", Measure(runs, [&] {
             std::ostringstream out, err;
             if (appseal::RunAppseal(args, out, err, settings) != 0) {
               std::fprintf(stderr, "%s", err.str().c_str());
               ++failures;
             }
           }));
  }
  if (only != "run") {
    const appseal::RabinKey rabinKey = appseal::ParseKeyText(kKeyText, "bench.key");
    appseal::Digest digest;
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = uint8_t(0x5A ^ (i * 37));
    Report("signing step alone (SignDigest)", Measure(runs, [&] { appseal::SignDigest(digest, rabinKey); }));
  }

  fs::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
