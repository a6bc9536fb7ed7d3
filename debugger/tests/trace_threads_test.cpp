// The trace ring read by the user-interface thread while the machine's thread
// writes it: every snapshot is a consistent run of recorded entries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "debugger/core/tools/trace_ring.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/session_fixture.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

TEST(TraceRingThreads, SnapshotsWhileRecording) {
  CTraceOptions t;
  t.SetSettings({true, 0, 0, 0xFFFF});
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint32_t i = 0; i < 200000; ++i) {
      if (!t.IsEnabled() || !t.InRange(0, static_cast<uint16_t>(i))) continue;
      const uint8_t bytes[5] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0, 0};
      t.Record(static_cast<uint16_t>(i), bytes);
      t.Advance();
    }
    done = true;
  });
  int snapshots = 0, broken = 0;
  while (!done) {
    const std::vector<TraceEntry> s = t.Snapshot();
    for (size_t k = 1; k < s.size(); ++k)
      if (static_cast<uint16_t>(s[k - 1].address + 1) != s[k].address) ++broken;
    for (const TraceEntry& e : s)
      if (e.bytes[0] != static_cast<uint8_t>(e.address)) ++broken;
    TraceSettings settings = t.Settings();
    settings.page = 0;
    t.SetSettings(settings);
    ++snapshots;
  }
  writer.join();
  EXPECT_EQ(broken, 0);
  EXPECT_GT(snapshots, 0);
  EXPECT_EQ(t.Snapshot().size(), CTraceOptions::kEntries);
}

class QuietHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

TEST(TraceRingThreads, TracingSwitchedWhileTheMachineRuns) {
  // The user-interface thread switches tracing on and off and reads the ring
  // while the run thread steps our firmware; the machine takes the trace
  // between two steps.
  auto sim = simtest::MachineWithFirmware("QWK5Plus");
  ASSERT_TRUE(sim);
  sim->m_cpu.m_bHaltFast = 1;
  QuietHost host;
  sim::Simulator* machine = sim.get();
  sim::MachineSession session(std::move(sim), host);
  CTraceOptions trace;
  trace.Attach(machine);
  session.Go();
  for (int i = 0; i < 40; ++i) {
    trace.SetSettings({i % 2 == 0, 0, 0x0000, 0x3FFF});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    (void)trace.Snapshot();
  }
  // Left on, the running machine fills the ring however slow the host.
  trace.SetSettings({true, 0, 0x0000, 0x3FFF});
  size_t seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((seen = trace.Snapshot().size()) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  trace.SetSettings({false, 0, 0x0000, 0x3FFF});
  ASSERT_TRUE(session.Stop());
  // Whatever the last mail did, the machine no longer holds an enabled trace.
  EXPECT_TRUE(machine->m_pTrace == nullptr || !trace.IsEnabled());
  trace.Attach(nullptr);
  session.Close();
  EXPECT_GT(seen, 0u);
}

TEST(TraceRingThreads, GoOnTheRunThreadRecordsWhatStepsRecord) {
  // Go as the debugger runs it (the session's run thread, tracing the
  // firmware's page, stopped by a breakpoint at the idle loop's HALT) and the
  // same machine single-stepped here to the same stop: the same ring.
  const simtest::Firmware fw = simtest::FirmwareFor("QWK5Plus");
  auto running = simtest::MachineWithFirmware("QWK5Plus");
  auto stepped = simtest::MachineWithFirmware("QWK5Plus");
  ASSERT_TRUE(running && stepped);
  running->m_cpu.m_bHaltFast = 1;
  stepped->m_cpu.m_bHaltFast = 1;
  const TraceSettings settings{true, 0, 0x0000, 0x3FFF};
  CTraceOptions steppedTrace;
  steppedTrace.SetSettings(settings);
  stepped->m_pTrace = &steppedTrace;
  const sim::ActiveBreakpoint idle{0, static_cast<uint16_t>(fw["idle_halt"]), 0};
  for (uint8_t ram = 0; !(stepped->m_cpu.m_PC == idle.address && stepped->GetPage(idle.address, ram) == 0 && !ram);)
    ASSERT_NE(stepped->Step(), 0);
  stepped->m_pTrace = nullptr;

  simtest::RecordingSessionHost host;
  sim::Simulator* machine = running.get();
  sim::MachineSession session(std::move(running), host);
  CTraceOptions trace;
  trace.SetSettings(settings);
  trace.Attach(machine);
  session.Breakpoints().Publish({idle});
  ASSERT_TRUE(session.Go());
  ASSERT_TRUE(host.stopped.Wait(30000)) << "the run did not stop";
  EXPECT_EQ(session.LastStop().reason, sim::StopReason::kBreakpoint);
  std::vector<uint8_t> state;
  ASSERT_TRUE(session.RunJob([&] { state = machine->SaveState(); }));
  trace.Attach(nullptr);
  session.Close();

  EXPECT_EQ(trace.Snapshot(), steppedTrace.Snapshot());
  EXPECT_EQ(trace.WriteIndex(), steppedTrace.WriteIndex());
  EXPECT_EQ(trace.Wrapped(), steppedTrace.Wrapped());
  EXPECT_TRUE(state == stepped->SaveState());
}

}  // namespace
}  // namespace calcdbg
