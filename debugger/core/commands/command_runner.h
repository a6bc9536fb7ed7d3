#pragma once
// CommandRunner: what every command of the debugger does, without Qt. The
// command table (commands.h) decides whether a command may act; this carries
// it out against the open simulation (simulation.h) and three small ports the
// front end implements: the shell (windows, tool bars, the lifecycle
// commands), the dialogs (every question and dialog the commands show) and
// nothing else. The main frame, its tool bars, the calculator window's menu
// and the keys all end in RunCommand with this runner.
//
// Threads: the user-interface thread. Work that steps or edits the machine
// goes to the machine session's thread as a job (machine_session.h), and
// the runner waits for it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "debugger/core/commands/command_actions.h"
#include "debugger/core/commands/command_ports.h"
#include "debugger/core/commands/commands.h"
#include "debugger/core/document/simulation.h"
#include "debugger/core/loading/link_file_sender.h"

namespace calcdbg {

class CommandRunner final : public CommandActions {
 public:
  // `toolsFolder`: where bare tool file names ("Keypress.txt") live.
  CommandRunner(SimulationSource& simulations, CommandShell& shell, CommandDialogs& dialogs,
                std::string toolsFolder);

  void OnFileNew() override;
  void OnFileOpen() override;
  void OnFileClose() override;
  void OnFileSave() override;
  void OnFileSaveAs() override;
  void OnAppExit() override;
  void OnAppAbout() override;
  void OnWindowCascade() override;
  void OnWindowTile() override;
  void OnViewToolbar() override;
  void OnViewStatusBar() override;

  void OnDebugGo() override;
  void OnDebugStop() override;
  void OnDebugStep() override;
  void OnDebugStepOver() override;
  void OnDebugBreakpoints() override;
  void OnDebugWatchpoints() override;
  void OnDebugTraceOptions() override;
  void OnDebugIoTrace() override;

  void OnViewCpu() override;
  void OnViewDisassembly() override;
  void OnViewFlash() override;
  void OnViewRam() override;
  void OnViewFlashMonitor() override;
  void OnViewRamMonitor() override;
  void OnViewMemoryMap() override;
  void OnViewCalculator() override;
  void OnViewSymbolTable() override;
  void OnViewDisplay() override;
  void OnViewTraceLog() override;
  void OnViewIoBuffer() override;
  void OnViewOpTable() override;
  void OnViewCalcOnTop() override;
  void OnViewClearFlashMonitor() override;
  void OnViewClearRamMonitor() override;
  void OnViewIoPorts() override;

  void OnLoadApplication() override;
  void OnLoadRamFile() override;
  void OnLoadOs() override;
  void OnLinkSettings() override;
  void OnLinkSendRamFile() override;
  void OnLinkSendApplication() override;

  void OnToolsRecordSetup() override;
  void OnToolsRecordStart() override;
  void OnToolsPlaySetup() override;
  void OnToolsPlayStart() override;
  void OnToolsPause() override;
  void OnToolsPlayRecordEnd() override;
  void OnToolsMouseTracking() override;
  void OnToolsSaveScreen() override;
  void OnToolsDisplayScreen() override;
  void OnToolsCompareScreens() override;
  void OnToolsAddDelay() override;
  void OnMonitorSave() override;
  void OnMonitorLoad() override;
  void OnMonitorAnalyse() override;
  void OnPort2Bit0() override;

  // Who makes the model's link module for Load RAM File and the link send
  // commands: the real modules by ProgID unless a test says otherwise.
  void SetLinkModules(LinkModuleMaker maker) { link_modules_ = std::move(maker); }

  // The Display window was closed: the calculator window comes back, placed
  // as Calc On Top says.
  void OnDisplayClosed();
  // A run ended (its stop notice): the Disassembly view, the views enabled
  // again and refreshed.
  void OnSimStopped();

 private:
  Simulation* Sim() { return simulations_.Current(); }
  // The open simulation's machine, or the one kept after it closed.
  sim::Simulator* Machine() { return simulations_.Machine(); }
  // Changes the machine's settings or state where its stepping thread reads
  // them: in a job of the open simulation, or at once on a closed one's kept
  // machine, which nothing steps. False without a machine (or when the job
  // was refused).
  bool ChangeMachine(const std::function<void(sim::Simulator&)>& change);
  void Place(WindowCommand command);
  void StepCommand(bool over);
  void SendFile(bool application);
  void LoadFlash(FlashLoadKind kind);
  void ClearMonitor(bool flash);
  // After Start Key Press Recording or Playing: on a model whose scripts
  // record and play nothing, the status bar says so.
  void TellWhereScriptsApply(const sim::Simulator& m);
  void OpenView(std::string_view title) { shell_.OpenView(title); }
  std::unique_ptr<CZ80Disasm> SystemNames(Simulation& sim);
  // The open simulation's debugger and state files (none after it closed).
  SimulationFiles OpenFiles();
  // Whether `command` may write `target` (file_writes.h): a refusal is told,
  // a question asked.
  bool MayWrite(FileCommand command, const std::string& target, TargetFrom from);

  SimulationSource& simulations_;
  CommandShell& shell_;
  CommandDialogs& dialogs_;
  std::string tools_folder_;
  LinkModuleMaker link_modules_;
};

// The symbol table's guard: false while the system has not set up its
// variable table (its bottom pointer still reads above the table's top).
// Reads the four bytes through the machine's memory reads, in a job.
bool VariableTableReady(Simulation& sim);

// Status bar text of a successful Load Application.
std::string AppLoadedText(const std::string& path, const FlashLoadResult& result);
// ... and of one that failed or was refused.
std::string AppNotLoadedText(const std::string& path);
// Status bar text of a successful Load RAM File (and the link sends).
std::string FileSentText(const std::string& path);
// ... and of one that failed or was cancelled (a failure's reason is in its
// message box).
std::string FileNotSentText(const std::string& path);

}  // namespace calcdbg
