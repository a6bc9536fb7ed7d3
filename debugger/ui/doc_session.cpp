#include "debugger/ui/doc_session.h"

#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <mutex>
#include <vector>

#include "debugger/core/flash_loader.h"
#include "firmware/firmware_paths.h"
#include "debugger/core/sim_doc.h"
#include "debugger/core/view_breakpoints.h"
#include "debugger/core/view_machine.h"
#include "debugger/ui/calc_wnd.h"
#include "debugger/ui/debug_views.h"
#include "debugger/ui/main_frame.h"
#include "debugger/ui/record_dialogs.h"
#include "debugger/ui/sim_app.h"
#include "debugger/ui/ui_service.h"
#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

namespace {

constexpr char kLoadingOsText[] = "Loading OS code";
constexpr char kLoadingAppText[] = "Loading application";
// The dialog's own name for its files, then the patterns the dialog matches.
constexpr std::string_view kAppFilter = "Flash Application (.app;.hex;.q5k;.k3k) (*.app *.hex *.q5k *.k3k)";

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A load's messages and progress, reported on the run thread: messages are
// kept until the job is done, progress is posted to the main frame.
class LoadReport final : public IFlashLoadHost {
 public:
  explicit LoadReport(CMainFrame* frame) : frame_(frame) {}
  void Message(std::string_view text) override { Keep(text); }
  void Warning(std::string_view text) override { Keep(text); }
  void SetProgressPos(int32_t pos) override {
    QPointer<CMainFrame> frame = frame_;
    if (!frame) return;
    QMetaObject::invokeMethod(
        frame.data(), [frame, pos] {
          if (frame) frame->SetProgressPos(pos);
        },
        Qt::QueuedConnection);
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::move(messages_);
  }

 private:
  void Keep(std::string_view text) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(text);
  }
  QPointer<CMainFrame> frame_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace

class DocSession::Lcd final : public LcdImageSource {
 public:
  explicit Lcd(Simulator& sim) : sim_(sim) {}
  bool HasImage() const override { return true; }
  bool DisplayOn() const override { return sim_.m_lcd.IsDisplayOn(); }
  LcdImage Snapshot() const override { return sim_.m_lcd.Snapshot(); }

 private:
  Simulator& sim_;
};

// The document's breakpoint list as the code views mark and edit it.
class DocSession::Marks final : public ViewBreakpoints {
 public:
  explicit Marks(BreakpointBook& book) : book_(book) {}
  BreakpointMark FindBreakpoint(uint8_t ram, int32_t page, uint16_t address, int32_t* index) override {
    size_t i = 0;
    const int32_t found = book_.FindBreakpoint(ram, static_cast<uint8_t>(page), address, &i);
    if (index) *index = static_cast<int32_t>(i);
    return found == kFoundEnabled ? BreakpointMark::kEnabled
           : found == kFoundDisabled ? BreakpointMark::kDisabled
                                     : BreakpointMark::kNone;
  }
  void AddBreakpoint(uint8_t ram, int32_t page, uint16_t address, bool enabled) override {
    book_.AddBreakpoint(ram, static_cast<uint8_t>(page), address, enabled ? 1 : 0);
  }
  void RemoveBreakpoint(int32_t index) override {
    if (index >= 0) book_.RemoveBreakpoint(static_cast<size_t>(index));
  }
  void EnableBreakpoint(int32_t index) override {
    if (index >= 0) book_.EnableBreakpoint(static_cast<size_t>(index));
  }
  void DisableBreakpoint(int32_t index) override {
    if (index >= 0) book_.DisableBreakpoint(static_cast<size_t>(index));
  }

 private:
  BreakpointBook& book_;
};

DocSession::DocSession(CSimApp& app, std::unique_ptr<Simulator> machine, std::string model_key,
                       std::string program_folder, sim::SessionOptions options)
    : app_(app), model_key_(std::move(model_key)), program_folder_(std::move(program_folder)) {
  if (program_folder_.empty()) program_folder_ = app_.GetProgramFolder();
  sim_ = machine.get();
  session_ = std::make_unique<sim::MachineSession>(std::move(machine), app_, options);
  session_->MakeCurrentLinkMachine();
  doc_ = std::make_unique<CSimDoc>(*session_);
  lcd_ = std::make_unique<class Lcd>(*sim_);
  BuildWindows();
}

DocSession::~DocSession() { EndSimulation(); }

void DocSession::BuildWindows() {
  keys_ = std::make_unique<keys::CalcKeys>(program_folder_);
  calc_wnd_ = std::make_unique<CCalcWnd>(*sim_, *keys_, app_.m_windowLayout, app_.MainFrame());
  if (const ModelInfo* m = FindModel(model_key_)) calc_wnd_->setWindowTitle(QString::fromUtf8(m->title.data(), m->title.size()));
  view_machine_ = std::make_unique<ViewMachine>(*session_);
  marks_ = std::make_unique<Marks>(*doc_);
  ViewContext ctx;
  ctx.machine = view_machine_.get();
  ctx.breakpoints = marks_.get();
  ctx.ui = &app_.Ui();
  ctx.model_key = model_key_;
  ctx.program_folder = program_folder_;
  ctx.open_frame = [this](const std::string& title) {
    if (CMainFrame* f = app_.MainFrame()) f->OpenView(title);
  };
  ctx.take_symbol_reload = [this]() -> std::optional<std::string> {
    if (!doc_ || !doc_->m_bReloadSymbols) return std::nullopt;
    doc_->m_bReloadSymbols = false;
    return doc_->AppPath();
  };
  ctx.is_running = [this] { return session_ && session_->IsRunning(); };
  views_ = std::make_unique<CDebugViews>(ctx);
}

AppState DocSession::State() const {
  AppState s;
  s.document = s.simulator = doc_ != nullptr;
  s.running = session_ && session_->IsRunning();
  const ModelInfo* model = FindModel(model_key_);
  s.qwk3_menu = model && model->secondModel;
  // The key flags change only on this thread or in a job it waits for.
  if (const Simulator* m = session_ ? session_->Machine() : nullptr) {
    s.playing = m->m_bPlaying.load() != 0;
    s.recording = m->m_bRecording != 0;
    s.paused = m->m_bPaused != 0;
    s.mouse_tracking = m->m_bMouseTracking != 0;
    s.port2_bit0_off = m->m_bPort2Bit0Off != 0;
  }
  s.io_trace = doc_ && doc_->IoBuffer().IsEnabled();
  return s;
}

std::string DocSession::DocumentTitle() const { return path_.empty() ? model_key_ : FileNameOf(path_); }

std::string DocSession::DefaultState() const { return DefaultStatePath(program_folder_, model_key_); }

void DocSession::StartNew() {
  doc_->SetModifiedFlag();
  Refresh();
  StartFromDefaultState(*this, DefaultState());
  Refresh();
}

bool DocSession::OpenFile(const std::string& path) {
  const DocLoadResult read = doc_->LoadFile(path);
  if (read.status == DebuggerFileRead::kBadMagic) {
    // A file that could not be read is named by its reason already; the
    // wrong-magic text gets the file's name after it.
    std::string text = read.message.empty() ? "Unable to read " + path : read.message;
    if (read.message == kBadMagicText) text += "\n" + path;
    app_.Ui().Message(Parent(), text);
    return false;
  }
  // A file cut short keeps the records read before the end; the user is told.
  if (read.status == DebuggerFileRead::kCut) app_.Ui().Message(Parent(), read.message);
  path_ = path;
  doc_->SetModifiedFlag(false);
  LoadCalcState(*this, path_, DefaultState());
  Refresh();
  return true;
}

StateLoad DocSession::LoadState(const std::string& path, std::string* error) {
  // What cannot be opened falls back to the default state; access() does not
  // open, so a FIFO cannot hold it (the load then refuses it with a reason).
  if (::access(path.c_str(), R_OK) != 0) return StateLoad::kMissing;
  std::string why;
  if (session_->LoadStateFile(path, &why)) return StateLoad::kLoaded;
  *error = "Unable to read calculator file " + path + "\n" + why;
  return StateLoad::kUnreadable;
}

void DocSession::Message(const std::string& text) { app_.Ui().Message(Parent(), text); }

void DocSession::RebuildMachine() {
  session_->RunJob([this] { sim_->ResetMachine(); });
}

bool DocSession::SaveCalcState() {
  if (!doc_ || path_.empty()) return true;
  const std::string state = StateFilePathFor(path_);
  // The state is written only while the run thread stands still.
  std::string why;
  if (!session_->Stop() || !session_->SaveStateFile(state, &why)) {
    app_.Ui().Message(Parent(), StateNotSavedText(state));
    return false;
  }
  return true;
}

bool DocSession::Save(bool ask_path) {
  if (!doc_) return false;
  std::string path = path_;
  if (ask_path || path.empty()) {
    const ModelInfo* m = FindModel(model_key_);
    std::vector<std::string> filters;
    if (m) filters.emplace_back(m->filter);
    filters.emplace_back("All Files (*)");
    const std::string suffix = m ? std::string(m->extension.substr(1)) : std::string();
    const auto chosen = app_.Ui().SaveFileName(Parent(), "Save As", filters, suffix);
    if (!chosen) return false;
    path = *chosen;
  }
  std::string why;
  if (!doc_->SaveFile(path, &why)) {
    app_.Ui().Message(Parent(), "Unable to save " + path + "\n" + why);
    return false;
  }
  path_ = path;
  app_.AddRecentFile(QString::fromStdString(path_));
  return true;
}

void DocSession::CloseDocument() {
  if (!doc_) return;
  if (session_) session_->Stop();
  SaveCalcState();
  views_.reset();
  doc_.reset();
  if (calc_wnd_) calc_wnd_->hide();
}

void DocSession::EndSimulation() {
  CloseDocument();
  if (session_) session_->Close();
  views_.reset();
  calc_wnd_.reset();
  view_machine_.reset();
  marks_.reset();
  lcd_.reset();
  session_.reset();
  sim_ = nullptr;
}

QWidget* DocSession::Parent() const { return app_.MainFrame(); }

void DocSession::ShowCalculatorWindow() {
  // Shown beside the Display window too: the keys are on the face.
  if (!calc_wnd_) return;
  calc_wnd_->show();
  calc_wnd_->raise();
}

void DocSession::OnKey(int qt_key, bool down, bool auto_repeat) {
  if (calc_wnd_) calc_wnd_->HandleKey(qt_key, false, down, auto_repeat);
}

QWidget* DocSession::CreateView(const std::string& title, QWidget* parent) {
  if (!views_) return nullptr;
  QWidget* v = views_->Create(title, parent);
  if (v) views_->RefreshAll();
  return v;
}

void DocSession::Execute(Cmd id) {
  if (!doc_) return;
  // Without a run thread nothing can run: no new thread is tried, the user
  // is told again.
  if ((id == Cmd::kDebugGo || id == Cmd::kDebugStepOver) && !HasRunThread()) {
    app_.Ui().Message(Parent(), kNoThreadText);
    return;
  }
  switch (id) {
    case Cmd::kDebugGo: doc_->Go(); break;
    case Cmd::kDebugStop: doc_->Stop(); break;
    case Cmd::kDebugStep: StepCommand(false); break;
    case Cmd::kDebugStepOver: StepCommand(true); break;
    case Cmd::kDebugBreakpoints: {
      CBreakpointDlg dlg(*doc_, app_.Ui(), Parent());
      dlg.exec();
      // The code views mark the breakpoints: they show the list as it now is
      // (closed with OK or Escape, the changes are made either way).
      Refresh();
      break;
    }
    case Cmd::kDebugWatchpoints: {
      CAddrWatchDlg dlg(*doc_, app_.Ui(), Parent());
      dlg.exec();
      break;
    }
    case Cmd::kLoadOs: LoadOperatingSystem(); break;
    case Cmd::kLoadApplication: LoadApplication(); break;
    case Cmd::kFileSave: Save(false); break;
    case Cmd::kFileSaveAs: Save(true); break;
    case Cmd::kViewClearFlashMonitor:
    case Cmd::kViewClearRamMonitor:
      // The monitor marks are atomic flag bits; the command acts only while
      // the machine stands still, so the views show the cleared store.
      if (sim_) {
        MemStore& store = id == Cmd::kViewClearFlashMonitor ? static_cast<MemStore&>(sim_->m_flash) : sim_->m_ram;
        store.ClearMonitor();
      }
      Refresh();
      break;
    case Cmd::kPort2Bit0:
      // The input value is the machine's: switched between two steps, in a
      // job this thread waits for (so the flag it reads back is settled).
      if (session_ && sim_) {
        session_->RunJob([m = sim_] {
          GatearrayBase& chip = *m->m_pGateArray;
          const uint8_t value = chip.InPort(2);
          m->m_bPort2Bit0Off = m->m_bPort2Bit0Off ? 0 : 1;
          chip.SetInputValue(2, static_cast<uint8_t>(m->m_bPort2Bit0Off ? value & ~1u : value | 1u));
        });
      }
      Refresh();
      break;
    case Cmd::kDebugIoTrace: {
      // The cable poll reads the switch between steps; the log keeps what it
      // holds when logging goes off.
      CIOBuffer& log = doc_->IoBuffer();
      log.SetEnabled(!log.IsEnabled());
      break;
    }
    default: break;
  }
}

void DocSession::LoadOperatingSystem() {
  if (!doc_) return;
  // The dialog opens where our firmware's images are.
  std::string folder;
  if (const auto* fw = firmware::FindDefaultFirmware(model_key_)) folder = GetPathFolder(std::string(fw->hexPath));
  const auto path = app_.Ui().OpenFileNameIn(Parent(), "Load operating system code", {"Intel Hex (*.hex)"}, folder);
  if (!path) return;
  LoadFlashFile(*path, FlashLoadKind::kOperatingSystem);
}

void DocSession::LoadApplication() {
  if (!doc_) return;
  const auto path = app_.Ui().OpenFileName(Parent(), "Load Application",
                                           {std::string(kAppFilter), "All Files (*)"});
  if (!path) return;
  LoadFlashFile(*path, FlashLoadKind::kApplication);
}

bool DocSession::LoadFlashFile(const std::string& path, FlashLoadKind kind) {
  if (!doc_ || !session_) return false;
  // A load needs the machine standing still.
  if (!session_->Stop()) return false;
  CMainFrame* frame = app_.MainFrame();
  const bool os = kind == FlashLoadKind::kOperatingSystem;
  if (frame) frame->BeginProgress(QString::fromLatin1(os ? kLoadingOsText : kLoadingAppText), 0, 100);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LoadReport report(frame);
  FlashLoadResult result;
  const std::string ext = ExtensionOf(path);
  const bool ran = session_->RunJob(
      [&] { result = LoadFlashImage(*sim_, doc_->LoadMod(), path, ext, kind, report); });
  QApplication::restoreOverrideCursor();
  for (const std::string& m : report.Take()) app_.Ui().Message(Parent(), m);
  if (ran && result.written && !result.application) {
    // A fresh system boots, and the booted machine becomes the model's
    // default state, so the next File New starts from it.
    const bool still = sim::BootAfterOsLoad(*session_) || session_->Stop();
    const std::string def = DefaultState();
    std::string why;
    if (!still || !session_->SaveStateFile(def, &why)) app_.Ui().Message(Parent(), DefaultNotSavedText(def));
  }
  if (ran && result.written && result.application) session_->RunJob([this] { sim_->FinishAppLoad(); });
  if (kind == FlashLoadKind::kApplication || result.application) {
    // The symbols go with the file just chosen, even when it did not fit.
    std::string why;
    if (doc_->SetAppPath(AppPathOf(path), &why)) doc_->m_bReloadSymbols = true;
    else app_.Ui().Message(Parent(), why + "\n" + path);
  }
  if (frame) frame->EndProgress();
  Refresh();
  return ran && result.written;
}

// Step, and Step Over of anything but a call: one instruction on the run
// thread, then the views. Step Over of a call runs; its stop notice refreshes.
void DocSession::StepCommand(bool over) {
  ShowCalculatorWindow();
  sim::StopRecord record;
  bool ran = false;
  const bool stepped = over ? doc_->StepOver(&ran, &record) : doc_->Step(&record);
  if (!stepped || ran) return;
  if (!record.message.empty()) app_.Ui().Message(Parent(), record.message);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Refresh();
  QApplication::restoreOverrideCursor();
}

void DocSession::Refresh() {
  if (!doc_) return;
  doc_->RefreshBankInfo();
  if (views_) views_->RefreshAll();
  if (calc_wnd_) calc_wnd_->InvalidateLcdArea();
  if (refresh_) refresh_();
}

void DocSession::OnSimStopped() {
  if (!doc_) return;
  Refresh();
}

LcdImageSource* DocSession::Lcd() { return lcd_.get(); }

TraceSources DocSession::Trace() {
  if (!doc_) return {};
  return {&doc_->TraceOptions(), &sim_->m_flash, &sim_->m_ram, doc_->AppPath(), program_folder_};
}

LinkSendSources DocSession::LinkSend() {
  Simulator* sim = session_->Machine();
  if (!sim) return {};
  // The link server moves the bytes into the current machine: this one.
  session_->MakeCurrentLinkMachine();
  return {MachineTransferSwitches(*sim), MakeLinkModule};
}

CIOBuffer* DocSession::IoLog() { return doc_ ? &doc_->IoBuffer() : nullptr; }

void DocSession::SetModified() {
  if (doc_) doc_->SetModifiedFlag();
}

}  // namespace calcdbg
