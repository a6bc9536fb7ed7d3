// Emulated speed of a whole machine: our firmware running in a machine session's
// run with breakpoints enabled (none of them hit), as the debugger runs it.
// Prints emulated MHz (T-states per second of real time). Run a release build.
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

  std::vector<ActiveBreakpoint> list;
  for (uint16_t i = 0; i < 8; ++i) list.push_back({3, static_cast<uint16_t>(0x7000 + i * 0x101), 0});
  QuietHost host;
  Simulator& machine = *sim;
  sim::MachineSession session(std::move(sim), host);
  session.Breakpoints().Publish(list);

  // The T-state total is the stepping thread's: read from a job, then from
  // each stop record.
  uint32_t last = 0;
  session.RunJob([&] { last = machine.m_cpu.m_totalTStates; });
  using Clock = std::chrono::steady_clock;
  uint64_t tstates = 0, steps = 0;
  double elapsed = 0;
  const auto slice = std::chrono::milliseconds(250);
  while (elapsed < seconds) {
    const auto start = Clock::now();
    session.Go();
    std::this_thread::sleep_for(slice);
    session.Stop();
    elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    const uint32_t now = session.LastStop().totalTStates;
    tstates += static_cast<uint32_t>(now - last);
    last = now;
    (void)steps;
  }
  std::printf("%s: %.1f emulated MHz (%.2f s, %llu T-states, HALT %s)\n", key.c_str(), tstates / elapsed / 1e6,
              elapsed, static_cast<unsigned long long>(tstates), haltSleep ? "sleeps" : "fast");
  return 0;
}
