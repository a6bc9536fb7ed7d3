#pragma once
// The debugger's command set in one table: ids, menu texts, keys, tool bar
// buttons, prompts, the enabling and check-mark rules, and the action that
// carries each command out (command_actions.h). The user interface builds its
// menus, tool bars and shortcuts from this table, asks CommandStateFor before
// showing a command, and hands every command it receives to RunCommand.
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

class CommandActions;

// When a command is enabled (menus, tool bars and keys grey it out otherwise).
enum class Enable : uint8_t {
  kAlways,
  kDocument,         // a document is open
  kDocumentHalted,   // a document is open and the machine is not running
  kDocumentRunning,  // a document is open and the machine is running
  kHalted,           // the machine is not running
  kSimulator,        // a Simulator exists
  kKeysIdle,         // neither playing nor recording keys
  kSimulatorKeysIdle,
  kKeysBusy,         // playing or recording keys
};

// What must exist for an enabled command to do anything: the accelerators
// stay live without a document, and a command sent then does nothing.
enum class Needs : uint8_t { kNothing, kDocument, kSimulator };

struct CommandInfo {
  Cmd id;
  std::string_view name;    // "ID_DEBUG_GO"
  Menu menu;
  std::string_view text;    // menu text with its '&' mnemonic
  std::string_view key;     // "F5", "Shift+F5", "Alt+F9", "Ctrl+Shift+S", or empty
  bool tool_bar;            // has a document tool bar button
  std::string_view prompt;  // status-bar prompt; the part after '\n' is the tool tip
  Enable enable;
  Needs needs;
  bool AppState::*checked;  // the flag its check mark shows, or null: no check mark
  void (CommandActions::*action)();
};

std::span<const CommandInfo> Commands();
const CommandInfo* FindCommand(Cmd id);

// Document tool bar order; Cmd{0} is a separator.
std::span<const Cmd> DocumentToolBar();
std::span<const Cmd> StartToolBar();


struct CommandState {
  bool enabled = true;
  bool checked = false;
  // False when the command must do nothing even if sent (by an accelerator):
  // it needs a document or a Simulator that is not there.
  bool acts = true;
};

CommandState CommandStateFor(Cmd id, const AppState& s);

// Carries out a command through `actions` when its rules let it act in
// state `s`, whichever way it arrived (menu, tool bar, key or sent); false
// when it did nothing (not enabled, or what it needs is not there).
bool RunCommand(Cmd id, const AppState& s, CommandActions& actions);

// "Status : Running" / "Status : Halted", blank with no document.
std::string RunStatusText(const AppState& s);

inline constexpr std::string_view kIdleText = "Ready";
// Status bar text of Start Key Press Recording and Playing on the QW-K3.
inline constexpr std::string_view kScriptsK5Only = "Key scripts record and play only on the QW-K5 Plus family";

// What the message pane shows in state `s` when it shows `shown`: the text
// about key scripts on the QW-K3 speaks of a script that records or plays,
// and goes with it (End, a script played to its end, the simulation's end);
// any other text stands until something else is said.
std::string_view MessagePaneText(const AppState& s, std::string_view shown);
inline constexpr std::string_view kCpuViewMissing = "CPU View does not exist";
inline constexpr std::string_view kSymbolTableNotReady =
    "Can't load symbol table. Please run the simulator and try again";

}  // namespace calcdbg
