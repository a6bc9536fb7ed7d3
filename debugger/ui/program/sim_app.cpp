#include "debugger/ui/program/sim_app.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <iostream>

#include "debugger/core/program/models.h"
#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/program/link_server.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/qt_settings_store.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/document/command_dialogs.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/document/simulation_lifecycle.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "debugger/ui/program/ui_calls.h"
#include "debugger/ui/windows/start_windows.h"
#include "debugger/ui/program/ui_service.h"
#include "platform/errorinfo.h"
#include "sim/link/cable_bridge.h"
#include "sim/link/sim_link.h"

namespace calcdbg {

namespace {

constexpr int kRecentFiles = 4;
// How soon a lifecycle command that arrived inside a wait for the run thread,
// or while another command was under way, is tried again.
constexpr int kDeferMs = 10;
// How long a program started with -Embedding waits for its first client.
constexpr int kEmbeddingGraceMs = 60000;
const QString kRecentGroup = QStringLiteral("ORVELL Debugger/Recent File List");

QSettings UserSettings() {
  return QSettings(CalcdbgSettingsFormat(), QSettings::UserScope, QString::fromUtf8(kOrganisation.data()),
                   QString::fromUtf8(kAppTitle.data()));
}

}  // namespace

// Marks a File New, Open, Close or Exit in progress.
class CSimApp::LifecycleScope {
 public:
  explicit LifecycleScope(CSimApp& app) : app_(app), entered_(!app.lifecycle_busy_) {
    if (entered_) app_.lifecycle_busy_ = true;
  }
  ~LifecycleScope() {
    if (entered_) app_.lifecycle_busy_ = false;
  }
  bool Entered() const { return entered_; }

 private:
  CSimApp& app_;
  bool entered_;
};

// Marks a command under way (not one of the lifecycle commands, which guard
// themselves with LifecycleScope and wait for it).
class CSimApp::CommandScope {
 public:
  CommandScope(CSimApp& app, Cmd id) : app_(app), counted_(!EndsSimulation(id)) {
    if (counted_) ++app_.commands_running_;
  }
  ~CommandScope() {
    if (counted_) --app_.commands_running_;
  }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  static bool EndsSimulation(Cmd id) {
    return id == Cmd::kFileNew || id == Cmd::kFileOpen || id == Cmd::kFileClose || id == Cmd::kAppExit;
  }
  CSimApp& app_;
  bool counted_;
};

CSimApp::CSimApp(StartOptions options) : options_(options) {
  StartUiCalls();
  if (options_.ui) {
    ui_ = options_.ui;
  } else {
    own_ui_ = std::make_unique<QtUiService>();
    ui_ = own_ui_.get();
  }
  dialogs_ = std::make_unique<QtCommandDialogs>(*this);
  SetLifecycle(options_.lifecycle);
}

CSimApp::~CSimApp() {
  if (!exited_) ExitInstance();
}

SimulationLifecycle* CSimApp::OwnSimulations() const { return own_lifecycle_.get(); }

void CSimApp::SetLifecycle(Lifecycle* lifecycle) {
  if (!lifecycle && !own_lifecycle_) own_lifecycle_ = std::make_unique<SimulationLifecycle>(*this, options_.program_folder);
  lifecycle_ = lifecycle ? lifecycle : own_lifecycle_.get();
  runner_ = std::make_unique<CommandRunner>(*lifecycle_, static_cast<CommandShell&>(*this), *dialogs_, ToolFilesFolder());
}

AppState CSimApp::State() const { return lifecycle_->State(); }

CommandDialogs& CSimApp::Dialogs() { return *dialogs_; }

bool CSimApp::RunCommand(Cmd id) {
  CommandScope scope(*this, id);
  return calcdbg::RunCommand(id, lifecycle_->State(), *runner_);
}

bool CSimApp::InitInstance(const CommandLine& cl) {
  // A program started only to serve the link class is no use without it; a
  // user's start goes on (another Calcdbg may be serving other programs).
  if (!RegisterClassObjects() && cl.embedding) return false;

  const ProgramVersion v = GetProgramVersion();
  settings_ = std::make_unique<QtSettingsStore>(QtSettingsStore::GroupFor(v.major, v.minor));
  LoadRecentFiles();
  m_windowLayout.Load(*settings_);

  main_frame_ = std::make_unique<CMainFrame>(*this);
  const Rect r = m_windowLayout.GetMainWndRect();
  if (r.right > r.left && r.bottom > r.top) {
    main_frame_->move(r.left, r.top);
    main_frame_->resize(r.right - r.left, r.bottom - r.top);
  }

  if (cl.embedding) {
    // Started by another program to serve the link class: stay hidden. A
    // program that started us and vanished before connecting would
    // otherwise leave us running for good.
    embedded_ = true;
    QTimer::singleShot(kEmbeddingGraceMs, this, [this] {
      if (LinkClients() == 0) OnLinkClientsGone();
    });
    StartedUp();
    return true;
  }
  if (!cl.file.empty()) {
    LifecycleScope scope(*this);
    if (!lifecycle_->OpenDocument(cl.file)) return false;
    AddRecentFile(QString::fromStdString(cl.file));
    main_frame_->ShowDocumentToolBar();
  }
  if (options_.splash) ShowSplash();

  CDisplayWnd::Links links;
  links.lcd = [this]() -> LcdImageSource* {
    OpenSimulation* open = lifecycle_->Open();
    return open ? &open->Lcd() : nullptr;
  };
  links.key = [this](int qt_key, bool down, bool auto_repeat) {
    if (OpenSimulation* open = lifecycle_->Open()) open->OnKey(qt_key, down, auto_repeat);
  };
  links.closed = [this] { OnDisplayClosed(); };
  m_displayWnd = std::make_unique<CDisplayWnd>(std::move(links), m_windowLayout);
  main_frame_->show();
  m_pLastImageWnd = nullptr;
  StartedUp();
  return true;
}

void CSimApp::StartedUp() {
  std::lock_guard lock(started_m_);
  started_ = true;
  started_cv_.notify_all();
}

void CSimApp::ShowSplash() {
  m_splashWnd = std::make_unique<CSplashWnd>();
  m_splashWnd->show();
  PumpMessagesFor(static_cast<uint16_t>(options_.splash_ms));
  m_splashWnd->hide();
}

int CSimApp::ExitInstance() {
  if (exited_) return 0;
  exited_ = true;
  StartedUp();  // calls still waiting run (and find no simulation)
  // The settings file is the layout's own, but never the open simulation's
  // debugger or state file (the end below writes that).
  Simulation* open = lifecycle_->Current();
  if (settings_ && ConfirmFileWrite(CheckFileWrite(FileCommand::kLayout, settings_->FilePath(), TargetFrom::kOwn,
                                                   open ? open->Files() : SimulationFiles{}),
                                    *ui_, main_frame_.get())) {
    m_windowLayout.Save(*settings_);
    settings_->Sync();
    SaveRecentFiles();
  }
  // The simulation's machine session ends its own run thread.
  lifecycle_->EndSimulation();
  RevokeClassObjects();
  image_windows_.clear();
  m_displayWnd.reset();
  m_splashWnd.reset();
  main_frame_.reset();
  return 0;
}

bool CSimApp::RegisterClassObjects() {
  // The link server bridges the calculator to a real one over the cables the
  // user's cable settings name.
  static sim::CableBridgeOpener cable_opener;
  sim::SetLinkCableOpener(&cable_opener);
  // Served objects are the simulator's own link server: they act on the
  // current machine, or fail cleanly while there is none.
  link_server_ = std::make_unique<LinkClassServer>();
  // Calls from other programs come in on the listener's thread and run
  // there, once start-up is over (the simulation on the command line is
  // open): a transfer is a job of the machine session, which the listener
  // waits for, so they go on whatever the user-interface thread is doing.
  // Only the news that the last program let go comes here.
  const HRESULT hr = link_server_->Start(
      [this](std::function<void()> task) {
        {
          std::unique_lock lock(started_m_);
          started_cv_.wait(lock, [this] { return started_; });
        }
        task();
      },
      [this] { PostWhileAlive([this] { OnLinkClientsGone(); }); });
  class_objects_registered_ = true;
  if (SUCCEEDED(hr)) return true;
  const auto info = platform::GetErrorInfo();
  std::cerr << "calcdbg: the link server is not offered to other programs: "
            << (info ? info->description : std::string("the class could not be registered")) << "\n";
  return false;
}

void CSimApp::RevokeClassObjects() {
  if (link_server_) link_server_->Stop();
  link_server_.reset();
  class_objects_registered_ = false;
}

bool CSimApp::UserControl() const { return !embedded_ || (main_frame_ && main_frame_->isVisible()); }

int32_t CSimApp::LinkClients() const { return link_server_ ? link_server_->Clients() : 0; }

void CSimApp::OnLinkClientsGone() {
  if (stay_for_clients_ || (embedded_ && !UserControl())) {
    end_requested_ = true;
    QCoreApplication::quit();
  }
}

void CSimApp::PumpMessagesFor(uint16_t ms) {
  QDeadlineTimer deadline(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (deadline.hasExpired()) break;
    QThread::msleep(1);
  } while (!deadline.hasExpired());
}

bool CSimApp::DeferredWhileBusy(std::function<void()> command) {
  if (machine_waits_ == 0 && commands_running_ == 0) return false;
  // A click that the event loop of a wait for the run thread dispatches (a
  // view refresh, a job), or a command deferred so that fires inside another
  // command's dialog or message box, would end the simulation under that
  // command: it runs once the command has returned instead. The timer fires
  // in whatever event loop runs; the command defers itself again until then.
  QTimer::singleShot(kDeferMs, this, std::move(command));
  return true;
}

void CSimApp::OnFileNew() {
  if (DeferredWhileBusy([this] { OnFileNew(); })) return;
  LifecycleScope scope(*this);
  if (!scope.Entered()) return;
  if (main_frame_) main_frame_->ShowStartToolBar();
  // The simulation before ends first, once the user has let it go: a Cancel
  // keeps it as it was, and the model is not asked for. Cancelling the model
  // choice afterwards leaves no simulation.
  if (lifecycle_->State().document) {
    // The simulation also goes on when its state could not be kept and the
    // user chose to keep it.
    if (!lifecycle_->SaveModified() || !lifecycle_->CloseDocument()) {
      if (main_frame_) main_frame_->ShowDocumentToolBar();
      return;
    }
    if (main_frame_) main_frame_->ForgetSimulation();
  }
  std::vector<std::string> names;
  for (const sim::ModelInfo& m : Models()) names.emplace_back(DebuggerFacts(m).new_name);
  const std::optional<int> pick = ui_->ChooseModel(main_frame_.get(), names);
  if (!pick || *pick < 0 || *pick >= static_cast<int>(Models().size())) return;
  if (lifecycle_->NewSimulation(Models()[*pick]) && main_frame_) main_frame_->ShowDocumentToolBar();
}

void CSimApp::OnFileOpen() {
  if (DeferredWhileBusy([this] { OnFileOpen(); })) return;
  LifecycleScope scope(*this);
  if (!scope.Entered()) return;
  if (main_frame_) main_frame_->ShowStartToolBar();
  std::vector<std::string> filters;
  for (const sim::ModelInfo& m : Models()) filters.emplace_back(DebuggerFacts(m).filter);
  filters.emplace_back("All Files (*)");
  if (const auto path = ui_->OpenFileName(main_frame_.get(), "Open", filters)) OpenDocumentFile(*path);
  ShowToolBarOfState();
}

void CSimApp::OpenRecentFile(const QString& path) {
  if (DeferredWhileBusy([this, path] { OpenRecentFile(path); })) return;
  LifecycleScope scope(*this);
  if (!scope.Entered()) return;
  // An entry that could not be opened (its reason has been shown) goes off
  // the list; one the user did not get to open stays.
  if (OpenDocumentFile(path.toStdString()) == OpenOutcome::kFailed) RemoveRecentFile(path);
  ShowToolBarOfState();
}

CSimApp::OpenOutcome CSimApp::OpenDocumentFile(const std::string& path) {
  // Asked once the file is chosen; a Cancel keeps the open simulation and
  // does not open the file.
  if (lifecycle_->State().document && (!lifecycle_->SaveModified() || !lifecycle_->CloseDocument()))
    return OpenOutcome::kKept;
  if (main_frame_) main_frame_->ForgetSimulation();
  // A failed open leaves no simulation: the one before has ended.
  if (!lifecycle_->OpenDocument(path)) return OpenOutcome::kFailed;
  AddRecentFile(QString::fromStdString(path));
  return OpenOutcome::kOpened;
}

void CSimApp::ShowToolBarOfState() {
  if (!main_frame_) return;
  if (lifecycle_->State().document) main_frame_->ShowDocumentToolBar();
  else main_frame_->ShowStartToolBar();
}

void CSimApp::OnFileClose() {
  if (DeferredWhileBusy([this] { OnFileClose(); })) return;
  LifecycleScope scope(*this);
  if (!scope.Entered()) return;
  if (lifecycle_->State().document && !lifecycle_->SaveModified()) return;
  if (!lifecycle_->CloseDocument()) return;
  if (main_frame_) {
    main_frame_->ForgetSimulation();
    main_frame_->ShowStartToolBar();
  }
}

bool CSimApp::OnMainFrameClose() {
  if (DeferredWhileBusy([this] {
        if (main_frame_) main_frame_->close();
      }))
    return false;
  LifecycleScope scope(*this);
  if (!scope.Entered()) return false;
  if (lifecycle_->State().document) {
    // Cancel keeps the program, and its simulation, open.
    if (!lifecycle_->SaveModified() || !lifecycle_->CloseDocument()) return false;
    if (main_frame_) main_frame_->ForgetSimulation();
  }
  if (m_displayWnd) m_displayWnd->hide();
  for (auto& w : image_windows_) w->hide();
  if (LinkClients() > 0) {
    // Other programs still hold link objects: stay, hidden, until they let go.
    stay_for_clients_ = true;
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }
  return true;
}

void CSimApp::OnAppAbout() {
  CAboutDlg dlg(GetProgramVersion(), main_frame_.get());
  dlg.exec();
}

void CSimApp::LoadRecentFiles() {
  QSettings s = UserSettings();
  s.beginGroup(kRecentGroup);
  recent_.clear();
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString f = s.value(QStringLiteral("File%1").arg(i)).toString();
    if (!f.isEmpty()) recent_ << f;
  }
}

void CSimApp::SaveRecentFiles() {
  QSettings s = UserSettings();
  s.beginGroup(kRecentGroup);
  s.remove(QString());
  for (int i = 0; i < recent_.size(); ++i) s.setValue(QStringLiteral("File%1").arg(i + 1), recent_[i]);
}

void CSimApp::AddRecentFile(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  recent_.removeAll(full);
  recent_.prepend(full);
  while (recent_.size() > kRecentFiles) recent_.removeLast();
}

void CSimApp::RemoveRecentFile(const QString& path) {
  recent_.removeAll(path);
  recent_.removeAll(QFileInfo(path).absoluteFilePath());
}

CScreenImageWnd* CSimApp::OpenScreenImage(const std::array<uint8_t, 1024>& bits, const QString& file_name) {
  if (m_pLastImageWnd) {
    std::erase_if(image_windows_, [this](const auto& w) { return w.get() == m_pLastImageWnd; });
    m_pLastImageWnd = nullptr;
  }
  auto wnd = std::make_unique<CScreenImageWnd>(bits, file_name);
  connect(wnd.get(), &CScreenImageWnd::closed, this, [this](CScreenImageWnd* closed) {
    if (m_pLastImageWnd && m_pLastImageWnd != closed)
      std::erase_if(image_windows_, [this](const auto& w) { return w.get() == m_pLastImageWnd; });
    m_pLastImageWnd = closed;
  });
  CScreenImageWnd* raw = wnd.get();
  image_windows_.push_back(std::move(wnd));
  raw->show();
  return raw;
}

std::string CSimApp::GetProgramFolder() const {
  QString dir = QCoreApplication::applicationDirPath();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir.toStdString();
}

void CSimApp::PostWhileAlive(std::function<void()> fn) {
  // Guarded twice: the token goes first when the application object ends,
  // before the members that `fn` may reach.
  PostToUi(this, [alive = std::weak_ptr<char>(alive_), fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

void CSimApp::ShowRunMessage(const std::string& text) {
  PostWhileAlive([this, text] { ui_->Message(main_frame_.get(), text); });
}

void CSimApp::PostStopped(const sim::StopRecord&) {
  PostWhileAlive([this] {
    if (main_frame_) main_frame_->OnSimStopped();
  });
}

// ---- CommandShell ----

void CSimApp::Exit() {
  if (main_frame_) main_frame_->close();
}
void CSimApp::CascadeWindows() {
  if (main_frame_) main_frame_->MdiArea()->cascadeSubWindows();
}
void CSimApp::TileWindows() {
  if (main_frame_) main_frame_->MdiArea()->tileSubWindows();
}
void CSimApp::ToggleToolBar() {
  if (main_frame_) main_frame_->ToggleToolBar();
}
void CSimApp::ToggleStatusBar() {
  if (main_frame_) main_frame_->statusBar()->setVisible(main_frame_->statusBar()->isHidden());
}
void CSimApp::OpenView(std::string_view title) {
  if (main_frame_) main_frame_->OpenView(std::string(title));
}
bool CSimApp::RaiseView(std::string_view title) {
  CChildFrame* f = main_frame_ ? main_frame_->ViewFrame(std::string(title)) : nullptr;
  if (!f) return false;
  f->ShowAndRaise(kShowNormal);
  return true;
}
void CSimApp::EnableViews(bool enable) {
  if (main_frame_) main_frame_->EnableChildFrames(enable);
}

namespace {

// Shown, raised and on top of other windows or not; hidden.
void Apply(QWidget* w, const WindowPlacement& p) {
  if (!w || p.place == Place::kLeave) return;
  if (p.place == Place::kHide) {
    w->hide();
    return;
  }
  // A changed flag takes effect when the window is shown again.
  if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != p.topmost) w->setWindowFlag(Qt::WindowStaysOnTopHint, p.topmost);
  w->show();
  w->raise();
}

}  // namespace

void CSimApp::PlaceWindows(const WindowPlan& plan) {
  if (plan.display.place == Place::kShow && m_displayWnd) {
    const Rect r = m_windowLayout.GetDispWndRect();
    m_displayWnd->move(r.left, r.top);
  }
  Apply(m_displayWnd.get(), plan.display);
  OpenSimulation* open = lifecycle_->Open();
  Apply(open ? open->CalcWnd() : nullptr, plan.calc);
  // The Display window stands in front when it is shown and on top.
  if (plan.display.place == Place::kShow && plan.display.topmost && m_displayWnd) m_displayWnd->raise();
}
void CSimApp::ShowStatus(const std::string& text) {
  if (main_frame_) main_frame_->MessagePane()->setText(QString::fromStdString(text));
}
void CSimApp::BusyCursor(bool on) {
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

}  // namespace calcdbg
