#pragma once
// What each command of the debugger does: one pure virtual member per
// command, so a command that nobody carries out does not compile, and the
// command table (commands.cpp) names the member of every command it lists.
// The table runs a command only when its enabling rule lets it act
// (RunCommand in commands.h); the members may assume that.
//
// Threads: the user-interface thread.
namespace calcdbg {

class CommandActions {
 public:
  virtual ~CommandActions() = default;

  // File and framework.
  virtual void OnFileNew() = 0;
  virtual void OnFileOpen() = 0;
  virtual void OnFileClose() = 0;
  virtual void OnFileSave() = 0;
  virtual void OnFileSaveAs() = 0;
  virtual void OnAppExit() = 0;
  virtual void OnAppAbout() = 0;
  virtual void OnWindowCascade() = 0;
  virtual void OnWindowTile() = 0;
  virtual void OnViewToolbar() = 0;
  virtual void OnViewStatusBar() = 0;

  // Debug.
  virtual void OnDebugGo() = 0;
  virtual void OnDebugStop() = 0;
  virtual void OnDebugStep() = 0;
  virtual void OnDebugStepOver() = 0;
  virtual void OnDebugBreakpoints() = 0;
  virtual void OnDebugWatchpoints() = 0;
  virtual void OnDebugTraceOptions() = 0;
  virtual void OnDebugIoTrace() = 0;

  // View.
  virtual void OnViewCpu() = 0;
  virtual void OnViewDisassembly() = 0;
  virtual void OnViewFlash() = 0;
  virtual void OnViewRam() = 0;
  virtual void OnViewFlashMonitor() = 0;
  virtual void OnViewRamMonitor() = 0;
  virtual void OnViewMemoryMap() = 0;
  virtual void OnViewCalculator() = 0;
  virtual void OnViewSymbolTable() = 0;
  virtual void OnViewDisplay() = 0;
  virtual void OnViewTraceLog() = 0;
  virtual void OnViewIoBuffer() = 0;
  virtual void OnViewOpTable() = 0;
  virtual void OnViewCalcOnTop() = 0;
  virtual void OnViewClearFlashMonitor() = 0;
  virtual void OnViewClearRamMonitor() = 0;
  virtual void OnViewIoPorts() = 0;

  // Load and Link.
  virtual void OnLoadApplication() = 0;
  virtual void OnLoadRamFile() = 0;
  virtual void OnLoadOs() = 0;
  virtual void OnLinkSettings() = 0;
  virtual void OnLinkSendRamFile() = 0;
  virtual void OnLinkSendApplication() = 0;

  // Tools and the keys-only commands.
  virtual void OnToolsRecordSetup() = 0;
  virtual void OnToolsRecordStart() = 0;
  virtual void OnToolsPlaySetup() = 0;
  virtual void OnToolsPlayStart() = 0;
  virtual void OnToolsPause() = 0;
  virtual void OnToolsPlayRecordEnd() = 0;
  virtual void OnToolsMouseTracking() = 0;
  virtual void OnToolsSaveScreen() = 0;
  virtual void OnToolsDisplayScreen() = 0;
  virtual void OnToolsCompareScreens() = 0;
  virtual void OnToolsAddDelay() = 0;
  virtual void OnMonitorSave() = 0;
  virtual void OnMonitorLoad() = 0;
  virtual void OnMonitorAnalyse() = 0;
  virtual void OnPort2Bit0() = 0;
};

}  // namespace calcdbg
