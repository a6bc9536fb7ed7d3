#pragma once
// Simulations: the simulation lifecycle -- File New, File Open (the dialog, a
// recent file, a file on the command line), Close and Exit -- as the shell's
// SimSession. It holds at most one simulation (a DocSession: machine session,
// document, calculator window, views) and hands every other call to it.
// Starting a simulation ends the one before (its state saved when it has a
// saved debugger file); a failed start leaves no simulation. The question
// whether to save a modified document is SaveModified's, which the shell
// asks before it ends a simulation, so a Cancel leaves everything as it was.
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

#include "debugger/ui/sim_session.h"

namespace calcdbg {

class CSimApp;
class DocSession;

class Simulations final : public SimSession {
 public:
  // Default state files are looked for in (and saved to) `program_folder`;
  // empty: the program's folder.
  explicit Simulations(CSimApp& app, std::string program_folder = {});
  ~Simulations() override;

  // The open simulation, or null.
  DocSession* Current() const { return current_.get(); }
  // Tests: the simulations built from now on start without a run thread, as
  // when the system refuses one.
  void SetRunThreadRefusedForTesting(bool refused) { run_thread_refused_ = refused; }

  AppState State() const override;
  std::string ModelKey() const override;
  std::string DocumentTitle() const override;
  bool SaveModified() override;
  bool NewSimulation(const ModelInfo& model) override;
  bool OpenDocument(const std::string& path) override;
  void CloseDocument() override;
  void EndSimulation() override;
  void Execute(Cmd id) override;
  sim::MachineSession* Machine() override;
  LcdImageSource* Lcd() override;
  void OnKey(int qt_key, bool down, bool auto_repeat) override;
  void SetDisplayShown(bool shown) override;
  void ShowCalculatorWindow() override;
  bool VariableTableReady() override;
  QWidget* CreateView(const std::string& title, QWidget* parent) override;
  void OnSimStopped() override;
  TraceSources Trace() override;
  CIOBuffer* IoLog() override;
  void SetModified() override;

 private:
  class Host;
  // A new simulation of a model key; null (the user told why) when its
  // machine cannot be made. One whose run thread cannot be started goes on
  // without it (the user is told once).
  std::unique_ptr<DocSession> Build(const std::string& model_key);
  // Ends the simulation (its state saved when it has a debugger file).
  void EndCurrent();
  std::string FolderFor() const;

  CSimApp& app_;
  std::string program_folder_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<DocSession> current_;
  bool display_shown_ = false;
  bool run_thread_refused_ = false;
};

}  // namespace calcdbg
