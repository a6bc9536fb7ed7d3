#pragma once
// The seam between the shell (frames, menus, windows) and the simulation: the
// current document and the machine session that owns its Simulator
// (sim/machine/machine_session.h). The shell builds and runs without one; the
// simulation lifecycle plugs its own in through CSimApp::SetSession.
#include <string>

#include "debugger/core/commands.h"
#include "debugger/core/lcd_image.h"
#include "debugger/core/link_file_sender.h"
#include "debugger/core/models.h"

class CIOBuffer;
class MemStore;
class QWidget;
class Simulator;
namespace keys {
class CalcKeys;
}

namespace sim {
class MachineSession;
}

namespace calcdbg {

class CTraceOptions;

// What the trace dialogs work on: the document's trace ring and settings, the
// machine's stores, and where the names come from. A null trace means the
// document has none (the command then goes to Execute).
struct TraceSources {
  CTraceOptions* trace = nullptr;
  MemStore* flash = nullptr;
  MemStore* ram = nullptr;
  std::string app_path;        // the application's path without extension, or empty
  std::string program_folder;  // where the include file is; empty: the program's folder
};

// What sending a file into the calculator works on (Load RAM File): the
// machine's switches and the maker of the model's link module. A null maker
// means the document cannot take files (the command then goes to Execute).
struct LinkSendSources {
  TransferSwitches switches;
  LinkModuleMaker modules;
};

class SimSession {
 public:
  virtual ~SimSession() = default;

  // The flags the enabling rules look at.
  virtual AppState State() const = 0;
  // Model key of the open document ("QWK5Plus", ...), empty without one.
  virtual std::string ModelKey() const = 0;
  // Document title for the main window's caption, empty without one.
  virtual std::string DocumentTitle() const { return {}; }

  // Before a simulation ends (File New, File Open, Close, Exit): offers to
  // save a modified document. False when the simulation must go on: the
  // user cancelled, or chose to save and the save did not happen (Save As
  // cancelled, or the write failed and the user was told). Changes nothing
  // else; the run, if any, goes on meanwhile.
  virtual bool SaveModified() { return true; }
  // File New with the chosen model; false leaves the shell as it was. The
  // simulation before ends without a question: ask SaveModified first.
  virtual bool NewSimulation(const ModelInfo& model) = 0;
  virtual bool OpenDocument(const std::string& path) = 0;
  // Stops the run, saves the state file and closes the document. May pump
  // messages while it waits for the run thread.
  virtual void CloseDocument() = 0;
  // Exit: closes the machine session (its run thread ends) and destroys the
  // Simulator.
  virtual void EndSimulation() = 0;

  // Every command the shell does not carry out itself; called only when the
  // enabling rules let the command act.
  virtual void Execute(Cmd id) = 0;

  // The open document's machine session (its Simulator, run thread and stop
  // record), null without one. Run control, the views and the sender drive
  // the machine only through it.
  virtual sim::MachineSession* Machine() { return nullptr; }
  // The live LCD, null while no Simulator exists.
  virtual LcdImageSource* Lcd() = 0;
  // PC keys on the Display window go to the machine's keypad.
  virtual void OnKey(int qt_key, bool down, bool auto_repeat) = 0;
  virtual void SetDisplayShown(bool shown) = 0;
  // Places and shows the calculator window (its stored place, on top or not).
  virtual void ShowCalculatorWindow() {}
  // Symbol Table opens only once the operating system has set up its
  // variable table.
  virtual bool VariableTableReady() { return true; }
  // The view of a frame ("Disassembly", "Flash", ...); null gives an empty page.
  // A session with a machine answers with CDebugViews::Create (debug_views.h)
  // and calls its RefreshAll from OnSimStopped and after steps and loads.
  virtual QWidget* CreateView(const std::string& /*title*/, QWidget* /*parent*/) { return nullptr; }
  // The run thread stopped (breakpoint, invalid instruction, Stop): refresh.
  virtual void OnSimStopped() {}
  // The trace of the open document (Trace Options, Trace Log, Analyse).
  virtual TraceSources Trace() { return {}; }
  // The document's link byte log (View, IO Buffer); null: the command goes
  // to Execute.
  virtual CIOBuffer* IoLog() { return nullptr; }
  // Settings stored in the debugger file changed (Trace Options OK).
  virtual void SetModified() {}
  // Load RAM File and the link send commands; see LinkSendSources.
  virtual LinkSendSources LinkSend() { return {}; }
  // The key front end of the open document's Simulator (key maps, script
  // recorder and player) for the calculator window and the Tools commands;
  // null without one (keypress recording and playing then do nothing).
  virtual keys::CalcKeys* Keys() { return nullptr; }
};

// What runs until the simulation is wired in: no document, no Simulator.
class NoSimulation final : public SimSession {
 public:
  AppState State() const override { return {}; }
  std::string ModelKey() const override { return {}; }
  bool NewSimulation(const ModelInfo&) override { return false; }
  bool OpenDocument(const std::string&) override { return false; }
  void CloseDocument() override {}
  void EndSimulation() override {}
  void Execute(Cmd) override {}
  LcdImageSource* Lcd() override { return nullptr; }
  void OnKey(int, bool, bool) override {}
  void SetDisplayShown(bool) override {}
};

}  // namespace calcdbg
