#pragma once
// What every benchmark measures and prints: the process's CPU time (all its
// threads, user and system) beside the wall time, each the median over
// repeated runs. Wall time swings with whatever else a shared machine runs;
// CPU time counts the work this process did, so the CPU figures are the ones
// that hold on a busy machine and the ones to compare.
//
// Use: a BenchStopwatch around each run, BenchFigure::Add with what the run
// did (T-states, bytes, polls; 1 when the run itself is the unit), then print
// RateText or CostText. Programs, not tests: nothing here is asserted.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// CPU seconds used so far by the whole process, and by the calling thread.
double ProcessCpuSeconds();
double ThreadCpuSeconds();

struct BenchSample {
  double cpu = 0;   // process CPU seconds
  double wall = 0;  // wall seconds
};

class BenchStopwatch {
 public:
  BenchStopwatch() { Restart(); }
  void Restart();
  // Since construction or the last Restart.
  BenchSample Elapsed() const;

 private:
  double cpu0_ = 0;
  std::chrono::steady_clock::time_point wall0_;
};

// The median of `values` (the upper one of an even count); 0 when empty.
double Median(std::vector<double> values);

// One figure over repeated runs.
class BenchFigure {
 public:
  void Add(const BenchSample& sample, double work = 1);
  size_t Runs() const { return runs_.size(); }
  // Medians of each run's own ratio: work per second, and seconds per unit
  // of work.
  double CpuRate() const;
  double WallRate() const;
  double CpuCost() const;
  double WallCost() const;
  // "812.3 emulated MHz of CPU time (wall 790.1), median of 15 runs": the
  // rates divided by `per` (1e6 for MHz).
  std::string RateText(double per, std::string_view unit) const;
  // "3.412 ms of CPU time (wall 3.530), median of 50 runs": the costs
  // multiplied by `scale` (1e3 for ms); one decimal from 100 up.
  std::string CostText(double scale, std::string_view unit) const;

 private:
  struct Run {
    BenchSample sample;
    double work = 1;
  };
  double MedianOf(double (*f)(const Run&)) const;
  std::vector<Run> runs_;
};

}  // namespace testsupport
