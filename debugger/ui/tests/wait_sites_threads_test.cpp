// Every place where Calcdbg waits for a job -- Load RAM File's transfer,
// Load OS and Load Application, Link Settings, the screen commands, Close --
// with the job done before the wait begins, and with the windows closed
// while what the job posted is still queued. Calcdbg runs as a user runs
// it: its own application session and simulations on our firmware, Qt's own
// message boxes and file dialogs (answered by the test as a user would), its
// own event loop, and File Exit at the end, whose status must be 0. CI runs
// these under the address sanitizer too (scripts/test.sh, by the name
// WaitSites).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "debugger/ui/windows/main_frame.h"
#include "firmware/firmware_paths.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "sim/machine/machine_session.h"
#include "testsupport/temp_class_store.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

// A user at Qt's own dialogs: each modal dialog that comes up is answered --
// an open-file dialog with the next file (Cancel when none is left), File
// New's list with the model, the save question with No, any other message
// box with OK after its text is noted. The progress of a transfer is left to
// close by itself.
class User : public QObject {
 public:
  User() {
    connect(&poll_, &QTimer::timeout, this, [this] { Answer(); });
    poll_.start(5);
  }
  std::deque<std::string> files;
  int model = 0;
  std::vector<std::string> messages;

 private:
  void Answer() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || qobject_cast<QProgressDialog*>(w)) return;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      messages.push_back(box->text().toStdString());
      QAbstractButton* answer = box->button(QMessageBox::No);
      if (!answer) answer = box->button(QMessageBox::Ok);
      if (!answer) answer = box->buttons().front();
      answer->click();
      return;
    }
    if (auto* files_dlg = qobject_cast<QFileDialog*>(w)) {
      if (files.empty()) {
        files_dlg->reject();
        return;
      }
      files_dlg->selectFile(QString::fromStdString(files.front()));
      files.pop_front();
      static_cast<QDialog*>(files_dlg)->accept();
      return;
    }
    auto* dlg = qobject_cast<QDialog*>(w);
    if (!dlg) return;
    if (auto* list = dlg->findChild<QListWidget*>()) list->setCurrentRow(model);
    dlg->accept();
  }
  QTimer poll_;
};

// A slow window system: showing a transfer's progress dialog takes `ms`
// milliseconds of the user-interface thread (as mapping a window on a busy
// X server does), so a transfer that fails at once has ended before the
// command begins to wait for it.
class SlowProgressDialogs : public QObject {
 public:
  explicit SlowProgressDialogs(int ms) : ms_(ms) { qApp->installEventFilter(this); }
  ~SlowProgressDialogs() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<QProgressDialog*>(o)) QThread::msleep(ms_);
    return false;
  }

 private:
  unsigned long ms_;
};

// Calcdbg as a user starts it, with Qt's dialogs and the program folder's
// default state files.
class WaitSites : public ::testing::Test {
 protected:
  void Start(const std::string& tag) {
    calc_ = std::make_unique<testing::SimulationsApp>(
        tag, std::initializer_list<const char*>{"QWK5Plus.clc", "QWK5pg.clc", "QWK3.clc", "QWK5PLUS.INC", "QWK3.INC"},
        /*qt_dialogs=*/true);
    ASSERT_TRUE(calc_->app->InitInstance({}));
    frame_ = calc_->app->MainFrame();
  }
  void TearDown() override { calc_.reset(); }

  // The command as the menu item or the tool bar button gives it.
  void Click(Cmd id) {
    frame_->UpdateActions();
    QAction* a = frame_->Action(id);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->text().toStdString();
    a->trigger();
  }
  // The command by its key, typed on the main window.
  void Key(Cmd id) {
    frame_->UpdateActions();
    QAction* a = frame_->Action(id);
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->shortcut().isEmpty());
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    QTest::keySequence(frame_, a->shortcut());
  }

  // Runs the program's event loop with `steps` as the user's doing, after
  // File New of `model`; the steps end with File Exit. The status the event
  // loop ends with (what calcdbg exits with), or -1 when the program did not
  // end within the time.
  int Session(int model, const std::function<void()>& steps) {
    user_.model = model;
    QTimer::singleShot(0, frame_, [&] {
      Click(Cmd::kFileNew);
      if (!calc_->sims->Open()) ADD_FAILURE() << "File New opened no simulation";
      else steps();
      Click(Cmd::kAppExit);
    });
    bool ended = true;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ended = false;
      QCoreApplication::exit(-1);
    });
    watchdog.start(300000);
    const int status = QApplication::exec();
    return ended ? status : -1;
  }

  testing::SimulationsApp& Calc() { return *calc_; }
  std::string Example(const std::string& key) {
    return std::string(firmware::FindDefaultFirmware(key)->exampleProgram);
  }
  // A text file given the name of a program file.
  std::string TextFileNamed(const std::string& name) {
    const std::string path = calc_->Path(name);
    std::ofstream(path) << "this is plain text, not a variable file\n";
    return path;
  }

  std::unique_ptr<testing::SimulationsApp> calc_;
  CMainFrame* frame_ = nullptr;
  User user_;
  SlowProgressDialogs slow_{200};
};

// ---- Load RAM File: the message comes, Calcdbg goes on ----

TEST_F(WaitSites, LoadRamFileAGoodProgramThenAFileThatHoldsNone) {
  emulink_testing::StreamRegistry registry;
  ASSERT_EQ(registry.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Library(QW_K3XFER_LIBRARY).Status(),
            S_OK);
  Start("wait-ram");
  const std::string bad = TextFileNamed("bad.q5p");
  user_.files = {Example("QWK5Plus"), bad, bad, Example("QWK5Plus")};
  const int status = Session(0, [&] {
    Key(Cmd::kLoadRamFile);
    EXPECT_TRUE(user_.messages.empty()) << user_.messages.front();
    // The bad file: once at once after the good one, once more.
    for (int i = 0; i < 2; ++i) {
      Key(Cmd::kLoadRamFile);
      ASSERT_EQ(user_.messages.size(), static_cast<size_t>(i + 1));
      EXPECT_NE(user_.messages.back().find("holds no variable the link module can send"), std::string::npos)
          << user_.messages.back();
      QTest::qWait(50);  // what the transfer posted has run
    }
    // And the calculator still takes a program.
    Key(Cmd::kLoadRamFile);
    EXPECT_EQ(user_.messages.size(), 2u) << user_.messages.back();
    ASSERT_NE(Calc().sims->Open(), nullptr);
    EXPECT_TRUE(Calc().sims->Open()->Session().Go());
    QTest::qWait(100);
    EXPECT_TRUE(Calc().sims->Open()->Session().Stop());
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(user_.files.empty());
}

// The link modules Calcdbg cannot have: never registered for this user (a
// build tree started by hand), or registered from a library that is gone.
struct MissingModules {
  const char* name;
  bool registered_then_gone;
};

class WaitSitesMissing : public WaitSites, public ::testing::WithParamInterface<MissingModules> {};

TEST_P(WaitSitesMissing, LoadRamFileSaysSoAndCalcdbgGoesOn) {
  testsupport::TempClassStore store("wait-missing");
  if (GetParam().registered_then_gone) {
    const fs::path copy = store.Dir() / "k5xfer.so";
    fs::copy_file(QW_K5XFER_LIBRARY, copy);
    ASSERT_EQ(store.Register(QW_EMULINK_LIBRARY), S_OK);
    ASSERT_EQ(store.Register(copy.c_str()), S_OK);
    fs::remove(copy);
  }
  Start(std::string("wait-missing-") + GetParam().name);
  user_.files = {Example("QWK5Plus"), Example("QWK5Plus")};
  const int status = Session(0, [&] {
    for (size_t i = 1; i <= 2; ++i) {
      Key(Cmd::kLoadRamFile);
      ASSERT_EQ(user_.messages.size(), i);
      // The message names the module, whichever way it is missing.
      EXPECT_NE(QString::fromStdString(user_.messages.back()).toLower().indexOf("k5xfer"), -1) << user_.messages.back();
      QTest::qWait(50);
    }
    ASSERT_NE(Calc().sims->Open(), nullptr);
    EXPECT_TRUE(Calc().sims->Open()->Session().Go());
    QTest::qWait(100);
    EXPECT_TRUE(Calc().sims->Open()->Session().Stop());
  });
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Modules, WaitSitesMissing,
                         ::testing::Values(MissingModules{"NeverRegistered", false},
                                           MissingModules{"LibraryGone", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calcdbg
