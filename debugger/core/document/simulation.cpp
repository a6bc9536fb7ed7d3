#include "debugger/core/document/simulation.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "debugger/core/program/models.h"
#include "debugger/core/document/sim_doc.h"
#include "firmware/firmware_paths.h"
#include "idl/simlink.h"
#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

namespace {

constexpr char kLoadingOsText[] = "Loading OS code";
constexpr char kLoadingAppText[] = "Loading application";

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// A load's messages and progress, reported on the run thread: messages are
// kept until the job is done, progress goes to the host (which posts it).
class LoadReport final : public IFlashLoadHost {
 public:
  explicit LoadReport(SimulationHost& host) : host_(host) {}
  void Message(std::string_view text) override { Keep(text); }
  void Warning(std::string_view text) override { Keep(text); }
  void SetProgressPos(int32_t pos) override { host_.SetProgress(pos); }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::move(messages_);
  }

 private:
  void Keep(std::string_view text) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(text);
  }
  SimulationHost& host_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace

Simulation::Simulation(std::unique_ptr<sim::Simulator> machine, std::string modelKey, std::string programFolder,
                       sim::SessionHost& sessionHost, SimulationHost& host, sim::SessionOptions options)
    : host_(host), model_key_(std::move(modelKey)), program_folder_(std::move(programFolder)) {
  sim_ = machine.get();
  // Its own link server object, for the cable bridge: made before the run
  // thread that polls it starts.
  link_object_ = sim_->CreateLinkObject();
  session_ = std::make_unique<sim::MachineSession>(std::move(machine), sessionHost, options);
  session_->MakeCurrentLinkMachine();
  doc_ = std::make_unique<CSimDoc>(*session_);
  keys_ = std::make_unique<keys::CalcKeys>(program_folder_);
}

Simulation::~Simulation() { End(); }

AppState MachineState(sim::Simulator& m) {
  AppState s;
  s.simulator = true;
  s.playing = m.IsPlaying();
  s.recording = m.Recording();
  s.paused = m.Paused();
  s.mouse_tracking = m.MouseTracking();
  s.port2_bit0_off = m.Port2Bit0Off();
  s.on_top = m.OnTop();
  return s;
}

AppState Simulation::State() const {
  if (ended_) return AppState{};
  AppState s = MachineState(*sim_);
  s.document = true;
  s.running = session_->IsRunning();
  const DebuggerModel* model = FindDebuggerModel(model_key_);
  s.qwk3_menu = model && model->pauseItem;
  s.io_trace = doc_->IoBuffer().IsEnabled();
  return s;
}

std::string Simulation::DocumentTitle() const { return path_.empty() ? model_key_ : GetPathFileName(path_); }

SimulationFiles Simulation::Files() const {
  if (ended_) return {};
  const keys::KeyRecorder& recorder = keys_->recorder;
  return {path_, StateFile(), recorder.Recording() ? recorder.Path() : std::string()};
}

std::string Simulation::StateFile() const { return ended_ ? std::string() : state_file_; }

void Simulation::SetPath(std::string path) {
  path_ = std::move(path);
  // A name whose state file would be the file itself or a default state
  // file keeps its state nowhere.
  const bool nowhere = path_.empty() || FindStateClash(path_, program_folder_).kind != StateClash::kNone;
  state_file_ = nowhere ? std::string() : StateFilePathFor(path_);
}

std::string Simulation::DefaultState() const { return DefaultStatePath(program_folder_, model_key_); }

void Simulation::StartNew() {
  doc_->SetModifiedFlag();
  Refresh();
  StartFromDefaultState(*this, DefaultState());
  Refresh();
  // A cable link the user switched on before goes on with this machine.
  if (sim_->IsCableLinkOn()) ApplyCableSettings();
}

bool Simulation::OpenFile(const std::string& path) {
  const DocLoadResult read = doc_->LoadFile(path);
  if (read.status == DebuggerFileRead::kBadMagic) {
    // A file that could not be read is named by its reason already; the
    // wrong-magic text gets the file's name after it.
    std::string text = read.message.empty() ? "Unable to read " + path : read.message;
    if (read.message == kBadMagicText) text += "\n" + path;
    Message(text);
    return false;
  }
  // A file cut short keeps the records read before the end; the user is told.
  if (read.status == DebuggerFileRead::kCut) Message(read.message);
  SetPath(path);
  doc_->SetModifiedFlag(false);
  LoadCalcState(*this, path_, DefaultState(), program_folder_);
  Refresh();
  if (sim_->IsCableLinkOn()) ApplyCableSettings();
  return true;
}

StateLoad Simulation::LoadState(const std::string& path, std::string* error) {
  // Only a file that does not stand is missing. One that stands but cannot
  // be opened (no read permission, a link that leads nowhere) is refused as
  // a damaged one is, and the end asks before replacing it. The loader
  // refuses what is no disk file (a FIFO) before it opens it.
  if (!FileStands(path)) return StateLoad::kMissing;
  const platform::Result loaded = session_->LoadStateFile(path);
  if (loaded.ok()) {
    own_states_.push_back(path);
    return StateLoad::kLoaded;
  }
  *error = StateRefusedText(path, loaded.message());
  refused_states_.push_back(path);
  return StateLoad::kUnreadable;
}

void Simulation::Message(const std::string& text) { host_.Dialogs().Message(text); }

void Simulation::RebuildMachine() {
  session_->RunJob([this] { sim_->ResetMachine(); });
}

bool Simulation::Confirm(const WriteCheck& check) {
  return ConfirmFileWrite(
      check, [this](const std::string& text) { Message(text); },
      [this](const std::string& text) { return host_.Dialogs().AskYesNo(text); });
}

bool Simulation::WriteStateAtEnd(bool mayKeep) {
  if (ended_) return true;
  const std::string state = StateFile();
  if (state.empty()) return true;  // never saved, or its state is kept nowhere
  // A state file that stood but could not be read at the start, or that
  // stands now but is neither the one loaded nor one saved with, is
  // another's until the user says otherwise; No keeps it and the end goes on.
  auto among = [&](const std::vector<std::string>& files) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return SameFile(f, state); });
  };
  if (!Confirm(CheckStateAtEnd(state, among(own_states_), among(refused_states_), Files()))) return true;
  // The state is written while the run thread stands still. A run stopped
  // for it is suspended, not ended: the views never hear of that stop, and
  // the run goes on as it was when the user keeps the simulation.
  bool suspended = false;
  if (!session_->Suspend(&suspended)) {
    Message(NotStoppedText(state));
    return true;
  }
  if (session_->SaveStateFile(state).ok()) return true;
  Message(StateNotSavedText(state));
  if (!mayKeep || host_.Dialogs().AskYesNo(EndAnywayText(state))) return true;
  if (suspended) session_->Resume();
  return false;
}

bool Simulation::PrepareEnd() {
  if (ended_ || state_written_) return true;
  state_written_ = WriteStateAtEnd(true);
  return state_written_;
}

DebuggerFileSave Simulation::SaveFacts(const std::string& path) const {
  return {path, model_key_, program_folder_, Files(), own_states_};
}

bool Simulation::MaySaveAs(const std::string& path) { return Confirm(CheckDebuggerFileSave(SaveFacts(path))); }

std::string Simulation::ProposedName() const {
  const DebuggerModel* m = FindDebuggerModel(model_key_);
  const std::string name = DocumentTitle() + (m ? std::string(m->extension) : std::string());
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  const std::string proposed = (here / name).string();
  // In the program folder the title names a default state file.
  if (CheckDebuggerFileSave(SaveFacts(proposed)).verdict != WriteVerdict::kRefuse) return proposed;
  const std::string documents = host_.DocumentsFolder();
  return documents.empty() ? name : (std::filesystem::path(documents) / name).string();
}

bool Simulation::Save(bool askPath) {
  if (ended_) return false;
  std::string path = path_;
  const DebuggerModel* m = FindDebuggerModel(model_key_);
  if (askPath || path.empty()) {
    std::vector<std::string> filters;
    if (m) filters.emplace_back(m->filter);
    filters.emplace_back("All Files (*)");
    const std::string suffix = m ? std::string(m->extension.substr(1)) : std::string();
    const auto chosen = host_.Dialogs().SaveFileName("Save As", filters, suffix, path_.empty() ? ProposedName() : path_);
    if (!chosen) return false;
    path = *chosen;
  }
  if (!MaySaveAs(path)) return false;
  if (const platform::Result saved = doc_->SaveFile(path); !saved.ok()) {
    Message("Unable to save " + path + "\n" + saved.message());
    return false;
  }
  SetPath(path);
  // The state file that goes with the name, when it stands, is its own now:
  // the user agreed, or it came with the debugger file replaced. One that
  // does not stand is not claimed: a file made there later is another's.
  if (std::string state = StateFile(); !state.empty() && FileStands(state)) own_states_.push_back(std::move(state));
  host_.Remember(path_);
  return true;
}

void Simulation::End() {
  if (ended_) return;
  // A key recording's file closes with the simulation.
  keys_->recorder.End(*sim_);
  session_->Stop();
  if (!state_written_) WriteStateAtEnd(false);
  ended_ = true;
  // The document lets go of the machine's pointers to its trace and log
  // while the session still steps it; then nothing steps the machine.
  doc_.reset();
  session_->Close();
  // What is kept of the machine is reset; its key playing and recording
  // ended with the simulation.
  machine_kept_ = session_->ResetClosedMachine();
  if (machine_kept_) {
    sim_->SetPlaying(false);
    sim_->SetRecording(false);
    sim_->SetPaused(false);
  }
}

void Simulation::ApplyCableSettings() {
  if (ended_) return;
  sim::Simulator* m = sim_;
  if (!m->m_pLink) {
    if (!m->IsCableLinkOn()) return;
    session_->RunJob([m] { m->SetCableLink(false); });
    Message(NoLinkServerText(link_object_));
    return;
  }
  // Opening, probing or closing a cable is device I/O: the run thread does
  // it, as it does the cable's polls.
  session_->RunJob([m] {
    if (m->m_pLink) m->m_pLink->SetCablePort(ServerCablePort(m->IsCableLinkOn(), m->CablePort()), m->CableType());
  });
}

std::string NoLinkServerText(HRESULT made) {
  return std::string("The link to a calculator stays off: Calcdbg's link server \"") + kSimLinkProgId +
         "\" could not be made (" + platform::HresultCode(made) +
         "). Register it with \"calcdbg -RegServer\" and start a new simulation.";
}

std::optional<std::string> Simulation::AskOsImage() {
  std::string folder;
  if (const auto* fw = firmware::FindDefaultFirmware(model_key_)) folder = GetPathFolder(std::string(fw->hexPath));
  return host_.Dialogs().OpenFileName("Load operating system code", {"Intel Hex (*.hex)"}, folder);
}

void Simulation::LoadOperatingSystem() {
  if (ended_) return;
  if (const auto path = AskOsImage()) LoadFlashFile(*path, FlashLoadKind::kOperatingSystem, nullptr);
}

bool Simulation::LoadFlashFile(const std::string& path, FlashLoadKind kind, FlashLoadResult* out) {
  if (ended_) return false;
  // A load needs the machine standing still.
  if (!session_->Stop()) return false;
  const bool os = kind == FlashLoadKind::kOperatingSystem;
  host_.BeginProgress(os ? kLoadingOsText : kLoadingAppText);
  host_.BusyCursor(true);
  LoadReport report(host_);
  FlashLoadResult result;
  const std::string ext = ExtensionOf(path);
  const bool ran =
      session_->RunJob([&] { result = LoadFlashImage(*sim_, doc_->LoadMod(), path, ext, kind, report); });
  host_.BusyCursor(false);
  for (const std::string& m : report.Take()) Message(m);
  if (ran && result.written && !result.application) {
    // A fresh system boots, and the booted machine becomes the model's
    // default state, so the next File New starts from it. A boot that a
    // breakpoint or watch point cut short leaves the default as it was: the
    // developer debugs the boot in this simulation. Without a run thread the
    // system is kept as loaded (a Go with one boots it).
    switch (sim::BootAfterOsLoad(*session_)) {
      case sim::BootEnd::kCutShort: Message(BootCutShortText(DefaultState())); break;
      case sim::BootEnd::kNotStopped: Message(NotStoppedText(DefaultState())); break;
      case sim::BootEnd::kRanThrough:
      case sim::BootEnd::kNotRun: WriteDefaultState(); break;
    }
  }
  if (ran && result.written && result.application) session_->RunJob([this] { sim_->FinishAppLoad(); });
  if ((result.written && result.application) || result.noRoom) {
    // The symbols go with the application just placed, and with one that
    // did not fit; a file the loader refused, with the flash unchanged,
    // leaves the path and symbols of the application before.
    if (const platform::Result set = doc_->SetAppPath(AppPathOf(path)); set.ok()) doc_->m_bReloadSymbols = true;
    else Message(set.message() + "\n" + path);
  }
  host_.EndProgress();
  Refresh();
  if (out) *out = result;
  return ran && result.written;
}

void Simulation::WriteDefaultState() {
  const std::string def = DefaultState();
  // The boot's own file, unless it is one of the open simulation's files.
  if (!Confirm(CheckFileWrite(FileCommand::kDefaultState, def, TargetFrom::kOwn, Files()))) return;
  if (!session_->Stop()) Message(NotStoppedText(def));
  else if (!session_->SaveStateFile(def).ok()) Message(DefaultNotSavedText(def));
}

void Simulation::Refresh() {
  if (ended_) return;
  // The views read what the machine published; nothing waits here.
  host_.RefreshViews();
}

}  // namespace calcdbg
