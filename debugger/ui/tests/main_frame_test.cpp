// The main frame's own layout, over a stand-in for the simulations: enabling
// rules on the real actions, menus per model, tool bars, the progress bar and
// the stop notice. What each command does is tested through the program's
// own simulations (commands_threads_test.cpp).
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <thread>

#include "debugger/core/program/models.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/windows/start_windows.h"
#include "debugger/ui/tests/ui_fixture.h"

namespace calcdbg {
namespace {

// Each test starts a CSimApp whose user prompts go to ui_ and whose simulations are stood in for
// by session_, then reads the frame's widgets back. A test either sends commands through OnCommand
// or changes session_ directly. After a direct change it calls UpdateActions before it reads
// actions, menus or the title; the tool bars follow a command without that call.
class MainFrameTest : public ::testing::Test {
 protected:
  // Settings are cleared before the application is built, so nothing stored by an earlier test can
  // reach InitInstance. If InitInstance fails, the fatal assertion skips the test body, which
  // would otherwise use a null frame_.
  void SetUp() override {
    testing::ClearSettings();
    StartOptions opts;
    opts.splash = false;
    opts.ui = &ui_;
    opts.lifecycle = &session_;
    app_ = std::make_unique<CSimApp>(opts);
    ASSERT_TRUE(app_->InitInstance({}));
    frame_ = app_->MainFrame();
    frame_->activateWindow();
    QApplication::processEvents();
  }
  void TearDown() override { app_->ExitInstance(); }

  QStringList MenuTitles() const {
    QStringList titles;
    for (QAction* a : frame_->menuBar()->actions()) titles << a->text();
    return titles;
  }
  // Titles are matched with their ampersand, and items come back as object names such as
  // ID_APP_ABOUT, so changed captions don't disturb the checks. An unknown title gives an empty
  // list, on which first() must not be called.
  QStringList MenuItems(const QString& title) const {
    QStringList items;
    for (QAction* a : frame_->menuBar()->actions())
      if (a->text() == title)
        for (QAction* i : a->menu()->actions())
          if (!i->isSeparator()) items << i->objectName();
    return items;
  }

  testing::RecordingUi ui_;
  testing::FakeLifecycle session_;
  std::unique_ptr<CSimApp> app_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(MainFrameTest, ActionsFollowTheEnablingRulesInEveryState) {
  // Fields not named in an entry keep their defaults, so the first entry is the state with nothing
  // set.
  const AppState states[] = {
      {},
      {.document = false, .simulator = true},
      {.document = true, .simulator = true},
      {.document = true, .simulator = true, .running = true},
      {.document = true, .simulator = true, .playing = true, .paused = true, .mouse_tracking = true},
      {.document = true, .simulator = true, .recording = true, .io_trace = true, .port2_bit0_off = true,
       .on_top = true},
  };
  for (const AppState& s : states) {
    session_.state = s;
    frame_->UpdateActions();
    for (const CommandInfo& c : Commands()) {
      // These two are left out of the comparison: CommandStateFor has only the AppState to go by.
      if (c.id == Cmd::kViewToolbar || c.id == Cmd::kViewStatusBar) continue;
      QAction* a = frame_->Action(c.id);
      ASSERT_NE(a, nullptr) << c.name;
      const CommandState want = CommandStateFor(c.id, s);
      EXPECT_EQ(a->isEnabled(), want.enabled) << c.name << " document=" << s.document << " running=" << s.running;
      // Only a checkable action can be checked, so the wanted mark is compared for those alone.
      if (a->isCheckable()) {
        EXPECT_EQ(a->isChecked(), want.checked) << c.name;
      }
    }
    EXPECT_EQ(frame_->RunStatusPane()->text().toStdString(), RunStatusText(s));
  }
}

TEST_F(MainFrameTest, MenusFollowTheModel) {
  // With no document open the frame shows its short menu bar; the loop below expects eight menus
  // once a model is open.
  EXPECT_EQ(frame_->MenuResource(), 128);
  EXPECT_EQ(MenuTitles(), (QStringList{"&File", "&View", "&Help"}));
  EXPECT_EQ(MenuItems("&Help"), QStringList{"ID_APP_ABOUT"});
  EXPECT_EQ(frame_->Action(Cmd::kAppAbout)->text(), QStringLiteral("&About ORVELL Debugger..."));

  const struct {
    const char* key;
    int menu;
    bool pause;
  } cases[] = {{"QWK5Plus", 134, false}, {"QWK5pg", 135, false}, {"QWK3", 136, true}};
  // The documents are opened one after another with no close between them, so this also covers
  // changing straight from one model's menu to the next. QWK3, for example, must bring menu 136
  // and is the one case with ID_TOOLS_PAUSE under Tools.
  for (const auto& c : cases) {
    session_.OpenDocumentOf(c.key);
    frame_->UpdateActions();
    EXPECT_EQ(frame_->MenuResource(), c.menu);
    EXPECT_EQ(MenuTitles(),
              (QStringList{"&File", "&Debug", "&View", "&Load", "&Link", "&Tools", "&Window", "&Help"}));
    EXPECT_EQ(MenuItems("&Tools").contains("ID_TOOLS_PAUSE"), c.pause) << c.key;
    EXPECT_EQ(MenuItems("&Debug").first(), QStringLiteral("ID_DEBUG_GO"));
  }
  EXPECT_EQ(frame_->Action(Cmd::kDebugStop)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
  EXPECT_EQ(frame_->Action(Cmd::kDebugGo)->statusTip(), QStringLiteral("Start the simulator."));
  EXPECT_EQ(frame_->Action(Cmd::kDebugGo)->toolTip(), QStringLiteral("Go"));
}

TEST_F(MainFrameTest, OneToolBarAtATimeFollowingTheDocument) {
  EXPECT_TRUE(frame_->StartToolBar()->isVisible());
  EXPECT_FALSE(frame_->DocumentToolBar()->isVisible());
  EXPECT_EQ(frame_->StartToolBar()->actions().size(), 3);
  EXPECT_EQ(frame_->DocumentToolBar()->actions().size(), 29);

  // The answer is an index into the names offered: 2 picks "QW-K3", the third, and the session is
  // then asked for that model by its key, QWK3.
  ui_.model_answer = 2;
  frame_->OnCommand(Cmd::kFileNew);
  ASSERT_EQ(ui_.model_offers.size(), 1u);
  EXPECT_EQ(ui_.model_offers[0], (std::vector<std::string>{"QW-K5 Plus", "QW-K5 Plus Gilt Edition", "QW-K3"}));
  EXPECT_EQ(session_.new_models, std::vector<std::string>{"QWK3"});
  EXPECT_TRUE(frame_->DocumentToolBar()->isVisible());
  EXPECT_FALSE(frame_->StartToolBar()->isVisible());

  frame_->OnCommand(Cmd::kFileClose);
  EXPECT_EQ(session_.closes, 1);
  EXPECT_TRUE(frame_->StartToolBar()->isVisible());
  EXPECT_FALSE(frame_->DocumentToolBar()->isVisible());
}

TEST_F(MainFrameTest, ProgressBarSitsRightOfItsText) {
  const QString text = QStringLiteral("Loading OS code");
  frame_->BeginProgress(text, 0, 100);
  QProgressBar* bar = frame_->Progress();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(frame_->MessagePane()->text(), text);
  QLabel* pane = frame_->MessagePane();
  // The bar is a child of the status bar, so its geometry is in status bar coordinates; adding
  // pane->x() brings the text's left edge into the same system. With text starting at 4 and 90
  // wide, text_right is 94 and the bar must start at 100.
  const int text_left = pane->x() + pane->contentsRect().left();
  const int text_right = text_left + pane->fontMetrics().horizontalAdvance(text);
  EXPECT_EQ(bar->geometry().left(), text_right + 6);
  EXPECT_EQ(bar->width(), 123);
  EXPECT_EQ(bar->geometry().top(), frame_->statusBar()->contentsRect().top() + 2);
  EXPECT_EQ(bar->parentWidget(), frame_->statusBar());
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  frame_->SetProgressPos(40);
  EXPECT_EQ(bar->value(), 40);
  frame_->EndProgress();
  // EndProgress takes the bar away, so `bar` must not be used from here on.
  EXPECT_EQ(frame_->Progress(), nullptr);
  EXPECT_EQ(frame_->MessagePane()->text(), QStringLiteral("Ready"));
  frame_->SetProgressPos(50);  // no bar: nothing happens
}

TEST_F(MainFrameTest, ViewCommandsWithADocument) {
  session_.OpenDocumentOf("QWK5Plus");
  frame_->UpdateActions();
  frame_->OnCommand(Cmd::kViewCpu);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], "CPU View does not exist");

  frame_->OnCommand(Cmd::kViewIoPorts);
  CChildFrame* io = frame_->ViewFrame("Gatearray IO ports");
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(ToRect(io->geometry()), (Rect{189, 161, 683, 467}));
  EXPECT_EQ(io->windowTitle(), QStringLiteral("Gatearray IO ports"));

  // Running: openers are disabled and do nothing.
  session_.state.running = true;
  // OnCommand is called directly, past the QAction, so a greyed menu item could not stop it. The
  // missing frame shows that the command itself heeds the running state.
  frame_->OnCommand(Cmd::kViewFlash);
  EXPECT_EQ(frame_->ViewFrame("Flash"), nullptr);
  session_.state.running = false;

  // Closing the document takes its view frames along.
  frame_->OnCommand(Cmd::kFileClose);
  EXPECT_EQ(frame_->ViewFrame("Gatearray IO ports"), nullptr);
}

TEST_F(MainFrameTest, LifecycleCommandsAreRefusedWhileACloseIsPumping) {
  session_.OpenDocumentOf("QWK5Plus");
  frame_->UpdateActions();
  ui_.model_answer = 0;
  // The three timers are queued before the pumping starts, so they fire inside PumpMessagesFor,
  // while the outer close is still under way.
  session_.on_close = [&] {
    // What the user could do while the close waits for the run thread.
    QTimer::singleShot(0, frame_, [&] { frame_->OnCommand(Cmd::kFileNew); });
    QTimer::singleShot(0, frame_, [&] { app_->OnFileClose(); });
    QTimer::singleShot(0, frame_, [&] { frame_->close(); });
    app_->PumpMessagesFor(30);
  };
  frame_->OnCommand(Cmd::kFileClose);
  // The single close is the outer one. No model was even offered, so File New was turned away
  // before its prompt, and the frame's own close left it visible.
  EXPECT_EQ(session_.closes, 1);
  EXPECT_TRUE(session_.new_models.empty());
  EXPECT_TRUE(ui_.model_offers.empty());
  EXPECT_TRUE(frame_->isVisible());
  // Once the close is over, File New works again.
  frame_->OnCommand(Cmd::kFileNew);
  EXPECT_EQ(session_.new_models, std::vector<std::string>{"QWK5Plus"});
}

TEST_F(MainFrameTest, StopNoticeFromTheRunThreadReachesTheFrame) {
  int seen = 0;
  QObject::connect(frame_, &CMainFrame::simStopped, [&] { ++seen; });
  std::thread run([&] { app_->PostStopped(sim::StopRecord{}); });
  // Joining first makes sure the notice has been posted, so a count of zero means it is waiting in
  // the queue, not that the thread was slow.
  run.join();
  EXPECT_EQ(seen, 0);  // handled on the user-interface thread, later
  QApplication::processEvents();
  EXPECT_EQ(seen, 1);
}

TEST_F(MainFrameTest, TitleAndAboutBox) {
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("ORVELL Debugger"));
  session_.OpenDocumentOf("QWK5Plus");
  frame_->UpdateActions();
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("ORVELL Debugger - Untitled"));
  CAboutDlg about(GetProgramVersion(), frame_);
  // This text has to change along with the program's version.
  EXPECT_EQ(about.VersionText(), QStringLiteral("Version 1.0 (build 28)"));
}

}  // namespace
}  // namespace calcdbg
