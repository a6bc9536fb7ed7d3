// The command layer without Qt: every command of the table through
// RunCommand and the CommandRunner, against a real simulation of our
// firmware (its machine session, document and keys), with a shell and
// dialogs that record what the front end is asked to do. The same commands
// through the widgets are debugger/ui/tests/commands_threads_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <unistd.h>

#include "debugger/core/commands/command_runner.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/core/document/simulation.h"
#include "firmware/firmware_paths.h"
#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "sim/testing/session_fixture.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

// What the front end was asked for, by name, in order.
class Recorder {
 public:
  // The shell and the dialogs append to this one list, so it keeps the order of calls across both.
  std::vector<std::string> calls;
  // Compares whole strings, so "View Flash" is not satisfied by "View Flash Monitor". Position and
  // number of calls don't matter.
  bool Asked(const std::string& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }
};

class RecordingShell final : public CommandShell {
 public:
  explicit RecordingShell(Recorder& r) : r_(r) {}
  void FileNew() override { r_.calls.push_back("FileNew"); }
  void FileOpen() override { r_.calls.push_back("FileOpen"); }
  void FileClose() override { r_.calls.push_back("FileClose"); }
  void Exit() override { r_.calls.push_back("Exit"); }
  void CascadeWindows() override { r_.calls.push_back("Cascade"); }
  void TileWindows() override { r_.calls.push_back("Tile"); }
  void ToggleToolBar() override { r_.calls.push_back("ToolBar"); }
  void ToggleStatusBar() override { r_.calls.push_back("StatusBar"); }
  void OpenView(std::string_view title) override { r_.calls.push_back("View " + std::string(title)); }
  // Only the CPU view reports that it could be raised. The row for kViewCpu therefore looks for a
  // "Raise" entry, while the rows for the other titled views look for a "View" entry.
  bool RaiseView(std::string_view title) override {
    r_.calls.push_back("Raise " + std::string(title));
    return title == "CPU";
  }
  void EnableViews(bool enable) override { r_.calls.push_back(enable ? "ViewsOn" : "ViewsOff"); }
  // The plan is kept as well as the call, because the kViewCalcOnTop row checks the topmost flag
  // inside it.
  void PlaceWindows(const WindowPlan& plan) override {
    placed = plan;
    r_.calls.push_back("Place");
  }
  void ShowStatus(const std::string& text) override { r_.calls.push_back("Status " + text); }
  void BusyCursor(bool) override {}
  WindowPlan placed;

 private:
  Recorder& r_;
};

class RecordingDialogs final : public CommandDialogs {
 public:
  explicit RecordingDialogs(Recorder& r) : r_(r) {}
  // While empty, the file dialogs answer as if cancelled. The table test resets it before each
  // row, so a row that needs a path sets it in its own hook.
  std::optional<std::string> file;  // what the file dialogs answer
  std::vector<std::string> messages;
  // Texts go to their own list rather than among the calls, so a test can check their wording and
  // count.
  void Message(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> OpenFileName(const std::string& title, const std::vector<std::string>&,
                                          const std::string&) override {
    r_.calls.push_back("Open " + title);
    return file;
  }
  std::optional<std::string> SaveFileName(const std::string& title, const std::vector<std::string>&,
                                          const std::string&, const std::string&) override {
    r_.calls.push_back("Save " + title);
    return file;
  }
  // The question is stored with the messages, so it counts in the tests that check how many there
  // were; the answer is no.
  bool AskYesNo(const std::string& text) override {
    messages.push_back(text);
    return false;
  }
  void About() override { r_.calls.push_back("About"); }
  void Breakpoints(CSimDoc&) override { r_.calls.push_back("Breakpoints"); }
  void WatchPoints(CSimDoc&) override { r_.calls.push_back("WatchPoints"); }
  // Accepts without changing an option. The row for this command still expects the document to be
  // marked as modified.
  bool TraceOptions(CTraceOptions&) override {
    r_.calls.push_back("TraceOptions");
    return true;
  }
  // The decoder arrives by value in a unique_ptr, so this dialog owns it and it is destroyed once
  // the call is over.
  void TraceLog(CTraceOptions&, std::unique_ptr<CZ80Disasm>, const SimulationFiles&) override {
    r_.calls.push_back("TraceLog");
  }
  void AnalyseMemory(sim::MemStore&, sim::MemStore&, std::unique_ptr<CZ80Disasm>, const SimulationFiles&) override {
    r_.calls.push_back("Analyse");
  }
  void IoBuffer(CSimDoc&, const SimulationFiles&) override { r_.calls.push_back("IoBuffer"); }
  bool KeyPlaySetup(KeyPlaySettings& s) override {
    r_.calls.push_back("KeyPlaySetup");
    // The value is arbitrary but must match the kToolsPlaySetup row, which expects PlaySeconds()
    // to be 7 afterwards.
    s.seconds = 7;
    return true;
  }
  bool LinkSettingsDialog(LinkSettings& s) override {
    r_.calls.push_back("LinkSettings");
    // The kLinkSettings row reads this pair back from the machine, which shows that an accepted
    // dialog reaches it.
    s.cableType = 1;
    s.port = 3;
    return true;
  }
  std::optional<MonitorSaveAnswer> MonitorSave(const sim::MemStore&, const sim::MemStore&, const std::string&,
                                               const SimulationFiles&) override {
    r_.calls.push_back("MonitorSave");
    return std::nullopt;
  }
  std::optional<std::pair<std::string, std::string>> CompareScreens() override {
    r_.calls.push_back("Compare");
    return std::nullopt;
  }
  // The delay offered is ignored; the answer 5 is what the kToolsAddDelay row expects to find in
  // the CPU's m_delayCount.
  std::optional<uint32_t> AddDelay(uint32_t) override {
    r_.calls.push_back("AddDelay");
    return 5u;
  }
  void ShowScreenImage(const ScreenImage&, const std::string&) override { r_.calls.push_back("ScreenImage"); }
  // Reports success without sending anything, so the rows that name p.q5p can do without creating
  // that file.
  bool Transfer(CLinkFileSender&, const std::string&, bool) override {
    r_.calls.push_back("Transfer");
    return true;
  }

 private:
  Recorder& r_;
};

class RecordingHost final : public SimulationHost {
 public:
  explicit RecordingHost(CommandDialogs& d) : d_(d) {}
  // Hands out the same dialogs object the command runner has, so questions asked through either
  // path land in one record.
  CommandDialogs& Dialogs() override { return d_; }
  void BeginProgress(const std::string&) override {}
  void SetProgress(int32_t) override {}
  void EndProgress() override {}
  void BusyCursor(bool) override {}
  void RefreshViews() override { ++refreshes; }
  void Remember(const std::string&) override {}
  std::string DocumentsFolder() override { return {}; }
  int refreshes = 0;

 private:
  CommandDialogs& d_;
};

// A simulation of our booted firmware with the command layer over it.
class CommandLayer : public ::testing::Test, public SimulationSource {
 public:
  // Boots the firmware, makes a scratch folder and hands the machine to a new Simulation. If no
  // machine comes up, the fatal assertion ends SetUp and the test body is not run.
  void SetUp() override {
    fw_ = simtest::FirmwareFor("QWK5Plus");
    auto machine = simtest::BootedMachine("QWK5Plus", fw_);
    ASSERT_TRUE(machine);
    // The process id keeps test processes running side by side out of each other's folder. Tests
    // within one process use the same name in turn, and TearDown empties it between them.
    dir_ = fs::temp_directory_path() / ("qw-cmdlayer-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    sim_ = std::make_unique<Simulation>(std::move(machine), "QWK5Plus", std::string(firmware::kFirmwareDir) + "/",
                                        session_host_, host_);
  }
  void TearDown() override {
    // The simulation goes first, so it is gone before the folder its commands wrote files into is
    // removed.
    sim_.reset();
    fs::remove_all(dir_);
  }
  // With open_ false the command layer is told that there is no simulation, although sim_ still
  // exists; Machine() and Run() follow the same flag.
  Simulation* Current() override { return open_ ? sim_.get() : nullptr; }
  sim::Simulator* Machine() override { return open_ ? &sim_->Machine() : nullptr; }
  // The state is taken anew for each call, so a command is judged by what the previous one left
  // behind. The result says whether the command acted.
  bool Run(Cmd id) { return RunCommand(id, open_ ? sim_->State() : AppState{}, runner_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  sim::Simulator& M() { return sim_->Machine(); }

  simtest::Firmware fw_;
  fs::path dir_;
  // Members are built in the order declared: the recorder must exist before the shell and dialogs
  // that refer to it, and those before the host and the runner.
  Recorder rec_;
  RecordingShell shell_{rec_};
  RecordingDialogs dialogs_{rec_};
  RecordingHost host_{dialogs_};
  simtest::RecordingSessionHost session_host_;
  std::unique_ptr<Simulation> sim_;
  bool open_ = true;
  // Gets the fixture as its SimulationSource, not the simulation, because sim_ is still null at
  // this point and is only filled in SetUp.
  CommandRunner runner_{*this, shell_, dialogs_, fs::temp_directory_path().string()};
};

// What each command asks of the front end or does to the machine: a row
// each, for every command of the table (the test below checks the cover).
struct Row {
  Cmd id;
  // Runs after the record and the file answer have been cleared, so it may set a path, and
  // front-end calls it causes itself are counted with the command's.
  std::function<void(CommandLayer&)> before;
  // Use "" when no call is expected, never a null pointer, because the loop reads the first
  // character.
  const char* asked;  // a call the front end gets, or empty
  // Evaluated straight after the command and before the loop stops the machine, so it can still
  // see a running state.
  std::function<bool(CommandLayer&)> done;  // the machine or document afterwards, or empty
};

// All rows run against one simulation, in order, so settings such as the record file carry over to
// later rows. The generic lambdas are converted to the std::function types of Row.
TEST_F(CommandLayer, EveryCommandReachesItsAction) {
  const std::vector<Row> rows = {
      {Cmd::kFileNew, {}, "FileNew", {}},
      {Cmd::kFileOpen, {}, "FileOpen", {}},
      {Cmd::kFileClose, {}, "FileClose", {}},
      {Cmd::kFileSave, [](auto& t) { t.dialogs_.file = t.Path("a.k5d"); }, "Save Save As",
       [](auto& t) { return fs::exists(t.Path("a.k5d")); }},
      {Cmd::kFileSaveAs, [](auto& t) { t.dialogs_.file = t.Path("b.k5d"); }, "Save Save As",
       [](auto& t) { return fs::exists(t.Path("b.k5d")); }},
      {Cmd::kAppExit, {}, "Exit", {}},
      {Cmd::kAppAbout, {}, "About", {}},
      {Cmd::kWindowCascade, {}, "Cascade", {}},
      {Cmd::kWindowTile, {}, "Tile", {}},
      {Cmd::kViewToolbar, {}, "ToolBar", {}},
      {Cmd::kViewStatusBar, {}, "StatusBar", {}},
      {Cmd::kDebugGo, {}, "ViewsOff", [](auto& t) {
         // The running state must be read before Stop, or the row would always see a standing
         // machine.
         const bool ran = t.sim_->Session().IsRunning();
         t.sim_->Session().Stop();
         return ran;
       }},
      {Cmd::kDebugStop, [](auto& t) { t.sim_->Session().Go(); }, "",
       [](auto& t) { return !t.sim_->Session().IsRunning(); }},
      {Cmd::kDebugStep, {}, "Place", [](auto& t) { return t.sim_->Session().LastStop().reason == sim::StopReason::kStepDone; }},
      {Cmd::kDebugStepOver, {}, "Place", {}},
      {Cmd::kDebugBreakpoints, {}, "Breakpoints", {}},
      {Cmd::kDebugWatchpoints, {}, "WatchPoints", {}},
      {Cmd::kDebugTraceOptions, {}, "TraceOptions", [](auto& t) { return t.sim_->Doc().IsModified(); }},
      {Cmd::kDebugIoTrace, {}, "", [](auto& t) { return t.sim_->Doc().IoBuffer().IsEnabled(); }},
      {Cmd::kViewCpu, {}, "Raise CPU", {}},
      {Cmd::kViewDisassembly, {}, "View Disassembly", {}},
      {Cmd::kViewFlash, {}, "View Flash", {}},
      {Cmd::kViewRam, {}, "View Ram", {}},
      {Cmd::kViewFlashMonitor, {}, "View Flash Monitor", {}},
      {Cmd::kViewRamMonitor, {}, "View Ram Monitor", {}},
      {Cmd::kViewMemoryMap, {}, "View Memory Map", {}},
      {Cmd::kViewCalculator, {}, "Place", {}},
      {Cmd::kViewSymbolTable, {}, "View Symbol Table", {}},
      {Cmd::kViewDisplay, {}, "Place", [](auto& t) { return t.M().DisplayShown(); }},
      {Cmd::kViewTraceLog, {}, "TraceLog", {}},
      {Cmd::kViewIoBuffer, {}, "IoBuffer", {}},
      {Cmd::kViewOpTable, {}, "View OP Table", {}},
      {Cmd::kViewCalcOnTop, [](auto& t) { t.M().SetDisplayShown(false); }, "Place",
       [](auto& t) { return t.M().OnTop() && t.shell_.placed.calc.topmost; }},
      {Cmd::kViewClearFlashMonitor, [](auto& t) { t.M().m_flash.SetFlagBits(4, sim::MemStore::kAccessed); }, "",
       [](auto& t) { return (t.M().m_flash.GetFlags(4) & sim::MemStore::kAccessed) == 0; }},
      {Cmd::kViewClearRamMonitor, [](auto& t) { t.M().m_ram.SetFlagBits(4, sim::MemStore::kAccessed); }, "",
       [](auto& t) { return (t.M().m_ram.GetFlags(4) & sim::MemStore::kAccessed) == 0; }},
      {Cmd::kViewIoPorts, {}, "View Gatearray IO ports", {}},
      {Cmd::kLoadApplication, {}, "Open Load Application", {}},
      {Cmd::kLoadRamFile, [](auto& t) { t.dialogs_.file = t.Path("p.q5p"); }, "Transfer", {}},
      {Cmd::kLoadOs, {}, "Open Load operating system code", {}},
      {Cmd::kLinkSettings, {}, "LinkSettings",
       [](auto& t) { return t.M().CableType() == 1 && t.M().CablePort() == 3; }},
      {Cmd::kLinkSendRamFile, [](auto& t) { t.dialogs_.file = t.Path("p.q5p"); }, "Transfer", {}},
      {Cmd::kLinkSendApplication, [](auto& t) { t.dialogs_.file = t.Path("p.q5p"); }, "Transfer", {}},
      {Cmd::kToolsRecordSetup, [](auto& t) { t.dialogs_.file = t.Path("rec.txt"); },
       "Save Select Keypress Recording File", [](auto& t) { return t.M().RecordFile() == t.Path("rec.txt"); }},
      {Cmd::kToolsRecordStart, [](auto& t) { t.M().SetRecordFile(t.Path("rec.txt")); }, "",
       [](auto& t) { return t.M().Recording(); }},
      {Cmd::kToolsPlaySetup, {}, "KeyPlaySetup", [](auto& t) { return t.M().PlaySeconds() == 7; }},
      {Cmd::kToolsPlayStart,
       [](auto& t) {
         // The temporary stream closes at the end of this statement, so the file is complete on
         // disk before its name is given to the machine.
         std::ofstream(t.Path("play.txt")) << "1\n";
         t.M().SetPlayFile(t.Path("play.txt"));
       },
       "", [](auto& t) { return t.M().IsPlaying() && t.M().m_pGateArray->m_nTimerFactor.load() > 1; }},
      {Cmd::kToolsPause, [](auto& t) { t.M().SetPlaying(true); }, "", [](auto& t) { return t.M().Paused(); }},
      {Cmd::kToolsPlayRecordEnd,
       [](auto& t) {
         t.M().SetRecordFile(t.Path("rec.txt"));
         // Starts a recording through the command itself, so that the command under test has one
         // to end.
         RunCommand(Cmd::kToolsRecordStart, t.sim_->State(), t.runner_);
       },
       "", [](auto& t) { return !t.M().Recording(); }},
      {Cmd::kToolsMouseTracking, {}, "", [](auto& t) { return t.M().MouseTracking(); }},
      {Cmd::kToolsSaveScreen, [](auto& t) { t.dialogs_.file = t.Path("s.dat"); }, "Save Save Calculator Screen",
       [](auto& t) { return fs::file_size(t.Path("s.dat")) == 1024u; }},
      {Cmd::kToolsDisplayScreen,
       [](auto& t) {
         // Writes 1024 bytes, the same size the kToolsSaveScreen row expects of a saved screen.
         std::ofstream(t.Path("s.dat")) << std::string(1024, 'x');
         t.dialogs_.file = t.Path("s.dat");
       },
       "ScreenImage", {}},
      {Cmd::kToolsCompareScreens, {}, "Compare", {}},
      {Cmd::kToolsAddDelay, {}, "AddDelay", [](auto& t) { return t.M().m_cpu.m_delayCount == 5u; }},
      {Cmd::kMonitorSave, {}, "MonitorSave", {}},
      {Cmd::kMonitorLoad, {}, "Open Load Memory Monitor From a File", {}},
      {Cmd::kMonitorAnalyse, {}, "Analyse", {}},
      {Cmd::kPort2Bit0, {}, "", [](auto& t) { return t.M().Port2Bit0Off(); }},
  };
  // Checks the cover from the table's side: a command added to Commands() without a row here fails
  // and is named.
  for (const CommandInfo& c : Commands())
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.id == c.id; })) << c.name;

  CommandLayer& t = *this;
  for (const Row& row : rows) {
    // FindCommand's result is used unchecked, so a row's id must be in the command table. The name
    // then appears in any failure below.
    SCOPED_TRACE(FindCommand(row.id)->name);
    // Only the calls are cleared; dialog messages pile up over all the rows.
    rec_.calls.clear();
    dialogs_.file.reset();
    if (row.before) row.before(t);
    EXPECT_TRUE(Run(row.id));
    if (*row.asked) EXPECT_TRUE(rec_.Asked(row.asked)) << row.asked;
    if (row.done) EXPECT_TRUE(row.done(t));
    // Each row leaves the machine standing and the keys idle for the next.
    sim_->Session().Stop();
    // Ends playing or recording through the command rather than by setting flags. What this call
    // adds to the record is cleared when the next row starts.
    if (M().IsPlaying() || M().Recording()) Run(Cmd::kToolsPlayRecordEnd);
    // The pause row leaves this flag set, and neither Stop nor the condition above is relied on to
    // reset it.
    M().SetPaused(false);
  }
}

// With no simulation open, a command must act exactly when its table entry needs nothing. The
// others have to return false and leave the front end alone.
TEST_F(CommandLayer, WithoutASimulationOnlyTheShellsCommandsAct) {
  open_ = false;
  for (const CommandInfo& c : Commands()) {
    rec_.calls.clear();
    const bool acted = Run(c.id);
    EXPECT_EQ(acted, c.needs == Needs::kNothing) << c.name;
    // A refusal must be silent: no window, dialog or status call may have been recorded for this
    // command.
    if (c.needs != Needs::kNothing) EXPECT_TRUE(rec_.calls.empty()) << c.name;
  }
  // Checked once after the loop, since messages are never cleared: no command, refused or not, may
  // have shown a text.
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(CommandLayer, SymbolTableWaitsForTheVariableTable) {
  // The bytes are written in a session job, on the thread that steps the machine. If the job were
  // refused the rest would prove nothing, hence the assertion.
  ASSERT_TRUE(sim_->Session().RunJob([&] {
    // Turns a Z80 address into a RAM store offset: 982Eh lies 182Eh into the bank at 8000h, and
    // adding 4000h, the start of the store's second 16 KB, gives 582Eh. With the next line the
    // word there becomes FFFFh.
    M().m_ram.WriteRaw(0x982E - 0x8000 + 0x4000, 0xFF);
    M().m_ram.WriteRaw(0x982F - 0x8000 + 0x4000, 0xFF);
  }));
  // The command still counts as having acted, although it shows a message instead of opening the
  // view.
  EXPECT_TRUE(Run(Cmd::kViewSymbolTable));
  EXPECT_FALSE(rec_.Asked("View Symbol Table"));
  // Fatal on a mismatch, because the next line indexes the first message.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Can't load symbol table. Please run the simulator and try again");
}

// The placement plans of Calculator, Display, Calc On Top, Go and the
// Display window's close, in every state.
TEST(WindowPlans, FollowCalcOnTopAndTheDisplayWindow) {
  // The second field is the topmost flag. "leave" is the default placement, for a window the plan
  // does not touch, and differs from "hide", which takes it off the screen.
  const WindowPlacement leave{}, show{Place::kShow, false}, top{Place::kShow, true}, hide{Place::kHide, false};
  // With onTop set, just one window is topmost: the display if it is shown, otherwise the
  // calculator. Thus kCalculator with both flags set expects "show" for the calculator and "top"
  // for the display; with the display closed, the calculator gets "top".
  struct Case {
    WindowCommand command;
    bool onTop, displayShown;
    WindowPlacement calc, display;
  } cases[] = {
      {WindowCommand::kCalculator, false, false, show, leave},
      {WindowCommand::kCalculator, true, false, top, leave},
      {WindowCommand::kCalculator, false, true, show, show},
      {WindowCommand::kCalculator, true, true, show, top},
      {WindowCommand::kDisplay, false, true, leave, show},
      {WindowCommand::kDisplay, true, true, show, top},
      {WindowCommand::kCalcOnTop, false, false, show, leave},
      {WindowCommand::kCalcOnTop, false, true, leave, show},
      {WindowCommand::kCalcOnTop, true, false, top, hide},
      {WindowCommand::kCalcOnTop, true, true, show, top},
      {WindowCommand::kDisplayClosed, false, false, show, hide},
      {WindowCommand::kDisplayClosed, true, false, top, hide},
      {WindowCommand::kGo, true, true, show, top},
      {WindowCommand::kGo, true, false, top, leave},
  };
  for (const Case& c : cases) {
    // The plan is computed from the command and two flags alone, so this test needs no fixture,
    // machine or window.
    const WindowPlan p = PlanWindows(c.command, c.onTop, c.displayShown);
    // On a failure the command's number and both flags are printed to identify the case; the cast
    // is needed because a scoped enum has no stream output of its own.
    EXPECT_EQ(p.calc, c.calc) << static_cast<int>(c.command) << c.onTop << c.displayShown;
    EXPECT_EQ(p.display, c.display) << static_cast<int>(c.command) << c.onTop << c.displayShown;
  }
}

}  // namespace
}  // namespace calcdbg
