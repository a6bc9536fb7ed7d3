#pragma once
// A Calcdbg whose simulations take their default state files from a fresh
// temporary copy of calcdbg's folder, so a test may load systems into it and
// replace them; with a recording user-interface service, or Qt's own dialogs
// (a test then answers them as a user would).
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>

#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/document/simulation_lifecycle.h"
#include "debugger/ui/tests/ui_fixture.h"
#include "sim/machine/simulator.h"

namespace calcdbg::testing {

// Dots lit on the live screen: the firmware's home screen lights some.
inline int LitDots(sim::Simulator& sim) {
  int n = 0;
  for (uint8_t b : sim.m_lcd.Snapshot()) n += __builtin_popcount(b);
  return n;
}

class SimulationsApp {
 public:
  // `tag` names the folder; `files` are copied from calcdbg's folder.
  SimulationsApp(const std::string& tag, std::initializer_list<const char*> files, bool qt_dialogs = false) {
    namespace fs = std::filesystem;
    ClearSettings();
    dir = fs::temp_directory_path() / ("qw-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : files) fs::copy_file(fs::path(QW_BINARY_DIR "/debugger/ui") / f, dir / f);
    StartOptions opts;
    opts.splash = false;
    opts.ui = qt_dialogs ? nullptr : &ui;
    opts.program_folder = dir.string();
    app = std::make_unique<CSimApp>(opts);
    sims = app->OwnSimulations();
  }
  ~SimulationsApp() {
    app->ExitInstance();
    app.reset();
    std::filesystem::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  std::filesystem::path dir;
  RecordingUi ui;  // unused with Qt's dialogs
  std::unique_ptr<CSimApp> app;
  // The program's own simulations, which every command goes through.
  SimulationLifecycle* sims = nullptr;
};

}  // namespace calcdbg::testing
