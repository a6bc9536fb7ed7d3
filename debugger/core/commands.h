#pragma once
// The debugger's command set: ids, menu texts, keys, tool bar buttons, prompts,
// and the enabling rules. The user interface builds its menus, tool bars and
// shortcuts from this table and asks CommandStateFor before showing a command.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace calcdbg {

enum class Cmd : int32_t {
  // Framework commands (values as the old framework numbered them).
  kFileNew = 57600, kFileOpen = 57601, kFileClose = 57602, kFileSave = 57603, kFileSaveAs = 57604,
  kFileMru = 57616, kWindowCascade = 57650, kWindowTile = 57651, kAppAbout = 57664, kAppExit = 57665,
  kViewToolbar = 59392, kViewStatusBar = 59393,
  // The debugger's own.
  kDebugGo = 32771, kDebugStop, kDebugStep, kDebugStepOver, kDebugBreakpoints, kDebugWatchpoints,
  kDebugTraceOptions, kDebugIoTrace,
  kViewCpu, kViewDisassembly, kViewFlash, kViewRam, kViewFlashMonitor, kViewRamMonitor, kViewMemoryMap,
  kViewCalculator, kViewSymbolTable, kViewDisplay, kViewTraceLog, kViewIoBuffer, kViewOpTable,
  kViewCalcOnTop, kViewClearFlashMonitor, kViewClearRamMonitor,
  kLoadApplication, kLoadRamFile, kLinkSettings,
  kToolsRecordSetup, kToolsRecordStart, kToolsPlaySetup, kToolsPlayStart, kToolsPause,
  kToolsPlayRecordEnd, kToolsMouseTracking, kToolsSaveScreen, kToolsDisplayScreen, kToolsCompareScreens,
  kMonitorSave, kMonitorLoad, kMonitorAnalyse,
  kLoadOs, kToolsAddDelay, kViewIoPorts, kPort2Bit0, kLinkSendRamFile, kLinkSendApplication,
};

enum class Menu { kNone, kFile, kDebug, kView, kLoad, kLink, kTools, kWindow, kHelp };

struct CommandInfo {
  Cmd id;
  std::string_view name;    // "ID_DEBUG_GO"
  Menu menu;
  std::string_view text;    // menu text with its '&' mnemonic
  std::string_view key;     // "F5", "Shift+F5", "Alt+F9", "Ctrl+Shift+S", or empty
  bool tool_bar;            // has a document tool bar button
  std::string_view prompt;  // status-bar prompt; the part after '\n' is the tool tip
};

std::span<const CommandInfo> Commands();
const CommandInfo* FindCommand(Cmd id);

// Document tool bar order; Cmd{0} is a separator.
std::span<const Cmd> DocumentToolBar();
std::span<const Cmd> StartToolBar();

struct AppState {
  bool document = false;   // a document is open
  bool simulator = false;  // a Simulator exists (from the first File New or Open to exit)
  bool running = false;    // the run thread's running flag
  bool playing = false, recording = false, paused = false;
  bool mouse_tracking = false;
  bool io_trace = false;
  bool port2_bit0_off = false;
  bool on_top = false;
  bool qwk3_menu = false;  // the QW-K3 menu has the Pause item
};

struct CommandState {
  bool enabled = true;
  bool checked = false;
  // False when the command must do nothing even if sent (by an accelerator):
  // it needs a document or a Simulator that is not there.
  bool acts = true;
};

CommandState CommandStateFor(Cmd id, const AppState& s);

// "Status : Running" / "Status : Halted", blank with no document.
std::string RunStatusText(const AppState& s);

inline constexpr std::string_view kIdleText = "Ready";
inline constexpr std::string_view kCpuViewMissing = "CPU View does not exist";
inline constexpr std::string_view kSymbolTableNotReady =
    "Can't load symbol table. Please run the simulator and try again";

}  // namespace calcdbg
