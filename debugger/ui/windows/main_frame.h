#pragma once
// The debugger's main window: menus, accelerators, the two tool bars, the
// status bar with its progress bar, the view frames of the current document,
// and the one place where commands are enabled and dispatched.
#include <QMainWindow>
#include <map>
#include <string>

#include "debugger/core/commands/commands.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;

namespace calcdbg {

class CChildFrame;
class CSimApp;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(CSimApp& app);
  ~CMainFrame() override;

  // Runs a command if the enabling rules let it act (CSimApp::RunCommand);
  // the accelerators, menus and tool bars all come through here.
  void OnCommand(Cmd id);
  // Brings every action, the tool bar in view, the menu and the run status
  // pane in line with the application state (menus call it as they open, a
  // timer when idle).
  void UpdateActions();

  QAction* Action(Cmd id) const;
  int MenuResource() const { return menu_resource_; }
  QToolBar* StartToolBar() const { return start_bar_; }
  QToolBar* DocumentToolBar() const { return doc_bar_; }
  QMdiArea* MdiArea() const { return mdi_; }
  QLabel* MessagePane() const { return message_; }
  QLabel* RunStatusPane() const { return run_status_; }
  QProgressBar* Progress() const { return progress_; }

  void BeginProgress(const QString& text, int32_t minimum, int32_t maximum);
  void SetProgressRange(int32_t minimum, int32_t maximum);
  void SetProgressPos(int32_t pos);
  void EndProgress();

  void ShowDocumentToolBar();
  // View, Toolbar: the tool bar in view is hidden or shown again.
  void ToggleToolBar();
  void ShowStartToolBar();
  void EnableChildFrames(bool enable);

  // The view frame with this title, creating and placing it on first use;
  // null while no Simulator exists.
  CChildFrame* OpenView(const std::string& title);
  CChildFrame* ViewFrame(const std::string& title) const;
  // The document closed: its frames go with it.
  void DestroyViewFrames();
  // The simulation ended: its frames go, and the message pane drops what it
  // said about it (an application's pages) for the idle text.
  void ForgetSimulation();

  // The run thread stopped (posted from that thread).
  Q_INVOKABLE void OnSimStopped();

 signals:
  void simStopped();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildActions();
  void BuildToolBars();
  void BuildStatusBar();
  void BuildMenus(int resource);
  void FillRecentFiles(QMenu* menu);
  void FillWindowMenu(QMenu* menu);
  void ReportRect();

  CSimApp& app_;
  std::map<Cmd, QAction*> actions_;
  QMdiArea* mdi_ = nullptr;
  QToolBar* start_bar_ = nullptr;
  QToolBar* doc_bar_ = nullptr;
  bool bar_hidden_by_user_ = false;
  QLabel* message_ = nullptr;
  QLabel* run_status_ = nullptr;
  QLabel* num_ = nullptr;
  QLabel* scrl_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTimer* idle_ = nullptr;
  int menu_resource_ = 0;
  std::map<std::string, CChildFrame*> frames_;
};

}  // namespace calcdbg
