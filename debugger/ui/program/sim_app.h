#pragma once
// The application object: start-up, the windows it owns, the per-user values
// and exit. One per program run. It is the front end of every machine
// session (sim/machine/machine_session.h): their run messages and stop
// notices come to it and are posted on to the UI thread.
#include <QObject>
#include <QStringList>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "debugger/core/commands/command_runner.h"
#include "debugger/core/commands/commands.h"
#include "debugger/core/program/switches.h"
#include "debugger/core/program/window_layout.h"
#include "sim/machine/machine_session.h"

class QCloseEvent;

namespace calcdbg {

class CDisplayWnd;
class CMainFrame;
class CScreenImageWnd;
class CSplashWnd;
class Lifecycle;
class LinkClassServer;
class QtCommandDialogs;
class QtSettingsStore;
class SimulationLifecycle;
class UiService;

struct StartOptions {
  // Shown for splash_ms at a normal start; tests and QW_NO_SPLASH=1 skip it.
  bool splash = true;
  int splash_ms = 3000;
  // Null: the Qt dialogs. Tests pass a recording double.
  UiService* ui = nullptr;
  // Null: the program's own simulations (SimulationLifecycle). The frame's
  // layout tests pass a stand-in.
  Lifecycle* lifecycle = nullptr;
  // Where the program's own simulations find the default state files; empty:
  // the program's folder. Tests give a copy.
  std::string program_folder;
};

class CSimApp : public QObject, public sim::SessionHost, private CommandShell {
  Q_OBJECT
 public:
  explicit CSimApp(StartOptions options = {});
  ~CSimApp() override;

  // Everything but the registration switches, which end the program before a
  // display is opened (see calcdbg_main.cpp). False ends the program.
  bool InitInstance(const CommandLine& cl);
  // Saves the layout and recent files and ends the simulation (its session
  // ends its run thread).
  int ExitInstance();

  CMainFrame* MainFrame() const { return main_frame_.get(); }
  CDisplayWnd* DisplayWnd() const { return m_displayWnd.get(); }
  CSplashWnd* SplashWnd() const { return m_splashWnd.get(); }
  bool Embedded() const { return embedded_; }
  // The user can see and use the program (a start by another program cannot,
  // until the frame is shown).
  bool UserControl() const;
  // Other programs' connections to the link server.
  int32_t LinkClients() const;
  // The program asked the event loop to end because the last program using
  // its link server let go.
  bool EndRequested() const { return end_requested_; }

  // The simulations: the open one and File New, Open, Close and Exit.
  Lifecycle& Simulations() const { return *lifecycle_; }
  // The program's own simulations (null when a stand-in was given).
  SimulationLifecycle* OwnSimulations() const;
  // The lifecycle commands act on from now on (null: the program's own, made
  // at the first need); tests hand in a stand-in.
  void SetLifecycle(Lifecycle* lifecycle);
  UiService& Ui() const { return *ui_; }
  AppState State() const;
  // What every command does; the main frame hands each one here.
  CommandRunner& Commands() { return *runner_; }
  // Every message, question and dialog the commands and simulations show.
  CommandDialogs& Dialogs();
  // Runs a command if the enabling rules let it act.
  bool RunCommand(Cmd id);

  // Dispatches waiting events for ms milliseconds; at least once.
  void PumpMessagesFor(uint16_t ms);

  // File New, Open, Close and Exit. Each first offers to save a modified
  // document (Lifecycle::SaveModified); a Cancel there leaves the
  // simulation, its windows and the tool bars as they were. While one of
  // them is pumping events (a close waits for the run thread, a question is
  // up), another is refused instead of running inside it. While any other
  // command is under way -- its dialog or message box is up, or it waits
  // for a job -- they are carried out once it has returned, never inside
  // it: that command still holds the simulation it works on.
  void OnFileNew();
  void OnFileOpen();
  void OnFileClose();
  void OnAppAbout();
  void OpenRecentFile(const QString& path);
  bool LifecycleBusy() const { return lifecycle_busy_; }
  // How many times this thread has pumped events while waiting for a run
  // thread (tests count them).
  int64_t MachineWaitsSoFar() const { return machine_waits_so_far_; }
  // This thread waits for a machine session's run thread, pumping events
  // (a job, a stop, a view refresh); the lifecycle commands that arrive
  // meanwhile are carried out once every such wait is over (and no command
  // is under way).
  class MachineWait {
   public:
    explicit MachineWait(CSimApp& app) : app_(app) {
      ++app_.machine_waits_;
      ++app_.machine_waits_so_far_;
    }
    ~MachineWait() { --app_.machine_waits_; }
    MachineWait(const MachineWait&) = delete;
    MachineWait& operator=(const MachineWait&) = delete;

   private:
    CSimApp& app_;
  };
  // Whether the main frame may close now (it also closes the document);
  // false while another lifecycle command runs or when the user keeps the
  // document.
  bool OnMainFrameClose();

  QStringList RecentFiles() const { return recent_; }
  void AddRecentFile(const QString& path);
  // Takes an entry off the list (one that could not be opened).
  void RemoveRecentFile(const QString& path);

  // Screen image windows: the last closed one is kept until the next closes.
  CScreenImageWnd* OpenScreenImage(const std::array<uint8_t, 1024>& bits, const QString& file_name);
  CScreenImageWnd* LastImageWnd() const { return m_pLastImageWnd; }

  std::string GetProgramFolder() const;

  // Runs `fn` on this (the user-interface) thread later, from any thread,
  // unless the application object has gone by then.
  void PostWhileAlive(std::function<void()> fn);

  // The Display window was closed by the user.
  void OnDisplayClosed() { runner_->OnDisplayClosed(); }

  // SessionHost: called on a session's run thread.
  void ShowRunMessage(const std::string& text) override;
  void PostStopped(const sim::StopRecord& record) override;

  CWindowLayout m_windowLayout;

 private:
  class LifecycleScope;
  // Posts `command` to run later when a machine wait is pumping or another
  // command is under way now; it is tried again until neither holds.
  bool DeferredWhileBusy(std::function<void()> command);
  class CommandScope;
  // File Open and the recent files: ends the simulation before (unless the
  // user keeps it) and opens `path`.
  enum class OpenOutcome { kOpened, kKept, kFailed };  // kKept: the user kept the one before
  OpenOutcome OpenDocumentFile(const std::string& path);
  // The document tool bar while a document is open, else the start tool bar.
  void ShowToolBarOfState();
  void LoadRecentFiles();
  void SaveRecentFiles();
  void ShowSplash();
  // The link server's class object, for Calcdbg itself and other programs.
  // False when other programs cannot be served (the reason is on stderr).
  bool RegisterClassObjects();
  void RevokeClassObjects();
  // The last other program let go of its link server object.
  void OnLinkClientsGone();
  // Start-up is over: other programs' calls may run.
  void StartedUp();

  // CommandShell
  void FileNew() override { OnFileNew(); }
  void FileOpen() override { OnFileOpen(); }
  void FileClose() override { OnFileClose(); }
  void Exit() override;
  void CascadeWindows() override;
  void TileWindows() override;
  void ToggleToolBar() override;
  void ToggleStatusBar() override;
  void OpenView(std::string_view title) override;
  bool RaiseView(std::string_view title) override;
  void EnableViews(bool enable) override;
  void PlaceWindows(const WindowPlan& plan) override;
  void ShowStatus(const std::string& text) override;
  void BusyCursor(bool on) override;

  StartOptions options_;
  std::unique_ptr<UiService> own_ui_;
  UiService* ui_ = nullptr;
  std::unique_ptr<SimulationLifecycle> own_lifecycle_;
  Lifecycle* lifecycle_ = nullptr;
  std::unique_ptr<QtCommandDialogs> dialogs_;
  std::unique_ptr<CommandRunner> runner_;
  std::unique_ptr<QtSettingsStore> settings_;
  std::unique_ptr<CMainFrame> main_frame_;
  std::unique_ptr<CDisplayWnd> m_displayWnd;
  std::unique_ptr<CSplashWnd> m_splashWnd;
  std::unique_ptr<LinkClassServer> link_server_;
  std::vector<std::unique_ptr<CScreenImageWnd>> image_windows_;
  CScreenImageWnd* m_pLastImageWnd = nullptr;
  QStringList recent_;
  bool embedded_ = false;
  bool lifecycle_busy_ = false;
  int machine_waits_ = 0;
  // Commands under way other than File New, Open, Close and Exit.
  int commands_running_ = 0;
  int64_t machine_waits_so_far_ = 0;
  // Other programs' calls wait for the end of start-up (the listener's
  // thread waits on this; a leaf lock).
  std::mutex started_m_;
  std::condition_variable started_cv_;
  bool started_ = false;
  // Work posted from other threads runs only while this lives.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  bool exited_ = false;
  bool class_objects_registered_ = false;
  // The frame was closed while other programs held link objects: the program
  // lives on, hidden, until they let go.
  bool stay_for_clients_ = false;
  bool end_requested_ = false;
};

}  // namespace calcdbg
