/*
 * Reads CPU clocks and reduces repeated runs to one printable figure. A stopwatch sample is the
 * difference between two readings of the process CPU clock and the steady clock. A figure keeps
 * raw samples with their work, so each rate or cost is computed per run first and the median is
 * taken last. CPU and wall medians are picked independently and may come from different runs.
 */
#include "testsupport/bench_timing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace testsupport {

namespace {

double CpuClock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string Format(int digits, double cpu, std::string_view unit, double wall, size_t runs) {
  char text[200];
  // The precision arguments bound the unit by its length, since a string_view need not end in a
  // null. Text beyond 199 characters is cut off.
  std::snprintf(text, sizeof text, "%.*f %.*s of CPU time (wall %.*f), median of %zu run%s", digits, cpu,
                static_cast<int>(unit.size()), unit.data(), digits, wall, runs, runs == 1 ? "" : "s");
  return text;
}

}  // namespace

double ProcessCpuSeconds() { return CpuClock(CLOCK_PROCESS_CPUTIME_ID); }

double ThreadCpuSeconds() { return CpuClock(CLOCK_THREAD_CPUTIME_ID); }

void BenchStopwatch::Restart() {
  cpu0_ = ProcessCpuSeconds();
  wall0_ = std::chrono::steady_clock::now();
}

BenchSample BenchStopwatch::Elapsed() const {
  return {ProcessCpuSeconds() - cpu0_,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count()};
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  // Only the middle position has to be right, so a partial sort is enough: {4, 1, 3, 2} has mid at
  // index 2 and yields 3.
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

void BenchFigure::Add(const BenchSample& sample, double work) { runs_.push_back({sample, work}); }

double BenchFigure::MedianOf(double (*f)(const Run&)) const {
  std::vector<double> v;
  v.reserve(runs_.size());
  for (const Run& r : runs_) v.push_back(f(r));
  return Median(std::move(v));
}

// A run too short for the clock to see counts as no time rather than as
// infinitely fast.
double BenchFigure::CpuRate() const {
  return MedianOf([](const Run& r) { return r.sample.cpu > 0 ? r.work / r.sample.cpu : 0; });
}
double BenchFigure::WallRate() const {
  return MedianOf([](const Run& r) { return r.sample.wall > 0 ? r.work / r.sample.wall : 0; });
}
double BenchFigure::CpuCost() const {
  return MedianOf([](const Run& r) { return r.work > 0 ? r.sample.cpu / r.work : 0; });
}
double BenchFigure::WallCost() const {
  return MedianOf([](const Run& r) { return r.work > 0 ? r.sample.wall / r.work : 0; });
}

std::string BenchFigure::RateText(double per, std::string_view unit) const {
  return Format(1, CpuRate() / per, unit, WallRate() / per, Runs());
}

std::string BenchFigure::CostText(double scale, std::string_view unit) const {
  const double cpu = CpuCost() * scale;
  // The CPU cost picks the decimals for both numbers: 250.04 prints as 250.0, and its wall time
  // gets one decimal too.
  return Format(cpu >= 100 ? 1 : 3, cpu, unit, WallCost() * scale, Runs());
}

}  // namespace testsupport
