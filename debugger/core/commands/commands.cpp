/*
 * Holds the debugger's commands as one constant table and answers questions about it: which row an
 * id has, whether a command is enabled, checked and able to act in a given state, and which
 * buttons the tool bars carry. RunCommand looks up the row, asks CommandStateFor for the verdict,
 * and only then calls the row's action on the CommandActions object it was given. Nothing here
 * keeps state between calls: each answer comes from the table and the AppState passed in, so it is
 * only as fresh as that snapshot. The status bar helpers at the end work the same way and do not
 * touch the table.
 */
#include "debugger/core/commands/commands.h"

#include "debugger/core/commands/command_actions.h"

namespace calcdbg {

namespace {

using M = Menu;
using E = Enable;
using N = Needs;
using A = CommandActions;

// Rows are filled by position, so they must follow the field order of CommandInfo. Two rules stand
// side by side: Enable decides what is greyed out, Needs decides what must exist for the command
// to act. They can differ: the CPU row is kHalted with kDocument, so with no document and nothing
// running it looks enabled but does nothing. A null before the action means no check mark. Rows
// under M::kNone belong to no menu, though some still have a key. The action names a virtual
// method of CommandActions, so calling it through the pointer reaches the derived class's
// override.
constexpr CommandInfo kCommands[] = {
    {Cmd::kFileNew, "ID_FILE_NEW", M::kFile, "&New", "Ctrl+N", true, "Create a new document\nNew",
     E::kAlways, N::kNothing, nullptr, &A::OnFileNew},
    {Cmd::kFileOpen, "ID_FILE_OPEN", M::kFile, "&Open...", "Ctrl+O", true, "Open an existing document\nOpen",
     E::kAlways, N::kNothing, nullptr, &A::OnFileOpen},
    {Cmd::kFileClose, "ID_FILE_CLOSE", M::kFile, "&Close", "", false, "Close the active document\nClose",
     E::kDocument, N::kDocument, nullptr, &A::OnFileClose},
    {Cmd::kFileSave, "ID_FILE_SAVE", M::kFile, "&Save", "Ctrl+S", true, "Save the active document\nSave",
     E::kDocument, N::kDocument, nullptr, &A::OnFileSave},
    {Cmd::kFileSaveAs, "ID_FILE_SAVE_AS", M::kFile, "Save &As...", "", false,
     "Save the active document with a new name\nSave As",
     E::kDocument, N::kDocument, nullptr, &A::OnFileSaveAs},
    {Cmd::kAppExit, "ID_APP_EXIT", M::kFile, "E&xit", "", false, "Quit the application\nExit",
     E::kAlways, N::kNothing, nullptr, &A::OnAppExit},
    {Cmd::kDebugGo, "ID_DEBUG_GO", M::kDebug, "&Go", "F5", true, "Start the simulator.\nGo",
     E::kDocumentHalted, N::kDocument, nullptr, &A::OnDebugGo},
    {Cmd::kDebugStop, "ID_DEBUG_STOP", M::kDebug, "&Stop", "Shift+F5", true, "Stop the simulator.\nStop",
     E::kDocumentRunning, N::kDocument, nullptr, &A::OnDebugStop},
    {Cmd::kDebugStep, "ID_DEBUG_STEP", M::kDebug, "S&tep", "F11", true, "Single step the simulator.\nStep",
     E::kDocumentHalted, N::kDocument, nullptr, &A::OnDebugStep},
    {Cmd::kDebugStepOver, "ID_DEBUG_STEP_OVER", M::kDebug, "Step &Over", "F10", false,
     "Step over current instruction.\nStep over",
     E::kDocumentHalted, N::kDocument, nullptr, &A::OnDebugStepOver},
    {Cmd::kDebugBreakpoints, "ID_DEBUG_BREAKPOINTS", M::kDebug, "&Breakpoints...", "Alt+F9", true,
     "Edits breakpoints\nBreakpoints",
     E::kAlways, N::kDocument, nullptr, &A::OnDebugBreakpoints},
    {Cmd::kDebugWatchpoints, "ID_DEBUG_WATCHPOINTS", M::kDebug, "Address Watch Points...", "Alt+F8", true,
     "Edits address watch points\naddress watch points",
     E::kAlways, N::kDocument, nullptr, &A::OnDebugWatchpoints},
    {Cmd::kDebugTraceOptions, "ID_DEBUG_TRACE_OPTIONS", M::kDebug, "T&race Options...", "Alt+F7", false,
     "Edits trace options\nTrace options",
     E::kAlways, N::kDocument, nullptr, &A::OnDebugTraceOptions},
    {Cmd::kDebugIoTrace, "ID_DEBUG_IO_TRACE", M::kDebug, "Enable IO Trace", "", false, "",
     E::kAlways, N::kDocument, &AppState::io_trace, &A::OnDebugIoTrace},
    {Cmd::kViewCpu, "ID_VIEW_CPU", M::kView, "&CPU", "Alt+0", true, "Activate the CPU window\nCPU window",
     E::kHalted, N::kDocument, nullptr, &A::OnViewCpu},
    {Cmd::kViewDisassembly, "ID_VIEW_DISASSEMBLY", M::kView, "&Disassembly", "Alt+1", true,
     "Activate the Disassembly window\nDisassembly window",
     E::kHalted, N::kDocument, nullptr, &A::OnViewDisassembly},
    {Cmd::kViewFlash, "ID_VIEW_FLASH", M::kView, "&Flash", "Alt+2", true,
     "Activate the Flash memory window\nFlash memory",
     E::kHalted, N::kDocument, nullptr, &A::OnViewFlash},
    {Cmd::kViewRam, "ID_VIEW_RAM", M::kView, "&Ram", "Alt+3", true, "Activate the RAM memory window\nRAM memory",
     E::kHalted, N::kDocument, nullptr, &A::OnViewRam},
    {Cmd::kViewFlashMonitor, "ID_VIEW_FLASH_MONITOR", M::kView, "Flash Monitor", "Alt+4", true,
     "View flash memory to check if certain area has been accessed.\nFlash Monitor",
     E::kHalted, N::kDocument, nullptr, &A::OnViewFlashMonitor},
    {Cmd::kViewRamMonitor, "ID_VIEW_RAM_MONITOR", M::kView, "Ram Monitor", "Alt+5", true,
     "View ram memory to check if certain area has been accessed.\nRam Monitor",
     E::kHalted, N::kDocument, nullptr, &A::OnViewRamMonitor},
    {Cmd::kViewMemoryMap, "ID_VIEW_MEMORY_MAP", M::kView, "&Memory Map", "Alt+6", true,
     "Activate the Memory Map window\nMemory Map",
     E::kHalted, N::kDocument, nullptr, &A::OnViewMemoryMap},
    {Cmd::kViewCalculator, "ID_VIEW_CALCULATOR", M::kView, "Ca&lculator", "Alt+7", true,
     "Activate the Calculator window\nCalculator",
     E::kAlways, N::kSimulator, nullptr, &A::OnViewCalculator},
    {Cmd::kViewSymbolTable, "ID_VIEW_SYMBOL_TABLE", M::kView, "Symbol Table", "Alt+8", true,
     "View Symbol Table.\nSymbol Table",
     E::kHalted, N::kDocument, nullptr, &A::OnViewSymbolTable},
    {Cmd::kViewDisplay, "ID_VIEW_DISPLAY", M::kView, "Display", "Alt+9", true, "show display window\nDisplay Window",
     E::kAlways, N::kSimulator, nullptr, &A::OnViewDisplay},
    {Cmd::kViewTraceLog, "ID_VIEW_TRACE_LOG", M::kView, "Trace &Log", "Alt+A", true,
     "Activate the Trace Log window\nTrace Log",
     E::kAlways, N::kDocument, nullptr, &A::OnViewTraceLog},
    {Cmd::kViewIoBuffer, "ID_VIEW_IO_BUFFER", M::kView, "I/O Buffer ", "Alt+B", true,
     "Activate the Communication Link  Log window\nI/O Log",
     E::kAlways, N::kDocument, nullptr, &A::OnViewIoBuffer},
    {Cmd::kViewOpTable, "ID_VIEW_OP_TABLE", M::kView, "OP Table", "Alt+C", false, "",
     E::kHalted, N::kDocument, nullptr, &A::OnViewOpTable},
    {Cmd::kViewCalcOnTop, "ID_VIEW_CALC_ON_TOP", M::kView, "Calc On Top", "", false,
     "Toggle Calculator on top when debugging\nToggle Calculator On Top",
     E::kAlways, N::kSimulator, &AppState::on_top, &A::OnViewCalcOnTop},
    {Cmd::kViewClearFlashMonitor, "ID_VIEW_CLEAR_FLASH_MONITOR", M::kView, "Clear Flash Monitor", "", false,
     "Clear flash moniter to all zeros.\nClear Flash Monitor",
     E::kHalted, N::kDocument, nullptr, &A::OnViewClearFlashMonitor},
    {Cmd::kViewClearRamMonitor, "ID_VIEW_CLEAR_RAM_MONITOR", M::kView, "Clear Ram Monitor", "", false,
     "Clear ram monitor to all zeros.\nClear Ram Moniter",
     E::kHalted, N::kDocument, nullptr, &A::OnViewClearRamMonitor},
    {Cmd::kLoadApplication, "ID_LOAD_APPLICATION", M::kLoad, "&Application...", "Ctrl+F", true,
     "Load flash application.\n Load Flash App",
     E::kHalted, N::kDocument, nullptr, &A::OnLoadApplication},
    {Cmd::kLoadRamFile, "ID_LOAD_RAM_FILE", M::kLoad, "&RAM File...", "Ctrl+R", true,
     "Load RAM file.\n Load Program",
     E::kHalted, N::kDocument, nullptr, &A::OnLoadRamFile},
    {Cmd::kLinkSettings, "ID_LINK_SETTINGS", M::kLink, "Setting...", "Ctrl+L", true, "Setup Link. \n Setup Link",
     E::kSimulator, N::kSimulator, nullptr, &A::OnLinkSettings},
    {Cmd::kToolsRecordSetup, "ID_TOOLS_RECORD_SETUP", M::kTools, "Key Press Recording Setup...", "", false,
     "Setup keypress recording.",
     E::kKeysIdle, N::kSimulator, nullptr, &A::OnToolsRecordSetup},
    {Cmd::kToolsRecordStart, "ID_TOOLS_RECORD_START", M::kTools, "Start Key Press Recording", "", true,
     "Start keypress recording. \n recording keypress",
     E::kSimulatorKeysIdle, N::kSimulator, nullptr, &A::OnToolsRecordStart},
    {Cmd::kToolsPlaySetup, "ID_TOOLS_PLAY_SETUP", M::kTools, "Key Press Playing Setup...", "", false,
     "Keypress play setup.",
     E::kKeysIdle, N::kSimulator, nullptr, &A::OnToolsPlaySetup},
    {Cmd::kToolsPlayStart, "ID_TOOLS_PLAY_START", M::kTools, "Start Key Press Playing", "", true,
     "Start Keypress playing.\n Playing Keypress.",
     E::kSimulatorKeysIdle, N::kSimulator, nullptr, &A::OnToolsPlayStart},
    {Cmd::kToolsPause, "ID_TOOLS_PAUSE", M::kTools, "Pause Keypress Playing/recording", "", true,
     "Pause keypress playing or recording. \n Pause keypress playing/recording",
     E::kKeysBusy, N::kSimulator, &AppState::paused, &A::OnToolsPause},
    {Cmd::kToolsPlayRecordEnd, "ID_TOOLS_PLAY_RECORD_END", M::kTools, "End Key Press Playing/recording", "",
     true, "End Keypress Playing/Recording. \n End Keypress Playing/Recording",
     E::kKeysBusy, N::kSimulator, nullptr, &A::OnToolsPlayRecordEnd},
    {Cmd::kToolsMouseTracking, "ID_TOOLS_MOUSE_TRACKING", M::kTools, "Mouse Cursor Tracking Enable", "", false,
     "",
     E::kAlways, N::kSimulator, &AppState::mouse_tracking, &A::OnToolsMouseTracking},
    {Cmd::kToolsSaveScreen, "ID_TOOLS_SAVE_SCREEN", M::kTools, "Save Current Calculator Screen", "", false, "",
     E::kAlways, N::kSimulator, nullptr, &A::OnToolsSaveScreen},
    {Cmd::kToolsDisplayScreen, "ID_TOOLS_DISPLAY_SCREEN", M::kTools, "Display a Calculator Screen", "", false,
     "",
     E::kAlways, N::kSimulator, nullptr, &A::OnToolsDisplayScreen},
    {Cmd::kToolsCompareScreens, "ID_TOOLS_COMPARE_SCREENS", M::kTools, "Compare Two Calculator Screen", "",
     false, "",
     E::kAlways, N::kSimulator, nullptr, &A::OnToolsCompareScreens},
    {Cmd::kMonitorSave, "ID_MONITOR_SAVE", M::kNone, "", "Ctrl+Shift+S", false,
     "Save the specific range of memory monitor to a file. \n Save Memory Monitor",
     E::kAlways, N::kSimulator, nullptr, &A::OnMonitorSave},
    {Cmd::kMonitorLoad, "ID_MONITOR_LOAD", M::kNone, "", "Ctrl+Shift+O", false,
     "Load memory monitor from a file. \n Load Memory Monitor",
     E::kAlways, N::kSimulator, nullptr, &A::OnMonitorLoad},
    {Cmd::kMonitorAnalyse, "ID_MONITOR_ANALYSE", M::kNone, "", "Ctrl+Shift+A", false, "",
     E::kAlways, N::kDocument, nullptr, &A::OnMonitorAnalyse},
    {Cmd::kLoadOs, "ID_LOAD_OS", M::kNone, "", "", false, "Load QW calculator operating system code.",
     E::kHalted, N::kDocument, nullptr, &A::OnLoadOs},
    {Cmd::kToolsAddDelay, "ID_TOOLS_ADD_DELAY", M::kNone, "", "", false, "",
     E::kAlways, N::kSimulator, nullptr, &A::OnToolsAddDelay},
    {Cmd::kViewIoPorts, "ID_VIEW_IO_PORTS", M::kNone, "", "", false,
     "View Gatearray IO ports. \nGatearray IO ports",
     E::kHalted, N::kDocument, nullptr, &A::OnViewIoPorts},
    {Cmd::kPort2Bit0, "ID_PORT2_BIT0", M::kNone, "", "", false, "",
     E::kAlways, N::kSimulator, &AppState::port2_bit0_off, &A::OnPort2Bit0},
    {Cmd::kLinkSendRamFile, "ID_LINK_SEND_RAM_FILE", M::kNone, "", "", false, "",
     E::kHalted, N::kDocument, nullptr, &A::OnLinkSendRamFile},
    {Cmd::kLinkSendApplication, "ID_LINK_SEND_APPLICATION", M::kNone, "", "", false, "",
     E::kHalted, N::kDocument, nullptr, &A::OnLinkSendApplication},
    {Cmd::kWindowCascade, "ID_WINDOW_CASCADE", M::kWindow, "&Cascade", "", false, "",
     E::kAlways, N::kNothing, nullptr, &A::OnWindowCascade},
    {Cmd::kWindowTile, "ID_WINDOW_TILE_HORZ", M::kWindow, "&Tile", "", false, "",
     E::kAlways, N::kNothing, nullptr, &A::OnWindowTile},
    {Cmd::kViewToolbar, "ID_VIEW_TOOLBAR", M::kView, "&Toolbar", "", false, "Show or hide the toolbar\nToggle ToolBar",
     E::kAlways, N::kNothing, nullptr, &A::OnViewToolbar},
    {Cmd::kViewStatusBar, "ID_VIEW_STATUS_BAR", M::kView, "&Status Bar", "", false,
     "Show or hide the status bar\nToggle StatusBar",
     E::kAlways, N::kNothing, nullptr, &A::OnViewStatusBar},
    {Cmd::kAppAbout, "ID_APP_ABOUT", M::kHelp, "&About ORVELL Debugger...", "", true,
     "Display program information, version number and copyright\nAbout",
     E::kAlways, N::kNothing, nullptr, &A::OnAppAbout},
};

// Button order is kept here, apart from the table, while CommandInfo::tool_bar only says that a
// button exists. The two agree at present: the 28 commands listed are exactly the rows whose flag
// is true. When adding or removing a button, change both places. Cmd{0} has no row in the table,
// so code walking this list must treat it as the separator before looking up a command.
constexpr Cmd kDocToolBar[] = {
    Cmd::kFileNew, Cmd::kFileOpen, Cmd::kFileSave, Cmd{0}, Cmd::kDebugGo, Cmd::kDebugStop, Cmd::kDebugStep,
    Cmd::kDebugBreakpoints, Cmd::kDebugWatchpoints, Cmd::kViewCpu, Cmd::kViewDisassembly, Cmd::kViewFlash,
    Cmd::kViewRam, Cmd::kViewFlashMonitor, Cmd::kViewRamMonitor, Cmd::kViewMemoryMap, Cmd::kViewCalculator,
    Cmd::kViewSymbolTable, Cmd::kViewDisplay, Cmd::kViewTraceLog, Cmd::kViewIoBuffer, Cmd::kLoadApplication,
    Cmd::kLoadRamFile, Cmd::kAppAbout, Cmd::kToolsPlayStart, Cmd::kToolsRecordStart, Cmd::kToolsPause,
    Cmd::kToolsPlayRecordEnd, Cmd::kLinkSettings,
};

// Save is listed although its row is enabled only with a document, so it is greyed out while none
// is open.
constexpr Cmd kStartToolBar[] = {Cmd::kFileNew, Cmd::kFileOpen, Cmd::kFileSave};

}  // namespace

// The span points at constant data with static storage, so callers may keep it, and pointers into
// it, for the life of the program.
std::span<const CommandInfo> Commands() { return kCommands; }

// Returns a pointer into the static table, which the caller must not free, or null for an id that
// has no row, such as the separator Cmd{0} or Cmd::kFileMru.
const CommandInfo* FindCommand(Cmd id) {
  // A plain scan in table order: the first match wins, so a second row with the same id would
  // never be found. Iterating by reference matters, because the address returned must be that of
  // the table's row and not of a copy.
  for (const auto& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

std::span<const Cmd> DocumentToolBar() { return kDocToolBar; }
std::span<const Cmd> StartToolBar() { return kStartToolBar; }

// Works in three steps: enabled from the row's Enable rule, the check mark from its flag, then
// acts from its Needs rule, cut back by enabled. It reads the snapshot and changes nothing, so it
// can be called as often as a menu or tool bar is refreshed.
CommandState CommandStateFor(Cmd id, const AppState& s) {
  CommandState st;
  const CommandInfo* c = FindCommand(id);
  // An id without a row keeps the defaults of CommandState: enabled, unchecked and acting. A true
  // acts is therefore no proof that the command exists, which is why RunCommand tests the row
  // itself.
  if (!c) return st;
  // Pausing plays no part here: a paused script counts as busy as long as its playing or recording
  // flag stays set, so Pause and End remain available.
  const bool keys_busy = s.playing || s.recording;
  // There is no default case, and enabled starts out true. A new Enable value must get its own
  // case, or its commands would stay enabled in every state.
  switch (c->enable) {
    case Enable::kAlways: st.enabled = true; break;
    case Enable::kDocument: st.enabled = s.document; break;
    case Enable::kDocumentHalted: st.enabled = s.document && !s.running; break;
    case Enable::kDocumentRunning: st.enabled = s.document && s.running; break;
    // Looks at the running flag alone, so this also holds with no document open; the Needs rule
    // below is what then keeps such a command from acting.
    case Enable::kHalted: st.enabled = !s.running; break;
    case Enable::kSimulator: st.enabled = s.simulator; break;
    case Enable::kKeysIdle: st.enabled = !keys_busy; break;
    case Enable::kSimulatorKeysIdle: st.enabled = s.simulator && !keys_busy; break;
    case Enable::kKeysBusy: st.enabled = keys_busy; break;
  }
  // The flag is read through a pointer to member, whatever the enabling says, so a greyed command
  // can still show its check mark. With paused set and neither playing nor recording, Pause comes
  // out disabled but checked.
  if (c->checked) st.checked = s.*(c->checked);
  switch (c->needs) {
    case Needs::kNothing: st.acts = true; break;
    case Needs::kDocument: st.acts = s.document; break;
    // A document and a Simulator are separate conditions: the Simulator outlives a closed
    // document, so Calculator and Display can still act when the document commands no longer do.
    case Needs::kSimulator: st.acts = s.simulator; break;
  }
  // Must come after the switch, which sets acts without regard to enabling. Take Step with a
  // document open and the machine running: Needs gives acts true, Enable gives enabled false, and
  // this line turns acts to false, so F11 does nothing.
  if (!st.enabled) st.acts = false;
  return st;
}

// Tests the rules again even if the caller has already greyed out its menus, since a key or a sent
// command can arrive regardless. True means the action was called, not that it succeeded: actions
// return nothing, so a cancelled dialog still counts as true.
bool RunCommand(Cmd id, const AppState& s, CommandActions& actions) {
  const CommandInfo* c = FindCommand(id);
  // The null test has to come first. For an unknown id CommandStateFor would report acts as true,
  // and the call below would then go through a null row.
  if (!c || !CommandStateFor(id, s).acts) return false;
  (actions.*(c->action))();
  return true;
}

std::string RunStatusText(const AppState& s) {
  // The document flag outranks the running flag, so the text is blank without a document even if
  // running is set.
  if (!s.document) return "";
  return std::string("Status : ") + (s.running ? "Running" : "Halted");
}

// The result is a view, either of the constant kIdleText or of the caller's own characters, so the
// text behind `shown` must outlive it.
std::string_view MessagePaneText(const AppState& s, std::string_view shown) {
  // The comparison is by content, so a copy of the key script text matches too. With that text
  // shown and recording set, it stays; once both flags are false it becomes "Ready". Any other
  // text, an empty one included, is returned unchanged in every state.
  return shown == kScriptsK5Only && !s.playing && !s.recording ? kIdleText : shown;
}

}  // namespace calcdbg
