// z80bench [seconds] [rounds]: runs a fixed Z80 workload
// (sim/cpu/bench/workload.h) through Cz80::Run and prints emulated MHz
// (T-states per second / 1e6) of process CPU time, with wall time beside it,
// the median over `rounds` rounds (default 7) that share `seconds` (default
// 2) of wall time, on three buses: the flat 64 KB bus with its direct
// windows, the same bus with every access a call and one Step per
// instruction (the CPU's per-instruction path), and the QW-K5 Plus gate array
// with its stores, flag bytes and bank map (periodic interrupt masked). Build
// with -DCMAKE_BUILD_TYPE=Release.
//
// z80bench --fixed [tstates]: runs each bus for exactly that many T-states
// (default 20,000,000) after a warm-up and prints the instruction counts; run
// under callgrind, each run is one dump, so scripts/bench_callgrind.sh turns
// the dumps into host instructions per Z80 instruction.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label) (void)(label)
#endif

#include "sim/cpu/bench/workload.h"
#include "sim/cpu/cz80.h"
#include "sim/cpu/flat_bus.h"
#include "sim/hardware/gatearray.h"
#include "sim/hardware/mem_store.h"
#include "testsupport/bench_timing.h"

namespace {

constexpr int32_t kSlice = 1'000'000;

struct Figures {
  uint64_t instructions = 0;
  uint64_t tstates = 0;
};

// `stepwise` runs one Step per instruction instead of Run.
bool RunFor(sim::Cz80& cpu, int64_t tstates, bool stepwise, Figures& f) {
  while (tstates > 0) {
    if (stepwise) {
      if (!cpu.Step()) return false;
      ++f.instructions;
      f.tstates += cpu.GetInstrTStates();
      tstates -= cpu.GetInstrTStates();
      continue;
    }
    const auto r = cpu.Run({.tstates = static_cast<int32_t>(tstates < kSlice ? tstates : kSlice)});
    f.instructions += r.instructions;
    f.tstates += static_cast<uint64_t>(r.tstates);
    tstates -= r.tstates;
    if (r.stop == sim::Cz80::RunStop::kInvalid) return false;
  }
  return true;
}

int Measure(const char* label, sim::GatearrayBase& bus, bool stepwise, double seconds, int rounds, int64_t fixed) {
  sim::Cz80 cpu;
  cpu.m_pHardware = &bus;
  Figures warm, f;
  if (!RunFor(cpu, 1'000'000, stepwise, warm)) {
    std::fprintf(stderr, "%s\n", cpu.InvalidInstructionMessage().c_str());
    return 1;
  }
  if (fixed > 0) {
    CALLGRIND_ZERO_STATS;
    const bool ok = RunFor(cpu, fixed, stepwise, f);
    CALLGRIND_DUMP_STATS_AT(label);
    if (!ok) return 1;
    std::printf("%s: instructions=%llu tstates=%llu\n", label, static_cast<unsigned long long>(f.instructions),
                static_cast<unsigned long long>(f.tstates));
    return 0;
  }
  testsupport::BenchFigure mhz, mips;
  for (int r = 0; r < rounds; ++r) {
    Figures round;
    const testsupport::BenchStopwatch watch;
    do {
      if (!RunFor(cpu, 10 * kSlice, stepwise, round)) return 1;
    } while (watch.Elapsed().wall < seconds / rounds);
    const testsupport::BenchSample sample = watch.Elapsed();
    mhz.Add(sample, static_cast<double>(round.tstates));
    mips.Add(sample, static_cast<double>(round.instructions));
    f.instructions += round.instructions;
    f.tstates += round.tstates;
  }
  std::printf("%-11s %.2f T-states an instruction; %s; %.1f M instructions/s of CPU time\n", label,
              static_cast<double>(f.tstates) / f.instructions, mhz.RateText(1e6, "emulated MHz").c_str(),
              mips.CpuRate() / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  int rounds = 7;
  int64_t fixed = 0;
  if (argc > 1 && std::strcmp(argv[1], "--fixed") == 0) {
    fixed = argc > 2 ? std::atoll(argv[2]) : 20'000'000;
  } else if (argc > 1) {
    seconds = std::atof(argv[1]);
    if (argc > 2) rounds = std::max(1, std::atoi(argv[2]));
  }
  const bench::Workload work = bench::MakeWorkload(0);

  sim::FlatBus flat;
  for (size_t i = 0; i < work.bytes.size(); ++i) flat.m_mem[i] = work.bytes[i];
  flat.UseDirectPath();
  if (Measure("flat", flat, false, seconds, rounds, fixed) != 0) return 1;

  sim::FlatBus calls;
  for (size_t i = 0; i < work.bytes.size(); ++i) calls.m_mem[i] = work.bytes[i];
  if (Measure("flat-step", calls, true, seconds, rounds, fixed) != 0) return 1;

  // The real QW-K5 Plus gate array with its stores and flag tests: the code
  // in flash page 0, RAM page 1 in bank B for the data, RAM page 0 at 0xC000
  // for the stack; the periodic interrupt stays masked.
  const sim::StoreSizes sizes = sim::StoreSizesFor("QWK5Plus");
  sim::FlashStore flash(sizes.flash, sizes.pageFlags);
  sim::RamStore ram(sizes.ram, sizes.pageFlags);
  sim::Gatearray chip("QWK5Plus");
  chip.m_pStore[0] = &flash;
  chip.m_pStore[1] = &ram;
  chip.Reset();
  chip.OutPort(7, 0x41);
  for (size_t i = 0; i < work.bytes.size(); ++i) flash.WriteRaw(static_cast<uint32_t>(i), work.bytes[i]);
  return Measure("gatearray", chip, false, seconds, rounds, fixed);
}
