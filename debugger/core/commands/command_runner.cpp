#include "debugger/core/commands/command_runner.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "debugger/core/document/sim_doc.h"
#include "debugger/core/tools/tools_files.h"
#include "debugger/core/views/os_views.h"
#include "debugger/core/views/z80_disasm.h"
#include "platform/result.h"
#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

namespace {

const std::vector<std::string> kTextFilter = {"Text Files (*.txt)"};
const std::vector<std::string> kImageFilter = {std::string(kScreenImageFilter)};

constexpr char kCannotRecord[] = "Can't open Keypress Recording file!";
constexpr char kCannotPlay[] = "Can't open Keypress Playing file!";

// The busy cursor for the length of a scope.
class Busy {
 public:
  explicit Busy(CommandShell& shell) : shell_(shell) { shell_.BusyCursor(true); }
  ~Busy() { shell_.BusyCursor(false); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  CommandShell& shell_;
};

}  // namespace

WindowPlan PlanWindows(WindowCommand command, bool onTop, bool displayShown) {
  const WindowPlacement show{Place::kShow, false}, showTop{Place::kShow, true}, hide{Place::kHide, false};
  WindowPlan p;
  switch (command) {
    case WindowCommand::kCalculator:
    case WindowCommand::kGo:
      // The window on top is the Display window while it is shown.
      p.calc = onTop && !displayShown ? showTop : show;
      if (displayShown) p.display = onTop ? showTop : show;
      break;
    case WindowCommand::kDisplay:
      p.display = onTop ? showTop : show;
      if (onTop) p.calc = show;
      break;
    case WindowCommand::kCalcOnTop:
      if (!onTop) {
        (displayShown ? p.display : p.calc) = show;
      } else if (displayShown) {
        p.calc = show;
        p.display = showTop;
      } else {
        p.display = hide;
        p.calc = showTop;
      }
      break;
    case WindowCommand::kDisplayClosed:
      p.display = hide;
      p.calc = onTop ? showTop : show;
      break;
  }
  return p;
}

bool VariableTableReady(Simulation& sim) {
  const OsAddresses os = OsAddressesFor(sim.ModelKey());
  uint8_t b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // Through the machine's own reads, highest address first: they mark the
  // bytes accessed and may raise a read-watch prompt, as every such read.
  sim::GatearrayBase& chip = *sim.Machine().m_pGateArray;
  if (!sim.Session().RunJob([&] {
        for (int i = 3; i >= 0; --i) b[i] = chip.ReadMemory(static_cast<uint16_t>(os.bottomPointer + i));
      }))
    return false;
  const uint16_t bottom = static_cast<uint16_t>(b[1] << 8 | b[0]);
  return bottom <= os.tableTop;
}

std::string AppLoadedText(const std::string& path, const FlashLoadResult& result) {
  char pages[32];
  if (result.pageCount <= 1) {
    std::snprintf(pages, sizeof pages, "page 0x%02X", result.firstPage);
  } else {
    // The family that fills its area downward takes the pages below the first.
    const int32_t last = result.firstPage + (result.downward ? -(result.pageCount - 1) : result.pageCount - 1);
    std::snprintf(pages, sizeof pages, "pages 0x%02X-0x%02X", std::min<int32_t>(result.firstPage, last),
                  std::max<int32_t>(result.firstPage, last));
  }
  return "Application " + GetPathFileName(path) + " loaded on flash " + pages;
}

std::string AppNotLoadedText(const std::string& path) { return "Application " + GetPathFileName(path) + " not loaded"; }

std::string FileSentText(const std::string& path) { return "File " + GetPathFileName(path) + " sent to the calculator"; }
std::string FileNotSentText(const std::string& path) {
  return "File " + GetPathFileName(path) + " not sent to the calculator";
}

CommandRunner::CommandRunner(SimulationSource& simulations, CommandShell& shell, CommandDialogs& dialogs,
                             std::string toolsFolder)
    : simulations_(simulations),
      shell_(shell),
      dialogs_(dialogs),
      tools_folder_(std::move(toolsFolder)),
      link_modules_(MakeLinkModule) {}

void CommandRunner::Place(WindowCommand command) {
  sim::Simulator* m = Machine();
  shell_.PlaceWindows(PlanWindows(command, m && m->OnTop(), m && m->DisplayShown()));
}

bool CommandRunner::ChangeMachine(const std::function<void(sim::Simulator&)>& change) {
  if (Simulation* s = Sim()) {
    sim::Simulator* m = &s->Machine();
    return s->Session().RunJob([m, &change] { change(*m); });
  }
  // A closed simulation's machine: nothing steps it any more.
  sim::Simulator* kept = Machine();
  if (!kept) return false;
  change(*kept);
  return true;
}

std::unique_ptr<CZ80Disasm> CommandRunner::SystemNames(Simulation& sim) {
  return std::make_unique<CZ80Disasm>(sim.ModelKey(), sim.ProgramFolder());
}

SimulationFiles CommandRunner::OpenFiles() {
  Simulation* s = Sim();
  return s ? s->Files() : SimulationFiles{};
}

bool CommandRunner::MayWrite(FileCommand command, const std::string& target, TargetFrom from) {
  return ConfirmFileWrite(
      CheckFileWrite(command, target, from, OpenFiles()), [this](const std::string& t) { dialogs_.Message(t); },
      [this](const std::string& t) { return dialogs_.AskYesNo(t); });
}

// ---- File and framework ----

void CommandRunner::OnFileNew() { shell_.FileNew(); }
void CommandRunner::OnFileOpen() { shell_.FileOpen(); }
void CommandRunner::OnFileClose() { shell_.FileClose(); }
void CommandRunner::OnFileSave() {
  if (Simulation* s = Sim()) s->Save(false);
}
void CommandRunner::OnFileSaveAs() {
  if (Simulation* s = Sim()) s->Save(true);
}
void CommandRunner::OnAppExit() { shell_.Exit(); }
void CommandRunner::OnAppAbout() { dialogs_.About(); }
void CommandRunner::OnWindowCascade() { shell_.CascadeWindows(); }
void CommandRunner::OnWindowTile() { shell_.TileWindows(); }
void CommandRunner::OnViewToolbar() { shell_.ToggleToolBar(); }
void CommandRunner::OnViewStatusBar() { shell_.ToggleStatusBar(); }

// ---- Debug ----

void CommandRunner::OnDebugGo() {
  Simulation* s = Sim();
  if (!s) return;
  // Without a run thread nothing can run: no new thread is tried.
  if (!s->HasRunThread()) {
    dialogs_.Message(kNoThreadText);
    return;
  }
  Place(WindowCommand::kGo);
  // The views take no input while the machine runs; the stop notice gives
  // it back.
  shell_.EnableViews(false);
  s->Doc().Go();
  // A Go that was refused brings no stop notice.
  if (!s->Session().IsRunning()) shell_.EnableViews(true);
}

void CommandRunner::OnDebugStop() {
  if (Simulation* s = Sim()) s->Doc().Stop();
}

void CommandRunner::OnDebugStep() { StepCommand(false); }

void CommandRunner::OnDebugStepOver() {
  Simulation* s = Sim();
  if (!s) return;
  if (!s->HasRunThread()) {
    dialogs_.Message(kNoThreadText);
    return;
  }
  StepCommand(true);
}

// Step, and Step Over of anything but a call: one instruction, then the
// views. Step Over of a call runs; its stop notice refreshes.
void CommandRunner::StepCommand(bool over) {
  Simulation* s = Sim();
  if (!s) return;
  Place(WindowCommand::kCalculator);
  sim::StopRecord record;
  bool ran = false;
  const bool stepped = over ? s->Doc().StepOver(&ran, &record) : s->Doc().Step(&record);
  if (!stepped) return;
  if (ran) {
    shell_.EnableViews(false);
    return;
  }
  if (!record.message.empty()) dialogs_.Message(record.message);
  Busy busy(shell_);
  s->Refresh();
}

void CommandRunner::OnDebugBreakpoints() {
  Simulation* s = Sim();
  if (!s) return;
  dialogs_.Breakpoints(s->Doc());
  // The code views mark the breakpoints: they show the list as it now is
  // (closed with OK or Escape, the changes are made either way).
  s->Refresh();
}

void CommandRunner::OnDebugWatchpoints() {
  if (Simulation* s = Sim()) dialogs_.WatchPoints(s->Doc());
}

void CommandRunner::OnDebugTraceOptions() {
  Simulation* s = Sim();
  if (s && dialogs_.TraceOptions(s->Doc().TraceOptions())) s->Doc().SetModifiedFlag();
}

void CommandRunner::OnDebugIoTrace() {
  // The cable poll reads the switch between steps; the log keeps what it
  // holds when logging goes off.
  if (Simulation* s = Sim()) s->Doc().IoBuffer().SetEnabled(!s->Doc().IoBuffer().IsEnabled());
}

void CommandRunner::OnSimStopped() {
  Simulation* s = Sim();
  if (!s) return;
  OpenView("Disassembly");
  shell_.EnableViews(true);
  Busy busy(shell_);
  s->Refresh();
}

// ---- View ----

void CommandRunner::OnViewCpu() {
  if (!shell_.RaiseView("CPU")) dialogs_.Message(std::string(kCpuViewMissing));
}
void CommandRunner::OnViewDisassembly() { OpenView("Disassembly"); }
void CommandRunner::OnViewFlash() { OpenView("Flash"); }
void CommandRunner::OnViewRam() { OpenView("Ram"); }
void CommandRunner::OnViewFlashMonitor() { OpenView("Flash Monitor"); }
void CommandRunner::OnViewRamMonitor() { OpenView("Ram Monitor"); }
void CommandRunner::OnViewMemoryMap() { OpenView("Memory Map"); }
void CommandRunner::OnViewOpTable() { OpenView("OP Table"); }
void CommandRunner::OnViewIoPorts() { OpenView("Gatearray IO ports"); }

void CommandRunner::OnViewSymbolTable() {
  Simulation* s = Sim();
  if (!s) return;
  if (!VariableTableReady(*s)) {
    dialogs_.Message(std::string(kSymbolTableNotReady));
    return;
  }
  OpenView("Symbol Table");
}

void CommandRunner::OnViewCalculator() { Place(WindowCommand::kCalculator); }

void CommandRunner::OnViewDisplay() {
  sim::Simulator* m = Machine();
  if (!m) return;
  // The user interface's own flag, the machine's: a new machine starts
  // with the calculator window.
  m->SetDisplayShown(true);
  Place(WindowCommand::kDisplay);
}

void CommandRunner::OnViewCalcOnTop() {
  sim::Simulator* m = Machine();
  if (!m) return;
  // The user interface's own flag: the run thread never reads it.
  m->SetOnTop(!m->OnTop());
  Place(WindowCommand::kCalcOnTop);
}

void CommandRunner::OnDisplayClosed() {
  sim::Simulator* m = Machine();
  if (!m) return;
  m->SetDisplayShown(false);
  Place(WindowCommand::kDisplayClosed);
}

void CommandRunner::OnViewTraceLog() {
  Simulation* s = Sim();
  if (!s) return;
  std::unique_ptr<CZ80Disasm> names = SystemNames(*s);
  if (!s->Doc().AppPath().empty()) names->LoadAppSymbols(s->Doc().AppPath());
  dialogs_.TraceLog(s->Doc().TraceOptions(), std::move(names), s->Files());
}

void CommandRunner::OnViewIoBuffer() {
  if (Simulation* s = Sim()) dialogs_.IoBuffer(s->Doc(), s->Files());
}

void CommandRunner::ClearMonitor(bool flash) {
  Simulation* s = Sim();
  if (!s) return;
  // The monitor marks are atomic flag bits; the command acts only while the
  // machine stands still, so the views show the cleared store.
  sim::Simulator& m = s->Machine();
  if (flash) m.m_flash.ClearMonitor();
  else m.m_ram.ClearMonitor();
  s->Refresh();
}
void CommandRunner::OnViewClearFlashMonitor() { ClearMonitor(true); }
void CommandRunner::OnViewClearRamMonitor() { ClearMonitor(false); }

// ---- Load and Link ----

void CommandRunner::LoadFlash(FlashLoadKind kind) {
  Simulation* s = Sim();
  if (!s) return;
  const std::optional<std::string> path =
      kind == FlashLoadKind::kApplication
          ? dialogs_.OpenFileName("Load Application", {FlashImageFilter(), "All Files (*)"}, {})
          : s->AskOsImage();
  if (!path) return;
  FlashLoadResult result;
  const bool loaded = s->LoadFlashFile(*path, kind, &result) && result.application;
  // The status bar tells this load's outcome, never an earlier one's; a
  // system, loaded or not, leaves "Ready" as the progress bar ends.
  if (loaded) shell_.ShowStatus(AppLoadedText(*path, result));
  else if (kind == FlashLoadKind::kApplication) shell_.ShowStatus(AppNotLoadedText(*path));
}
void CommandRunner::OnLoadApplication() { LoadFlash(FlashLoadKind::kApplication); }
void CommandRunner::OnLoadOs() { LoadFlash(FlashLoadKind::kOperatingSystem); }

void CommandRunner::SendFile(bool application) {
  Simulation* s = Sim();
  if (!s) return;
  const std::string key = s->ModelKey();
  const auto path = dialogs_.OpenFileName(kLoadFileTitle, RamFileFilters(key), {});
  if (!path) return;
  // The link server moves the bytes into the current machine: this one.
  s->Session().MakeCurrentLinkMachine();
  CLinkFileSender sender(key, MachineTransferSwitches(s->Machine()), link_modules_);
  // The status bar tells this transfer's outcome, never an earlier one's;
  // a failure's reason follows in a box, a cancel is the user's own doing.
  const bool sent = dialogs_.Transfer(sender, *path, application);
  shell_.ShowStatus(sent ? FileSentText(*path) : FileNotSentText(*path));
  if (!sent && !sender.Cancelled()) dialogs_.Message(sender.ErrorText());
  s->Refresh();
}
void CommandRunner::OnLoadRamFile() { SendFile(false); }
void CommandRunner::OnLinkSendRamFile() { SendFile(false); }
void CommandRunner::OnLinkSendApplication() { SendFile(true); }

void CommandRunner::OnLinkSettings() {
  sim::Simulator* m = Machine();
  if (!m) return;
  LinkSettings d{m->CableType(), m->IsCableLinkOn(), m->CablePort()};
  // The run thread's cable poll reads them between two steps. After a
  // simulation has closed they wait in its kept machine for the next one,
  // which opens the cable when the link is on.
  if (dialogs_.LinkSettingsDialog(d))
    ChangeMachine([d](sim::Simulator& machine) {
      machine.SetCableType(d.cableType);
      machine.SetCableLink(d.link);
      machine.SetCablePort(d.port);
    });
  if (Simulation* s = Sim()) s->ApplyCableSettings();
}

// ---- Tools ----

void CommandRunner::OnToolsRecordSetup() {
  sim::Simulator* m = Machine();
  if (!m) return;
  if (auto path = dialogs_.SaveFileName("Select Keypress Recording File", kTextFilter, "txt", {})) m->SetRecordFile(*path);
}

void CommandRunner::OnToolsRecordStart() {
  Simulation* s = Sim();
  if (!s) return;
  sim::Simulator& m = s->Machine();
  // The file chosen in Setup's dialog (which asked) or the default name is
  // the recording's own: only the simulation's own files are refused.
  const std::string path = ResolveToolFile(m.RecordFile(), tools_folder_);
  if (!MayWrite(FileCommand::kKeyRecording, path, TargetFrom::kOwn)) return;
  if (!s->Keys().recorder.Start(m, path).ok()) {
    dialogs_.Message(kCannotRecord);
    return;
  }
  TellWhereScriptsApply(m);
}

void CommandRunner::OnToolsPlaySetup() {
  sim::Simulator* m = Machine();
  if (!m) return;
  KeyPlaySettings d{m->PlayMode(), m->PlayFile(), m->PlaySeconds(), m->Loop()};
  if (!dialogs_.KeyPlaySetup(d)) return;
  m->SetPlayFile(d.file);  // this thread's own
  ChangeMachine([d](sim::Simulator& machine) {
    machine.SetPlayMode(d.mode);
    machine.SetPlaySeconds(d.seconds);
    machine.SetLoop(d.loop);
  });
}

void CommandRunner::OnToolsPlayStart() {
  Simulation* s = Sim();
  if (!s) return;
  sim::Simulator* m = &s->Machine();
  keys::CalcKeys* keys = &s->Keys();
  // The script is read whole before any flag is set: a file that cannot be
  // read leaves the machine as it was, and the run thread never reads a
  // file that End closes.
  std::string text;
  if (!keys::KeyScriptPlayer::ReadScript(ResolveToolFile(m->PlayFile(), tools_folder_), &text).ok()) {
    dialogs_.Message(kCannotPlay);
    return;
  }
  const bool started = s->Session().RunJob([m, keys, text] {
    if (!PlaySecondsValid(m->PlaySeconds())) m->SetPlaySeconds(10);
    keys->player.SetScript(text);
    keys->player.Start(*m, m->IsAutoPlay(), m->Loop(), m->PlaySeconds());
    // Keys play with the system's timer slowed, so a key is not pressed
    // before the system has dealt with the one before; End restores it.
    m->m_pGateArray->SetSlowTimer();
  });
  if (started) TellWhereScriptsApply(*m);
}

void CommandRunner::TellWhereScriptsApply(const sim::Simulator& m) {
  // Recording and playing go on as elsewhere (End, Pause), so the user is
  // only told why no key is written or pressed.
  if (!keys::ScriptsApply(m)) shell_.ShowStatus(std::string(kScriptsK5Only));
}

void CommandRunner::OnToolsPause() {
  Simulation* s = Sim();
  if (!s) return;
  sim::Simulator* m = &s->Machine();
  s->Session().RunJob([m] { m->SetPaused(!m->Paused()); });
}

void CommandRunner::OnToolsPlayRecordEnd() {
  Simulation* s = Sim();
  if (!s) return;
  sim::Simulator* m = &s->Machine();
  keys::CalcKeys* keys = &s->Keys();
  if (m->IsPlaying()) {
    s->Session().RunJob([m, keys] {
      keys->player.End(*m);
      m->SetPaused(false);
    });
    return;
  }
  if (m->Recording()) keys->recorder.End(*m);
  s->Session().RunJob([m] { m->SetPaused(false); });
}

void CommandRunner::OnToolsMouseTracking() {
  // Playback reads it on the run thread.
  ChangeMachine([](sim::Simulator& m) { m.SetMouseTracking(!m.MouseTracking()); });
}

void CommandRunner::OnToolsSaveScreen() {
  sim::Simulator* m = Machine();
  if (!m) return;
  // The dialog has asked before replacing a file that stands.
  const auto path = dialogs_.SaveFileName("Save Calculator Screen", kImageFilter, "dat", {});
  if (!path || !MayWrite(FileCommand::kScreenImage, *path, TargetFrom::kOwn)) return;
  if (!SaveScreenImage(*path, m->m_lcd.Snapshot())) dialogs_.Message(SaveScreenFailedText(*path));
}

void CommandRunner::OnToolsDisplayScreen() {
  if (auto path = dialogs_.OpenFileName("Select Calculator Image File", kImageFilter, {})) {
    ScreenImage image{};
    size_t length = 0;
    if (!ReadScreenImage(*path, &image, &length)) dialogs_.Message(DisplayScreenFailedText(*path));
    else dialogs_.ShowScreenImage(image, *path);
  }
}

void CommandRunner::OnToolsCompareScreens() {
  const auto files = dialogs_.CompareScreens();
  if (!files) return;
  for (const std::string& m : CompareScreenFiles(files->first, files->second)) dialogs_.Message(m);
}

void CommandRunner::OnToolsAddDelay() {
  sim::Simulator* m = Machine();
  if (!m) return;
  const auto count = dialogs_.AddDelay(m->m_cpu.m_delayCount);
  if (count) ChangeMachine([c = *count](sim::Simulator& machine) { machine.m_cpu.m_delayCount = c; });
}

void CommandRunner::OnMonitorSave() {
  sim::Simulator* machine = Machine();
  if (!machine) return;
  sim::Simulator& m = *machine;
  // The dialog settles the file: Browse's dialog or its own question asked
  // before a file that stands is replaced.
  const auto answer = dialogs_.MonitorSave(m.m_flash, m.m_ram, tools_folder_, OpenFiles());
  if (!answer) return;
  const bool ram = answer->request.memType == 1;
  const sim::MemStore& store = ram ? static_cast<const sim::MemStore&>(m.m_ram) : m.m_flash;
  MonitorRange range;
  if (std::string msg = CheckMonitorRequest(answer->request, store, &range); !msg.empty()) {
    dialogs_.Message(msg);
    return;
  }
  if (!SaveMonitorFile(answer->file, store, ram, range)) dialogs_.Message(std::string(kMonitorCannotCreate));
}

void CommandRunner::OnMonitorLoad() {
  sim::Simulator* m = Machine();
  if (!m) return;
  // The monitor marks are atomic flag bits, set while the machine runs too.
  if (auto path = dialogs_.OpenFileName("Load Memory Monitor From a File", kTextFilter, {})) {
    const platform::Result r = LoadMonitorFile(*path, m->m_flash, m->m_ram);
    if (!r.ok()) dialogs_.Message(r.message());
  }
}

void CommandRunner::OnMonitorAnalyse() {
  Simulation* s = Sim();
  if (!s) return;
  // System names only: the analysis is not about one application.
  dialogs_.AnalyseMemory(s->Machine().m_flash, s->Machine().m_ram, SystemNames(*s), s->Files());
}

void CommandRunner::OnPort2Bit0() {
  // The input value is the machine's: switched between two steps, in a job
  // this thread waits for (so the flag it reads back is settled).
  ChangeMachine([](sim::Simulator& m) {
    sim::GatearrayBase& chip = *m.m_pGateArray;
    const uint8_t value = chip.InPort(2);
    m.SetPort2Bit0Off(!m.Port2Bit0Off());
    chip.SetInputValue(2, static_cast<uint8_t>(m.Port2Bit0Off() ? value & ~1u : value | 1u));
  });
  if (Simulation* s = Sim()) s->Refresh();
}

}  // namespace calcdbg
