/*
 * Parses the command line, then either carries out a registration switch without creating a
 * QApplication or runs the debugger and its event loop. The second path checks for a display first
 * and builds QApplication before CSimApp, so the application object outlives the simulator's
 * windows. A missing class registry, a missing display or a failed InitInstance returns 1.
 */
#include "debugger/ui/program/calcdbg_main.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "debugger/core/program/link_registration.h"
#include "debugger/core/program/models.h"
#include "debugger/core/program/switches.h"
#include "debugger/ui/windows/artwork.h"
#include "debugger/ui/program/sim_app.h"

namespace calcdbg {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Prefers the kernel's link to the running executable and falls back to argv[0] made absolute
// against the current folder.
std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
  return std::filesystem::absolute(argv0, ec).string();
}

// Unset, empty and exactly "0" keep the splash; any other value, even "no", turns it off.
bool SplashWanted() {
  const char* v = std::getenv("QW_NO_SPLASH");
  return !(v && *v && std::string(v) != "0");
}

}  // namespace

int CalcdbgMain(int argc, char** argv) {
  // Copied before QApplication is built, since its constructor removes the switches it recognises
  // from argv.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine cl = ParseCommandLine(args);

  if (cl.reg != RegSwitch::kNone) {
    // No QApplication, no settings: a registration run leaves the user's
    // window layout as it was.
    ClassRegistrar* registrar = PlatformClassRegistrar();
    if (!registrar) {
      std::cerr << "calcdbg: this build has no class registry; nothing was "
                << (cl.reg == RegSwitch::kRegServer ? "registered" : "unregistered") << "\n";
      return 1;
    }
    return RunRegistration(cl.reg, ProgramPath(argv[0]), *registrar, std::cerr);
  }

  // Without its display Qt would abort; say what is missing instead.
  const std::string noDisplay = MissingDisplayReason(Env("QT_QPA_PLATFORM"), Env("DISPLAY"), Env("WAYLAND_DISPLAY"));
  if (!noDisplay.empty()) {
    std::cerr << "calcdbg: " << noDisplay << "\n";
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kAppTitle.data()));
  QApplication::setOrganizationName(QString::fromUtf8(kOrganisation.data()));
  QApplication::setWindowIcon(ProgramIcon());

  StartOptions options;
  options.splash = SplashWanted();
  CSimApp sim(options);
  if (!sim.InitInstance(cl)) {
    sim.ExitInstance();
    return 1;
  }
  const int rc = QApplication::exec();
  // Runs while QApplication still exists; the destructor of sim then sees the work is done and
  // does not repeat it.
  sim.ExitInstance();
  return rc;
}

}  // namespace calcdbg
