// What the debugger's views cost, on every model: our firmware runs under a
// machine session (Go) while this thread, as Calcdbg's user-interface thread
// does, refreshes every view 20 times a second and paints them -- the real
// widgets, every one open ("Disassembly", "CPU", "Gatearray IO ports", the
// four memory windows, "Memory Map", "OP Table", "Symbol Table"), on the
// offscreen platform unless QT_QPA_PLATFORM names another.
//
// The whole process is pinned to one processor before any thread starts, so
// the run thread and this thread share it: what the views take, the run
// loop loses. For each model it prints
//   - this thread's CPU time per refresh (refresh and paint), while the
//     firmware idles and while a small program copies code into RAM (both
//     RAM banks written all the time, so the disassembly has new bytes in
//     two banks at every refresh);
//   - the emulated MHz of the RAM-copying machine with no view refreshed and
//     with every view refreshed (T-states per second of process CPU time,
//     both threads together, wall time beside it), rounds interleaved.
// Every figure is the median over the rounds.
//   debugger_views_bench [rounds] [ms per round]
#include <sched.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "debugger/core/views/view_breakpoints.h"
#include "debugger/core/views/view_machine.h"
#include "debugger/ui/views/debug_views.h"
#include "firmware/firmware_paths.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "testsupport/bench_timing.h"

namespace {

class Host final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

class NoBreakpoints final : public calcdbg::ViewBreakpoints {
 public:
  calcdbg::BreakpointMark FindBreakpoint(uint8_t, int32_t, uint16_t, int32_t* index) override {
    *index = -1;
    return calcdbg::BreakpointMark::kNone;
  }
  void AddBreakpoint(uint8_t, int32_t, uint16_t, bool) override {}
  void RemoveBreakpoint(int32_t) override {}
  void EnableBreakpoint(int32_t) override {}
  void DisableBreakpoint(int32_t) override {}
};

// Every view, at the size of a usual frame.
struct ViewSize {
  const char* title;
  int w, h;
};
constexpr ViewSize kViews[] = {
    {"Disassembly", 640, 480},     {"CPU", 560, 300},         {"Gatearray IO ports", 520, 460},
    {"Flash", 640, 320},           {"Ram", 640, 320},         {"Flash Monitor", 640, 320},
    {"Ram Monitor", 640, 320},     {"Memory Map", 420, 320},  {"OP Table", 480, 200},
    {"Symbol Table", 560, 240},
};

// At progStart (9D00h, bank 2, RAM page 1), interrupts off: copy 3.25 KB of
// the operating system's code into the free scratch area (8A80h, bank 2)
// and to C000h (bank 3, RAM page 0), from a source that moves on by 257
// bytes every pass, for ever: both RAM banks get new code all the time.
constexpr uint16_t kProgram = 0x9D00;
const std::vector<uint8_t> kRamCopier = {
    0xF3,                    // DI
    0x2A, 0x40, 0x9D,        // loop: LD HL,(source)
    0x11, 0x80, 0x8A,        // LD DE,8A80h
    0x01, 0x00, 0x0D,        // LD BC,0D00h
    0xED, 0xB0,              // LDIR
    0x2A, 0x40, 0x9D,        // LD HL,(source)
    0x11, 0x00, 0xC0,        // LD DE,C000h
    0x01, 0x00, 0x0D,        // LD BC,0D00h
    0xED, 0xB0,              // LDIR
    0x2A, 0x40, 0x9D,        // LD HL,(source)
    0x01, 0x01, 0x01,        // LD BC,0101h
    0x09,                    // ADD HL,BC
    0xCB, 0xBC,              // RES 7,H: within 0000h-7FFFh
    0x22, 0x40, 0x9D,        // LD (source),HL
    0x18, 0xDC,              // JR loop
};
constexpr uint16_t kSource = 0x9D40;  // a word, 0 at the start

bool PinToOneProcessor(int* cpu) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  for (int c = CPU_SETSIZE - 1; c >= 0; --c) {
    if (!CPU_ISSET(c, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(c, &one);
    *cpu = c;
    return sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

struct ModelFigures {
  testsupport::BenchFigure idleUi, busyUi;  // per refresh, this thread
  testsupport::BenchFigure plain, refreshed;
};

int RunModel(const char* key, int rounds, int ms) {
  const auto* fw = firmware::FindDefaultFirmware(key);
  std::string error;
  auto machine = sim::Simulator::Create(key, &error);
  if (!machine || !fw) {
    std::fprintf(stderr, "%s: %s\n", key, error.c_str());
    return 1;
  }
  if (const platform::Result loaded = machine->LoadOperatingSystemFile(std::string(fw->hexPath)); !loaded.ok()) {
    std::fprintf(stderr, "%s: %s\n", key, loaded.message().c_str());
    return 1;
  }
  machine->m_cpu.m_bHaltFast = 1;
  Host host;
  sim::MachineSession session(std::move(machine), host);
  calcdbg::ViewMachine vm(session);
  NoBreakpoints bps;
  calcdbg::ViewContext ctx;
  ctx.machine = &vm;
  ctx.breakpoints = &bps;
  ctx.model_key = key;
  ctx.program_folder = std::string(firmware::kFirmwareDir) + "/";
  ctx.is_running = [&session] { return session.IsRunning(); };
  calcdbg::CDebugViews views(ctx);
  views.SetLiveRefresh(false);  // this loop refreshes
  for (const ViewSize& v : kViews) {
    QWidget* w = views.Create(v.title, nullptr);
    if (!w) {
      std::fprintf(stderr, "%s: no view \"%s\"\n", key, v.title);
      return 1;
    }
    w->resize(v.w, v.h);
    w->show();
  }
  QApplication::processEvents();

  // One round: run for `ms`, refreshing 20 times a second or not at all.
  auto round = [&](bool refresh, testsupport::BenchFigure* run, testsupport::BenchFigure* ui) {
    const uint32_t before = session.LastStop().totalTStates;
    const testsupport::BenchStopwatch watch;
    const auto t0 = std::chrono::steady_clock::now();
    session.Go();
    int refreshes = 0;
    testsupport::BenchSample uiTime;
    const auto end = t0 + std::chrono::milliseconds(ms);
    auto next = t0;
    while (std::chrono::steady_clock::now() < end) {
      if (refresh) {
        const double c0 = testsupport::ThreadCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        views.RefreshAll();
        QApplication::processEvents();  // the paint
        uiTime.cpu += testsupport::ThreadCpuSeconds() - c0;
        uiTime.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        ++refreshes;
      }
      next += std::chrono::milliseconds(50);
      std::this_thread::sleep_until(std::min(next, end));
    }
    session.Stop();
    const testsupport::BenchSample sample = watch.Elapsed();
    if (run) run->Add(sample, static_cast<uint32_t>(session.LastStop().totalTStates - before));
    if (ui && refreshes > 0) ui->Add(uiTime, refreshes);
  };

  ModelFigures f;
  if (sim::BootAfterOsLoad(session) != sim::BootEnd::kRanThrough) {
    std::fprintf(stderr, "%s: the firmware does not boot\n", key);
    return 1;
  }
  round(true, nullptr, nullptr);  // warm up (the painter's caches)
  for (int r = 0; r < rounds; ++r) round(true, nullptr, &f.idleUi);
  // The RAM copier, started where the firmware stood.
  const bool loaded = session.RunJob([&session] {
    sim::Simulator& sim = *session.Machine();
    for (size_t i = 0; i < kRamCopier.size(); ++i)
      sim.m_pGateArray->WriteMemory(static_cast<uint16_t>(kProgram + i), kRamCopier[i]);
    sim.m_pGateArray->WriteMemory(kSource, 0);
    sim.m_pGateArray->WriteMemory(kSource + 1, 0);
    sim.m_cpu.m_PC = kProgram;
  });
  if (!loaded) {
    std::fprintf(stderr, "%s: the program could not be placed\n", key);
    return 1;
  }
  round(false, nullptr, nullptr);  // warm up
  for (int r = 0; r < rounds; ++r) {
    round(false, &f.plain, nullptr);
    round(true, &f.refreshed, &f.busyUi);
  }

  const double a = f.plain.CpuRate(), b = f.refreshed.CpuRate();
  std::printf("%s\n", key);
  std::printf("  UI thread a refresh, firmware idle:   %s\n", f.idleUi.CostText(1e3, "ms").c_str());
  std::printf("  UI thread a refresh, RAM written:     %s\n", f.busyUi.CostText(1e3, "ms").c_str());
  std::printf("  run loop, RAM written, no view:       %s\n", f.plain.RateText(1e6, "emulated MHz").c_str());
  std::printf("  run loop, RAM written, views:         %s (%.1f%% slower)\n",
              f.refreshed.RateText(1e6, "emulated MHz").c_str(), (a - b) / a * 100);
  std::fflush(stdout);
  return 0;
}

}  // namespace

// The offscreen platform says that it cannot pass size hints on, once for
// every window shown.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (text.contains(QLatin1String("propagateSizeHints")) || text.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(text));
  if (type == QtFatalMsg) std::abort();
}

int main(int argc, char** argv) {
  // Before any thread: the run threads inherit the mask.
  int cpu = -1;
  const bool pinned = PinToOneProcessor(&cpu);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int ms = argc > 2 ? std::max(200, std::atoi(argv[2])) : 1000;
  if (pinned) std::printf("both threads on processor %d; every view open, refreshed and painted 20 times a second\n", cpu);
  else std::printf("not pinned (sched_setaffinity refused); every view open, refreshed 20 times a second\n");
  int failed = 0;
  for (const char* key : {"QWK5Plus", "QWK5pg", "QWK3"}) failed |= RunModel(key, rounds, ms);
  return failed;
}
