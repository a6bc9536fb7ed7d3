/*
 * Holds the debugger's command catalogue as constant tables and works out, from a snapshot of the
 * application's state, how a command should appear and whether it may run. Callers take the tables
 * as spans or look up one entry by id, then pass the id with an AppState to get its enabled,
 * checked and acting flags. Nothing here keeps state, so a result is only as fresh as the AppState
 * given and has to be asked for again when that changes. A new command needs a table entry and, if
 * its availability varies, a place in the state rules as well.
 */
#include "debugger/core/commands.h"

namespace calcdbg {

namespace {

using M = Menu;

// The prompt at the end of an entry holds a longer description, a newline and a short name, but
// code that splits it must cope with prompts that are empty, have no newline, or have a space
// after it. Entries under M::kNone have no menu text, though some still carry a shortcut, such as
// Ctrl+Shift+S. Position does not group the menus completely: the toolbar and status bar entries
// belong to M::kView but stand near the end, so go by the menu field. The true flag is set on
// exactly the commands that kDocToolBar lists; keep the two in step.
constexpr CommandInfo kCommands[] = {
    {Cmd::kFileNew, "ID_FILE_NEW", M::kFile, "&New", "Ctrl+N", true, "Create a new document\nNew"},
    {Cmd::kFileOpen, "ID_FILE_OPEN", M::kFile, "&Open...", "Ctrl+O", true, "Open an existing document\nOpen"},
    {Cmd::kFileClose, "ID_FILE_CLOSE", M::kFile, "&Close", "", false, "Close the active document\nClose"},
    {Cmd::kFileSave, "ID_FILE_SAVE", M::kFile, "&Save", "Ctrl+S", true, "Save the active document\nSave"},
    {Cmd::kFileSaveAs, "ID_FILE_SAVE_AS", M::kFile, "Save &As...", "", false,
     "Save the active document with a new name\nSave As"},
    {Cmd::kAppExit, "ID_APP_EXIT", M::kFile, "E&xit", "", false, "Quit the application\nExit"},

    {Cmd::kDebugGo, "ID_DEBUG_GO", M::kDebug, "&Go", "F5", true, "Start the simulator.\nGo"},
    {Cmd::kDebugStop, "ID_DEBUG_STOP", M::kDebug, "&Stop", "Shift+F5", true, "Stop the simulator.\nStop"},
    {Cmd::kDebugStep, "ID_DEBUG_STEP", M::kDebug, "S&tep", "F11", true, "Single step the simulator.\nStep"},
    {Cmd::kDebugStepOver, "ID_DEBUG_STEP_OVER", M::kDebug, "Step &Over", "F10", false,
     "Step over current instruction.\nStep over"},
    {Cmd::kDebugBreakpoints, "ID_DEBUG_BREAKPOINTS", M::kDebug, "&Breakpoints...", "Alt+F9", true,
     "Edits breakpoints\nBreakpoints"},
    {Cmd::kDebugWatchpoints, "ID_DEBUG_WATCHPOINTS", M::kDebug, "Address Watch Points...", "Alt+F8", true,
     "Edits address watch points\naddress watch points"},
    {Cmd::kDebugTraceOptions, "ID_DEBUG_TRACE_OPTIONS", M::kDebug, "T&race Options...", "Alt+F7", false,
     "Edits trace options\nTrace options"},
    {Cmd::kDebugIoTrace, "ID_DEBUG_IO_TRACE", M::kDebug, "Enable IO Trace", "", false, ""},

    {Cmd::kViewCpu, "ID_VIEW_CPU", M::kView, "&CPU", "Alt+0", true, "Activate the CPU window\nCPU window"},
    {Cmd::kViewDisassembly, "ID_VIEW_DISASSEMBLY", M::kView, "&Disassembly", "Alt+1", true,
     "Activate the Disassembly window\nDisassembly window"},
    {Cmd::kViewFlash, "ID_VIEW_FLASH", M::kView, "&Flash", "Alt+2", true,
     "Activate the Flash memory window\nFlash memory"},
    {Cmd::kViewRam, "ID_VIEW_RAM", M::kView, "&Ram", "Alt+3", true, "Activate the RAM memory window\nRAM memory"},
    {Cmd::kViewFlashMonitor, "ID_VIEW_FLASH_MONITOR", M::kView, "Flash Monitor", "Alt+4", true,
     "View flash memory to check if certain area has been accessed.\nFlash Monitor"},
    {Cmd::kViewRamMonitor, "ID_VIEW_RAM_MONITOR", M::kView, "Ram Monitor", "Alt+5", true,
     "View ram memory to check if certain area has been accessed.\nRam Monitor"},
    {Cmd::kViewMemoryMap, "ID_VIEW_MEMORY_MAP", M::kView, "&Memory Map", "Alt+6", true,
     "Activate the Memory Map window\nMemory Map"},
    {Cmd::kViewCalculator, "ID_VIEW_CALCULATOR", M::kView, "Ca&lculator", "Alt+7", true,
     "Activate the Calculator window\nCalculator"},
    {Cmd::kViewSymbolTable, "ID_VIEW_SYMBOL_TABLE", M::kView, "Symbol Table", "Alt+8", true,
     "View Symbol Table.\nSymbol Table"},
    {Cmd::kViewDisplay, "ID_VIEW_DISPLAY", M::kView, "Display", "Alt+9", true, "show display window\nDisplay Window"},
    {Cmd::kViewTraceLog, "ID_VIEW_TRACE_LOG", M::kView, "Trace &Log", "Alt+A", true,
     "Activate the Trace Log window\nTrace Log"},
    {Cmd::kViewIoBuffer, "ID_VIEW_IO_BUFFER", M::kView, "I/O Buffer ", "Alt+B", true,
     "Activate the Communication Link  Log window\nI/O Log"},
    {Cmd::kViewOpTable, "ID_VIEW_OP_TABLE", M::kView, "OP Table", "Alt+C", false, ""},
    {Cmd::kViewCalcOnTop, "ID_VIEW_CALC_ON_TOP", M::kView, "Calc On Top", "", false,
     "Toggle Calculator on top when debugging\nToggle Calculator On Top"},
    {Cmd::kViewClearFlashMonitor, "ID_VIEW_CLEAR_FLASH_MONITOR", M::kView, "Clear Flash Monitor", "", false,
     "Clear flash moniter to all zeros.\nClear Flash Monitor"},
    {Cmd::kViewClearRamMonitor, "ID_VIEW_CLEAR_RAM_MONITOR", M::kView, "Clear Ram Monitor", "", false,
     "Clear ram monitor to all zeros.\nClear Ram Moniter"},

    {Cmd::kLoadApplication, "ID_LOAD_APPLICATION", M::kLoad, "&Application...", "Ctrl+F", true,
     "Load flash application.\n Load Flash App"},
    {Cmd::kLoadRamFile, "ID_LOAD_RAM_FILE", M::kLoad, "&RAM File...", "Ctrl+R", true,
     "Load RAM file.\n Load Program"},
    {Cmd::kLinkSettings, "ID_LINK_SETTINGS", M::kLink, "Setting...", "Ctrl+L", true, "Setup Link. \n Setup Link"},
    {Cmd::kToolsRecordSetup, "ID_TOOLS_RECORD_SETUP", M::kTools, "Key Press Recording Setup...", "", false,
     "Setup keypress recording."},
    {Cmd::kToolsRecordStart, "ID_TOOLS_RECORD_START", M::kTools, "Start Key Press Recording", "", true,
     "Start keypress recording. \n recording keypress"},
    {Cmd::kToolsPlaySetup, "ID_TOOLS_PLAY_SETUP", M::kTools, "Key Press Playing Setup...", "", false,
     "Keypress play setup."},
    {Cmd::kToolsPlayStart, "ID_TOOLS_PLAY_START", M::kTools, "Start Key Press Playing", "", true,
     "Start Keypress playing.\n Playing Keypress."},
    {Cmd::kToolsPause, "ID_TOOLS_PAUSE", M::kTools, "Pause Keypress Playing/recording", "", true,
     "Pause keypress playing or recording. \n Pause keypress playing/recording"},
    {Cmd::kToolsPlayRecordEnd, "ID_TOOLS_PLAY_RECORD_END", M::kTools, "End Key Press Playing/recording", "",
     true, "End Keypress Playing/Recording. \n End Keypress Playing/Recording"},
    {Cmd::kToolsMouseTracking, "ID_TOOLS_MOUSE_TRACKING", M::kTools, "Mouse Cursor Tracking Enable", "", false,
     ""},
    {Cmd::kToolsSaveScreen, "ID_TOOLS_SAVE_SCREEN", M::kTools, "Save Current Calculator Screen", "", false, ""},
    {Cmd::kToolsDisplayScreen, "ID_TOOLS_DISPLAY_SCREEN", M::kTools, "Display a Calculator Screen", "", false,
     ""},
    {Cmd::kToolsCompareScreens, "ID_TOOLS_COMPARE_SCREENS", M::kTools, "Compare Two Calculator Screen", "",
     false, ""},

    {Cmd::kMonitorSave, "ID_MONITOR_SAVE", M::kNone, "", "Ctrl+Shift+S", false,
     "Save the specific range of memory monitor to a file. \n Save Memory Monitor"},
    {Cmd::kMonitorLoad, "ID_MONITOR_LOAD", M::kNone, "", "Ctrl+Shift+O", false,
     "Load memory monitor from a file. \n Load Memory Monitor"},
    {Cmd::kMonitorAnalyse, "ID_MONITOR_ANALYSE", M::kNone, "", "Ctrl+Shift+A", false, ""},
    {Cmd::kLoadOs, "ID_LOAD_OS", M::kNone, "", "", false, "Load QW calculator operating system code."},
    {Cmd::kToolsAddDelay, "ID_TOOLS_ADD_DELAY", M::kNone, "", "", false, ""},
    {Cmd::kViewIoPorts, "ID_VIEW_IO_PORTS", M::kNone, "", "", false,
     "View Gatearray IO ports. \nGatearray IO ports"},
    {Cmd::kPort2Bit0, "ID_PORT2_BIT0", M::kNone, "", "", false, ""},
    {Cmd::kLinkSendRamFile, "ID_LINK_SEND_RAM_FILE", M::kNone, "", "", false, ""},
    {Cmd::kLinkSendApplication, "ID_LINK_SEND_APPLICATION", M::kNone, "", "", false, ""},

    {Cmd::kWindowCascade, "ID_WINDOW_CASCADE", M::kWindow, "&Cascade", "", false, ""},
    {Cmd::kWindowTile, "ID_WINDOW_TILE_HORZ", M::kWindow, "&Tile", "", false, ""},
    {Cmd::kViewToolbar, "ID_VIEW_TOOLBAR", M::kView, "&Toolbar", "", false, "Show or hide the toolbar\nToggle ToolBar"},
    {Cmd::kViewStatusBar, "ID_VIEW_STATUS_BAR", M::kView, "&Status Bar", "", false,
     "Show or hide the status bar\nToggle StatusBar"},
    {Cmd::kAppAbout, "ID_APP_ABOUT", M::kHelp, "&About ORVELL Debugger...", "", true,
     "Display program information, version number and copyright\nAbout"},
};

// Order matters here, as it is the order handed to the caller, and it differs from that of
// kCommands: About comes before the key press commands, for example. Cmd{0} divides the file
// commands from the debug ones and names no command, so code walking the list has to allow for it
// before using a FindCommand result.
constexpr Cmd kDocToolBar[] = {
    Cmd::kFileNew, Cmd::kFileOpen, Cmd::kFileSave, Cmd{0}, Cmd::kDebugGo, Cmd::kDebugStop, Cmd::kDebugStep,
    Cmd::kDebugBreakpoints, Cmd::kDebugWatchpoints, Cmd::kViewCpu, Cmd::kViewDisassembly, Cmd::kViewFlash,
    Cmd::kViewRam, Cmd::kViewFlashMonitor, Cmd::kViewRamMonitor, Cmd::kViewMemoryMap, Cmd::kViewCalculator,
    Cmd::kViewSymbolTable, Cmd::kViewDisplay, Cmd::kViewTraceLog, Cmd::kViewIoBuffer, Cmd::kLoadApplication,
    Cmd::kLoadRamFile, Cmd::kAppAbout, Cmd::kToolsPlayStart, Cmd::kToolsRecordStart, Cmd::kToolsPause,
    Cmd::kToolsPlayRecordEnd, Cmd::kLinkSettings,
};

// The same three file commands that open kDocToolBar, without the divider.
constexpr Cmd kStartToolBar[] = {Cmd::kFileNew, Cmd::kFileOpen, Cmd::kFileSave};

// Lets the state rules below apply one condition to a whole group of ids. An id missing from a
// group simply keeps the flag it had, with no warning, so a new command must be added to each
// group that should govern it.
bool OneOf(Cmd id, std::initializer_list<Cmd> set) {
  for (Cmd c : set)
    if (c == id) return true;
  return false;
}

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and the caller
// owns nothing.
std::span<const CommandInfo> Commands() { return kCommands; }

// Scans the table from the top and returns a pointer into it, which must not be freed. An id
// without an entry gives null, so check the result before using it.
const CommandInfo* FindCommand(Cmd id) {
  for (const auto& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

std::span<const Cmd> DocumentToolBar() { return kDocToolBar; }
std::span<const Cmd> StartToolBar() { return kStartToolBar; }

// Works in layers: the switch sets enabled and checked for single commands, the first group ties
// enabled to a halted machine, the next two set acts, and the last step clears acts for whatever
// is disabled. A flag that no layer touches keeps its CommandState default. Enabled and acts can
// differ: with no document and nothing running, kViewCpu is enabled but does not act.
CommandState CommandStateFor(Cmd id, const AppState& s) {
  CommandState st;
  // A paused session counts as busy only through playing or recording; the paused flag alone does
  // not make it so.
  const bool keys_busy = s.playing || s.recording;
  switch (id) {
    // Go and the steps are the mirror of Stop: with a document open, exactly one side is enabled,
    // and without one neither is.
    case Cmd::kDebugGo:
    case Cmd::kDebugStep:
    case Cmd::kDebugStepOver:
      st.enabled = s.document && !s.running;
      break;
    case Cmd::kDebugStop:
      st.enabled = s.document && s.running;
      break;
    case Cmd::kViewCalcOnTop:
      st.checked = s.on_top;
      break;
    // These ids are in neither acts group below; without a document it is the final step that
    // stops them from acting, because enabled is false.
    case Cmd::kFileClose:
    case Cmd::kFileSave:
    case Cmd::kFileSaveAs:
      // Handled by the document only; without one nothing answers them.
      st.enabled = s.document;
      break;
    case Cmd::kLinkSettings:
      st.enabled = s.simulator;
      break;
    // Setup stays enabled without a simulator as long as no keys are being played or recorded, but
    // the simulator group below still keeps it from acting.
    case Cmd::kToolsRecordSetup:
    case Cmd::kToolsPlaySetup:
      st.enabled = !keys_busy;
      break;
    // Starting is refused while either kind of session is in progress, so playing and recording
    // cannot be started on top of each other. With a simulator and recording set, both starts are
    // disabled while End and Pause are enabled.
    case Cmd::kToolsRecordStart:
    case Cmd::kToolsPlayStart:
      st.enabled = s.simulator && !keys_busy;
      break;
    case Cmd::kToolsPlayRecordEnd:
      st.enabled = keys_busy;
      break;
    // The check mark follows paused on its own, so it can show on a disabled item if paused is
    // still set when no session is in progress.
    case Cmd::kToolsPause:
      st.enabled = keys_busy;
      st.checked = s.paused;
      break;
    case Cmd::kToolsMouseTracking:
      st.checked = s.mouse_tracking;
      break;
    case Cmd::kDebugIoTrace:
      st.checked = s.io_trace;
      break;
    // The mark is inverted with respect to the bit: it shows when the state says that the bit is
    // off.
    case Cmd::kPort2Bit0:
      st.checked = s.port2_bit0_off;
      break;
    default:
      break;
  }
  // This assignment replaces whatever the switch put in enabled. No id is in both places at
  // present; one added to both would lose its rule from the switch.
  if (OneOf(id, {Cmd::kViewCpu, Cmd::kViewDisassembly, Cmd::kViewFlash, Cmd::kViewRam, Cmd::kViewFlashMonitor,
                 Cmd::kViewRamMonitor, Cmd::kViewMemoryMap, Cmd::kViewSymbolTable, Cmd::kViewOpTable,
                 Cmd::kViewIoPorts, Cmd::kViewClearFlashMonitor, Cmd::kViewClearRamMonitor,
                 Cmd::kLoadApplication, Cmd::kLoadRamFile, Cmd::kLoadOs, Cmd::kLinkSendRamFile,
                 Cmd::kLinkSendApplication}))
    st.enabled = !s.running;

  // Accelerators stay active without a document: these do nothing then.
  if (OneOf(id, {Cmd::kDebugBreakpoints, Cmd::kDebugWatchpoints, Cmd::kDebugTraceOptions, Cmd::kDebugIoTrace,
                 Cmd::kViewTraceLog, Cmd::kViewIoBuffer, Cmd::kViewCpu, Cmd::kViewDisassembly,
                 Cmd::kViewFlash, Cmd::kViewRam, Cmd::kViewFlashMonitor, Cmd::kViewRamMonitor,
                 Cmd::kViewMemoryMap, Cmd::kViewSymbolTable, Cmd::kViewOpTable, Cmd::kViewIoPorts,
                 Cmd::kViewClearFlashMonitor, Cmd::kViewClearRamMonitor, Cmd::kLoadApplication,
                 Cmd::kLoadRamFile, Cmd::kLoadOs, Cmd::kLinkSendRamFile, Cmd::kLinkSendApplication,
                 Cmd::kMonitorAnalyse, Cmd::kDebugGo, Cmd::kDebugStop, Cmd::kDebugStep, Cmd::kDebugStepOver}))
    st.acts = s.document;
  // ... and these while no Simulator exists.
  if (OneOf(id, {Cmd::kViewCalculator, Cmd::kViewDisplay, Cmd::kViewCalcOnTop, Cmd::kLinkSettings,
                 Cmd::kToolsRecordSetup, Cmd::kToolsRecordStart, Cmd::kToolsPlaySetup, Cmd::kToolsPlayStart,
                 Cmd::kToolsPause, Cmd::kToolsPlayRecordEnd, Cmd::kToolsMouseTracking, Cmd::kToolsSaveScreen,
                 Cmd::kToolsDisplayScreen, Cmd::kToolsCompareScreens, Cmd::kMonitorSave, Cmd::kMonitorLoad,
                 Cmd::kPort2Bit0, Cmd::kToolsAddDelay}))
    st.acts = s.simulator;
  // Has to stay last, since the groups above set acts without looking at enabled. For kDebugGo
  // with a document open and the machine running, the document group sets acts to true although
  // the switch has disabled the command, and this line turns it off again.
  if (!st.enabled) st.acts = false;
  return st;
}

// Without a document the text is empty, even if running is set. Otherwise it is "Status : Running"
// or "Status : Halted", with a space on both sides of the colon.
std::string RunStatusText(const AppState& s) {
  if (!s.document) return "";
  return std::string("Status : ") + (s.running ? "Running" : "Halted");
}

}  // namespace calcdbg
