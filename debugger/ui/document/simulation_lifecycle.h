#pragma once
// SimulationLifecycle: File New, File Open (the dialog, a recent file, a file
// on the command line), Close and Exit. It holds at most one OpenSimulation
// (machine session, document, calculator window, views). Starting a
// simulation ends the one before (its state saved when it has a saved
// debugger file); a failed start leaves no simulation. The question whether
// to save a modified document is SaveModified's, which the shell asks before
// it ends a simulation, so a Cancel leaves everything as it was.
//
// Every way a simulation ends but Exit -- Close, a new simulation, an Open
// that succeeds or fails -- goes through CloseDocument, which also hides the
// Display window: it and the flag of the machine after it agree.
//
// States: nothing yet (program start); a simulation open; closed, with the
// last simulation's machine kept (File Close, a failed File Open after a
// simulation): reset, stepped by nobody, without its cable or link server
// object, it answers the commands that need only a machine (Link Settings,
// the Display window's flag, ...) until the next simulation replaces it,
// which takes over its cable settings; Exit ends both.
//
// It also installs the machine's host (sim/hardware/sim_host.h) for Calcdbg:
// messages and prompts from the run thread are shown on the user-interface
// thread, screen refreshes go to the calculator and Display windows, and a
// job's wait on the user-interface thread keeps the windows alive.
//
// Threads: every call on the user-interface thread, except the host's, which
// the run thread makes.
#include <memory>
#include <string>

#include "debugger/ui/document/lifecycle.h"

namespace calcdbg {

class CSimApp;

class SimulationLifecycle final : public Lifecycle {
 public:
  // Default state files are looked for in (and saved to) `program_folder`;
  // empty: the program's folder.
  explicit SimulationLifecycle(CSimApp& app, std::string program_folder = {});
  ~SimulationLifecycle() override;

  // Tests: the simulations built from now on start without a run thread, as
  // when the system refuses one.
  void SetRunThreadRefusedForTesting(bool refused) { run_thread_refused_ = refused; }

  AppState State() const override;
  std::string ModelKey() const override;
  std::string DocumentTitle() const override;
  bool SaveModified() override;
  bool NewSimulation(const sim::ModelInfo& model) override;
  bool OpenDocument(const std::string& path) override;
  bool CloseDocument() override;
  void EndSimulation() override;
  Simulation* Current() override;
  sim::Simulator* Machine() override;
  OpenSimulation* Open() override { return current_.get(); }

 private:
  class Host;
  // A new simulation of a model key; null (the user told why) when its
  // machine cannot be made. One whose run thread cannot be started goes on
  // without it (the user is told once).
  std::unique_ptr<OpenSimulation> Build(const std::string& model_key);
  // The simulation just built is the open one: its first view, its windows.
  void Show();
  // Ends the simulation (its state saved when it has a debugger file); its
  // machine is kept.
  void EndCurrent();

  CSimApp& app_;
  std::string program_folder_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<OpenSimulation> current_;
  // The last simulation that ended, kept for its machine (no windows, no
  // document, its session closed); null while one is open or before the
  // first.
  std::unique_ptr<OpenSimulation> kept_;
  bool run_thread_refused_ = false;
};

}  // namespace calcdbg
