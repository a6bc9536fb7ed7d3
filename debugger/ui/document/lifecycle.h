#pragma once
// Lifecycle: what the shell (the application object, the main frame and the
// Display window) asks of the simulations: File New, File Open, Close and
// Exit, the save question before a simulation ends, and the open simulation
// itself. SimulationLifecycle (simulation_lifecycle.h) is the program's; the
// frame's own layout tests use a stand-in. Every member is pure: a call that
// nobody answers does not compile.
//
// Threads: the user-interface thread.
#include <string>

#include "debugger/core/commands/commands.h"
#include "debugger/core/program/models.h"
#include "debugger/core/document/simulation.h"

namespace calcdbg {

class OpenSimulation;

class Lifecycle : public SimulationSource {
 public:
  // The flags the enabling rules look at (all false without a simulation).
  virtual AppState State() const = 0;
  // Model key of the open document ("QWK5Plus", ...), empty without one.
  virtual std::string ModelKey() const = 0;
  // Document title for the main window's caption, empty without one.
  virtual std::string DocumentTitle() const = 0;

  // Before a simulation ends (File New, File Open, Close, Exit): offers to
  // save a modified document. False when the simulation must go on: the
  // user cancelled, or chose to save and the save did not happen (Save As
  // cancelled, or the write failed and the user was told). Changes nothing
  // else; the run, if any, goes on meanwhile.
  virtual bool SaveModified() = 0;
  // File New with the chosen model; false leaves no simulation, or the one
  // before when the user kept it (CloseDocument). Ask SaveModified first.
  virtual bool NewSimulation(const sim::ModelInfo& model) = 0;
  virtual bool OpenDocument(const std::string& path) = 0;
  // Stops the run, saves the state file and ends the simulation (see
  // Simulation::PrepareEnd for the questions it may ask). May pump messages
  // while it waits for the run thread. False, with the simulation going on
  // as it was, when its state file could not be written and the user chose
  // to keep it.
  virtual bool CloseDocument() = 0;
  // Exit: the same without hiding anything; nothing runs afterwards.
  virtual void EndSimulation() = 0;

  // The open simulation with its windows (calculator window, views), or null.
  virtual OpenSimulation* Open() = 0;
};

}  // namespace calcdbg
