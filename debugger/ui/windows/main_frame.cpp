/*
 * Builds the main window around one table of commands: each entry becomes an action, which the
 * menus and tool bars then share. A triggered command goes through OnCommand to the application,
 * and UpdateActions then reads the application's state back into the actions, bars, menus, status
 * panes and title. UpdateActions also runs on a timer and before a menu opens, so state that
 * changes elsewhere shows up without a notice. View frames are kept by title in frames_; OpenView
 * creates or reuses them, and DestroyViewFrames ends them.
 */
#include "debugger/ui/windows/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "debugger/core/program/models.h"
#include "debugger/ui/windows/artwork.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/document/lifecycle.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/program/sim_app.h"

namespace calcdbg {

namespace {

// The menu resource that stands for no open document; BuildMenus leaves out the document's menus
// for it.
constexpr int kNoDocumentMenu = 128;
constexpr int kProgressWidth = 123;
// Five updates a second: the longest a change of state normally waits before the window shows it.
constexpr int kIdleMs = 200;

// The length is passed on because a string_view need not end in a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The view openers and the titles of their frames.
const struct {
  // OpenView finds a frame's icon by comparing titles, so these have to match the titles it is
  // called with. A title not listed here gets the icon of kViewCpu.
  Cmd id;
  const char* title;
} kViewOpeners[] = {
    {Cmd::kViewDisassembly, "Disassembly"}, {Cmd::kViewFlash, "Flash"},
    {Cmd::kViewRam, "Ram"},                 {Cmd::kViewFlashMonitor, "Flash Monitor"},
    {Cmd::kViewRamMonitor, "Ram Monitor"},  {Cmd::kViewMemoryMap, "Memory Map"},
    {Cmd::kViewSymbolTable, "Symbol Table"}, {Cmd::kViewOpTable, "OP Table"},
    {Cmd::kViewIoPorts, "Gatearray IO ports"},
};

// UpdateActions sets check marks on checkable actions only, so a command whose state can be
// checked has to be listed here to show it.
bool Checkable(Cmd id) {
  switch (id) {
    case Cmd::kViewCalcOnTop: case Cmd::kToolsPause: case Cmd::kToolsMouseTracking:
    case Cmd::kDebugIoTrace: case Cmd::kPort2Bit0: case Cmd::kViewToolbar: case Cmd::kViewStatusBar:
      return true;
    default:
      return false;
  }
}

QString StripMnemonic(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

}  // namespace

CMainFrame::CMainFrame(CSimApp& app) : app_(app) {
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(Q(kAppTitle));
  setWindowIcon(ProgramIcon());
  mdi_ = new QMdiArea(this);
  mdi_->setBackground(QColor(128, 128, 128));
  setCentralWidget(mdi_);
  BuildActions();
  BuildToolBars();
  BuildStatusBar();
  BuildMenus(kNoDocumentMenu);
  idle_ = new QTimer(this);
  connect(idle_, &QTimer::timeout, this, &CMainFrame::UpdateActions);
  idle_->start(kIdleMs);
  // Needs the actions, both tool bars and the status panes, so it comes after everything is built.
  // It gives them their first state without waiting for the timer.
  UpdateActions();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildActions() {
  for (const CommandInfo& c : Commands()) {
    QString text = c.text.empty() ? Q(c.name) : Q(c.text);
    auto* a = new QAction(text, this);
    a->setObjectName(Q(c.name));
    if (!c.key.empty()) {
      a->setShortcut(QKeySequence::fromString(Q(c.key), QKeySequence::PortableText));
      a->setShortcutContext(Qt::WindowShortcut);
    }
    // A prompt may hold two texts parted by a line break: "Opens a file\nOpen" gives the status
    // tip "Opens a file" and the tool tip "Open". Without a break the whole prompt is the status
    // tip, and the tool tip is the menu text without its ampersand.
    const QString prompt = Q(c.prompt);
    const qsizetype nl = prompt.indexOf(QLatin1Char('\n'));
    a->setStatusTip(nl < 0 ? prompt : prompt.left(nl));
    a->setToolTip(nl < 0 ? StripMnemonic(text) : prompt.mid(nl + 1).trimmed());
    if (Checkable(c.id)) a->setCheckable(true);
    if (c.tool_bar || c.id == Cmd::kFileNew || c.id == Cmd::kFileOpen || c.id == Cmd::kFileSave)
      a->setIcon(ToolIcon(c.id));
    const Cmd id = c.id;
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // On the window itself, so the keys work whatever menu is showing, and
    // the keys-only commands work at all.
    addAction(a);
    actions_[c.id] = a;
  }
}

// Null for a command without an action; the calculator window's menu then makes an entry of its
// own.
QAction* CMainFrame::Action(Cmd id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::BuildToolBars() {
  doc_bar_ = new QToolBar(QStringLiteral("Debug"), this);
  doc_bar_->setObjectName(QStringLiteral("DocumentToolBar"));
  doc_bar_->setIconSize(QSize(16, 16));
  for (Cmd id : calcdbg::DocumentToolBar()) {
    if (id == Cmd{0}) doc_bar_->addSeparator();
    else doc_bar_->addAction(Action(id));
  }
  addToolBar(Qt::TopToolBarArea, doc_bar_);
  // The program starts without a document, so the start bar is the one in view.
  doc_bar_->hide();

  start_bar_ = new QToolBar(QStringLiteral("Standard"), this);
  start_bar_->setObjectName(QStringLiteral("StartToolBar"));
  start_bar_->setIconSize(QSize(16, 16));
  for (Cmd id : calcdbg::StartToolBar()) start_bar_->addAction(Action(id));
  addToolBar(Qt::TopToolBarArea, start_bar_);
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  message_ = new QLabel(Q(kIdleText), bar);
  message_->setObjectName(QStringLiteral("MessagePane"));
  bar->addWidget(message_, 1);
  auto pane = [bar](const QString& sizing, const QString& text) {
    auto* l = new QLabel(text, bar);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    // Measured on the sizing text, not on the text shown, so the pane keeps its width as its text
    // changes. The run status pane starts out empty but gets room for 30 characters,
    // "Status:Halted" and 17 spaces.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(sizing) + 8);
    bar->addPermanentWidget(l);
    return l;
  };
  run_status_ = pane(QStringLiteral("Status:Halted") + QString(17, QLatin1Char(' ')), QString());
  run_status_->setObjectName(QStringLiteral("RunStatusPane"));
  run_status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The lock states are not readable on every display server; the panes are
  // there as on any desktop program, drawn as not lit.
  num_ = pane(QStringLiteral("NUM"), QStringLiteral("NUM"));
  scrl_ = pane(QStringLiteral("SCRL"), QStringLiteral("SCRL"));
  num_->setEnabled(false);
  scrl_->setEnabled(false);
}

// Can be called again whenever the model changes. The command actions belong to the frame, so
// clearing the bar takes them out of view without deleting them.
void CMainFrame::BuildMenus(int resource) {
  menu_resource_ = resource;
  QMenuBar* bar = menuBar();
  bar->clear();
  const bool doc = resource != kNoDocumentMenu;
  auto add_menu = [&](const QString& title) {
    QMenu* m = bar->addMenu(title);
    connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateActions);
    return m;
  };
  // Entries come in the order of the command table. The two bar switches are skipped because the
  // View menu places them itself, above its separator.
  auto add_group = [&](QMenu* m, Menu group) {
    for (const CommandInfo& c : Commands()) {
      if (c.menu != group || c.id == Cmd::kViewToolbar || c.id == Cmd::kViewStatusBar) continue;
      if (c.id == Cmd::kToolsPause && resource != 136) continue;
      m->addAction(Action(c.id));
    }
  };

  QMenu* file = add_menu(QStringLiteral("&File"));
  file->addAction(Action(Cmd::kFileNew));
  file->addAction(Action(Cmd::kFileOpen));
  if (doc) {
    file->addAction(Action(Cmd::kFileClose));
    file->addAction(Action(Cmd::kFileSave));
    file->addAction(Action(Cmd::kFileSaveAs));
  }
  file->addSeparator();
  QMenu* recent = file->addMenu(doc ? QStringLiteral("Recent &File") : QStringLiteral("Recent &Files"));
  connect(recent, &QMenu::aboutToShow, this, [this, recent] { FillRecentFiles(recent); });
  // Filled at once so the submenu is not empty before its first opening; aboutToShow then keeps it
  // current.
  FillRecentFiles(recent);
  file->addSeparator();
  file->addAction(Action(Cmd::kAppExit));

  if (doc) add_group(add_menu(QStringLiteral("&Debug")), Menu::kDebug);
  QMenu* view = add_menu(QStringLiteral("&View"));
  view->addAction(Action(Cmd::kViewToolbar));
  view->addAction(Action(Cmd::kViewStatusBar));
  if (doc) {
    view->addSeparator();
    add_group(view, Menu::kView);
    add_group(add_menu(QStringLiteral("&Load")), Menu::kLoad);
    add_group(add_menu(QStringLiteral("&Link")), Menu::kLink);
    add_group(add_menu(QStringLiteral("&Tools")), Menu::kTools);
    QMenu* window = add_menu(QStringLiteral("&Window"));
    connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowMenu(window); });
    FillWindowMenu(window);
  }
  add_group(add_menu(QStringLiteral("&Help")), Menu::kHelp);
}

void CMainFrame::FillRecentFiles(QMenu* menu) {
  menu->clear();
  const QStringList files = app_.RecentFiles();
  if (files.isEmpty()) {
    menu->addAction(QStringLiteral("(empty)"))->setEnabled(false);
    return;
  }
  // An entry shows its file name, or its whole path where another entry has
  // the same name, so no two read alike.
  auto nameOf = [](const QString& path) { return QFileInfo(path).fileName(); };
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    bool alike = false;
    // Given a/x.dat, b/x.dat and c/y.dat, the first two show their whole paths and the third just
    // y.dat.
    for (const QString& other : files) alike = alike || (other != path && nameOf(other) == nameOf(path));
    QString shown = alike ? QDir::toNativeSeparators(path) : nameOf(path);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));  // not a mnemonic
    // The number is put in first and the name last, so a percent sign in a file name is not taken
    // for a place marker.
    QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    a->setStatusTip(path);
    connect(a, &QAction::triggered, this, [this, path] { app_.OpenRecentFile(path); });
  }
}

void CMainFrame::FillWindowMenu(QMenu* menu) {
  // Deletes the window entries, which the menu owns; Cascade and Tile belong to the frame and
  // survive to be added again.
  menu->clear();
  menu->addAction(Action(Cmd::kWindowCascade));
  menu->addAction(Action(Cmd::kWindowTile));
  bool first = true;
  int n = 0;
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    // A closed frame is only hidden and still in the MDI area's list, so it has to be passed over
    // here.
    if (!w->isVisible()) continue;
    if (first) menu->addSeparator();
    first = false;
    QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
    a->setCheckable(true);
    a->setChecked(w == mdi_->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
  }
}

void CMainFrame::UpdateActions() {
  // One snapshot serves the whole update, so the actions, bars, panes and title agree with each
  // other.
  const AppState s = app_.State();
  for (auto& [id, a] : actions_) {
    const CommandState st = CommandStateFor(id, s);
    a->setEnabled(st.enabled);
    // setChecked does not emit triggered, so showing the state never runs the command.
    if (a->isCheckable()) a->setChecked(st.checked);
  }
  // The tool bar in view follows the document.
  QToolBar* want = s.document ? doc_bar_ : start_bar_;
  QToolBar* other = s.document ? start_bar_ : doc_bar_;
  if (other->isVisible()) other->hide();
  // isHidden tells whether the bar itself was hidden, even while the main window is not on the
  // screen yet, when isVisible would be false for both bars. The user's choice holds for whichever
  // bar is wanted.
  if (!bar_hidden_by_user_ && want->isHidden()) want->show();
  // These two marks come from the window itself and replace what the loop above has set.
  actions_[Cmd::kViewToolbar]->setChecked(!bar_hidden_by_user_);
  actions_[Cmd::kViewStatusBar]->setChecked(!statusBar()->isHidden());

  // The menu follows the model of the open document.
  int resource = kNoDocumentMenu;
  // A model key that is not found leaves the menu without a document's entries.
  if (s.document)
    if (const DebuggerModel* m = FindDebuggerModel(app_.Simulations().ModelKey())) resource = m->template_resource;
  // Rebuilding would pull an open menu away from under the user. menu_resource_ then keeps its old
  // value, so the next update tries again.
  if (resource != menu_resource_ && !menuBar()->activeAction()) BuildMenus(resource);

  run_status_->setText(QString::fromStdString(RunStatusText(s)));
  const std::string shown = message_->text().toStdString();
  // The text on display is an input to the choice of the new one, and the label is touched only
  // when the two differ.
  if (const std::string_view now = MessagePaneText(s, shown); now != shown) message_->setText(Q(now));
  const std::string doc_title = s.document ? app_.Simulations().DocumentTitle() : std::string();
  const QString title = doc_title.empty() ? Q(kAppTitle) : Q(kAppTitle) + QStringLiteral(" - ") + Q(doc_title);
  if (windowTitle() != title) setWindowTitle(title);
}

void CMainFrame::OnCommand(Cmd id) {
  // The one way every command arrives (menu, tool bar, key, the calculator
  // window's menu, or sent): the command table decides whether it acts.
  app_.RunCommand(id);
  // Qt flips a checkable action by itself when it is triggered; this puts the mark back to what
  // the command really left, without waiting for the timer.
  UpdateActions();
}

void CMainFrame::ToggleToolBar() {
  // One flag serves both tool bars, so the choice carries over when a document opens or closes.
  bar_hidden_by_user_ = !bar_hidden_by_user_;
  (app_.State().document ? doc_bar_ : start_bar_)->setVisible(!bar_hidden_by_user_);
}

CChildFrame* CMainFrame::ViewFrame(const std::string& title) const {
  auto it = frames_.find(title);
  return it == frames_.end() ? nullptr : it->second;
}

// Returns null without a simulator. A frame that exists is shown again with its contents, even if
// the user had closed it; otherwise one is made and remembered under its title.
CChildFrame* CMainFrame::OpenView(const std::string& title) {
  if (!app_.State().simulator) return nullptr;
  if (CChildFrame* f = ViewFrame(title)) {
    f->ShowAndRaise(kShowNormal);
    return f;
  }
  auto* frame = new CChildFrame(title, app_.m_windowLayout);
  Cmd opener = Cmd::kViewCpu;
  for (const auto& v : kViewOpeners)
    if (title == v.title) opener = v.id;
  frame->setWindowIcon(ToolIcon(opener));
  OpenSimulation* open = app_.Simulations().Open();
  QWidget* view = open ? open->CreateView(title, frame) : nullptr;
  if (!view) {
    // Views not yet built show an empty page.
    view = new QWidget(frame);
    view->setObjectName(QStringLiteral("placeholder"));
    view->setAutoFillBackground(true);
    view->setBackgroundRole(QPalette::Base);
  }
  // The order matters: PlaceFromLayout sizes the frame by its contents and activates it in its MDI
  // area, so the view has to be set and the frame added first. A frame stored as hidden is opened
  // as a normal one.
  frame->setWidget(view);
  mdi_->addSubWindow(frame);
  frames_[title] = frame;
  frame->PlaceFromLayout();
  return frame;
}

// The frames are deleted outright because closing one would only hide it. Each takes its view
// along, so pointers to either end here.
void CMainFrame::DestroyViewFrames() {
  for (auto& [title, f] : frames_) {
    mdi_->removeSubWindow(f);
    delete f;
  }
  frames_.clear();
}

void CMainFrame::ForgetSimulation() {
  DestroyViewFrames();
  message_->setText(Q(kIdleText));
}

// Disabling a frame also disables the view inside it. Frames opened afterwards are not affected.
void CMainFrame::EnableChildFrames(bool enable) {
  for (auto& [title, f] : frames_) f->setEnabled(enable);
}

void CMainFrame::BeginProgress(const QString& text, int32_t minimum, int32_t maximum) {
  message_->setText(text);
  // A bar left from an earlier operation is replaced; deleting null does nothing.
  delete progress_;
  QStatusBar* bar = statusBar();
  progress_ = new QProgressBar(bar);
  progress_->setObjectName(QStringLiteral("Progress"));
  progress_->setTextVisible(false);
  progress_->setRange(minimum, maximum);
  // Right of the text as the message pane draws it.
  const int text_left = message_->x() + message_->contentsRect().left();
  // The bar is laid over the message pane by hand, not added to the status bar's layout. A text
  // starting at 4 and 100 pixels wide puts it at 110.
  const int left = text_left + message_->fontMetrics().horizontalAdvance(text) + 6;
  const QRect client = bar->contentsRect();
  // QRect::bottom() is the last row inside, so a client area 22 high from row 0 gives a bar on
  // rows 2 to 20: two rows free above and one below.
  progress_->setGeometry(left, client.top() + 2, kProgressWidth, client.bottom() - (client.top() + 2));
  progress_->show();
  progress_->raise();
}

// Without a bar this and SetProgressPos do nothing, so a late call after EndProgress is harmless.
void CMainFrame::SetProgressRange(int32_t minimum, int32_t maximum) {
  if (progress_) progress_->setRange(minimum, maximum);
}

void CMainFrame::SetProgressPos(int32_t pos) {
  if (progress_) progress_->setValue(pos);
}

void CMainFrame::EndProgress() {
  delete progress_;
  // The setters and the next BeginProgress test or delete this pointer, so it must not keep the
  // old address.
  progress_ = nullptr;
  message_->setText(Q(kIdleText));
}

// Makes the same choice as UpdateActions at once, for a caller that does not want to wait for it.
void CMainFrame::ShowDocumentToolBar() {
  start_bar_->hide();
  if (!bar_hidden_by_user_) doc_bar_->show();
}

void CMainFrame::ShowStartToolBar() {
  doc_bar_->hide();
  if (!bar_hidden_by_user_) start_bar_->show();
}

void CMainFrame::OnSimStopped() {
  if (app_.State().document) raise();
  // The commands handle the stop first, so UpdateActions shows its outcome and listeners to
  // simStopped find the window up to date.
  app_.Commands().OnSimStopped();
  UpdateActions();
  emit simStopped();
}

void CMainFrame::ReportRect() {
  // Maximized or minimized, the window does not have its normal size, and storing that would lose
  // the place to return to. Before the window is shown there is no place of the user's to keep.
  if (isMaximized() || isMinimized() || !isVisible()) return;
  // The outer corner with the inner size: move() and resize() take exactly
  // these back, so the window neither creeps nor shrinks between sessions.
  app_.m_windowLayout.SetMainWndRect({x(), y(), x() + width(), y() + height()});
}

void CMainFrame::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  ReportRect();
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  ReportRect();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  // The application can refuse the close, and the window then stays as it is.
  if (!app_.OnMainFrameClose()) {
    e->ignore();
    return;
  }
  // Done while the window is still visible, as ReportRect ignores a hidden one.
  ReportRect();
  e->accept();
}

}  // namespace calcdbg
