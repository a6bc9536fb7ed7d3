// Emulated speed of a whole machine: our firmware running in a machine session's
// run, as the debugger runs it, with eight enabled breakpoints (none of them
// hit) and with none, in turns. Prints emulated MHz (T-states per second of
// real time) of both. Run a release build.
//   sim_machine_bench [model key] [seconds] [halt-sleep]
// With halt-sleep given, HALT steps sleep as they do for a user (1 ms each);
// by default they run fast, which measures the machine rather than the sleep.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "firmware/firmware_paths.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace {

class QuietHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void PostStopped(const sim::StopRecord&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  const std::string key = argc > 1 ? argv[1] : "QWK5Plus";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
  const bool haltSleep = argc > 3;
  const auto* fw = firmware::FindDefaultFirmware(key);
  std::string error;
  auto sim = Simulator::Create(key, &error);
  if (!sim || !fw) {
    std::fprintf(stderr, "%s\n", sim ? "no firmware for this model" : error.c_str());
    return 1;
  }
  if (!sim->LoadOperatingSystemFile(std::string(fw->hexPath), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  sim->m_cpu.m_bHaltFast = haltSleep ? 0 : 1;

  std::vector<ActiveBreakpoint> eight;
  for (uint16_t i = 0; i < 8; ++i) eight.push_back({3, static_cast<uint16_t>(0x7000 + i * 0x101), 0});
  QuietHost host;
  Simulator& machine = *sim;
  sim::MachineSession session(std::move(sim), host);

  // The T-state total is the stepping thread's: read from a job, then from
  // each stop record. Runs with no breakpoint and with eight take turns in
  // slices, so both see the same firmware phases and machine load.
  uint32_t last = 0;
  session.RunJob([&] { last = machine.m_cpu.m_totalTStates; });
  using Clock = std::chrono::steady_clock;
  struct Tally {
    uint64_t tstates = 0;
    double elapsed = 0;
    double Mhz() const { return elapsed > 0 ? tstates / elapsed / 1e6 : 0; }
  } none, withEight;
  const auto slice = std::chrono::milliseconds(250);
  for (int round = 0; none.elapsed + withEight.elapsed < seconds; ++round) {
    const bool eightOn = round % 2 == 1;
    Tally& t = eightOn ? withEight : none;
    session.Breakpoints().Publish(eightOn ? eight : std::vector<ActiveBreakpoint>{});
    const auto start = Clock::now();
    session.Go();
    std::this_thread::sleep_for(slice);
    session.Stop();
    t.elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    const uint32_t now = session.LastStop().totalTStates;
    t.tstates += static_cast<uint32_t>(now - last);
    last = now;
  }
  std::printf("%s: %.1f emulated MHz with 8 breakpoints, %.1f with none (%.1f%%; %.2f s each, HALT %s)\n",
              key.c_str(), withEight.Mhz(), none.Mhz(), none.Mhz() > 0 ? 100.0 * withEight.Mhz() / none.Mhz() : 0,
              none.elapsed, haltSleep ? "sleeps" : "fast");
  return 0;
}
