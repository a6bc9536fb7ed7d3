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
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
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
#include "debugger/ui/tests/calcdbg_fixture.h"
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
  // Something the user does while the dialog titled `title` is up, before
  // answering it (once).
  void WhileDialogUp(const QString& title, std::function<void()> act) {
    interrupt_title_ = title;
    interrupt_ = std::move(act);
  }
  bool Interrupted() const { return interrupted_; }
  // The next message box is kept as a picture under this name (in the
  // build folder's screenshots).
  std::string shot;

 private:
  void Answer() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || qobject_cast<QProgressDialog*>(w) || w == held_) return;
    if (interrupt_ && w->windowTitle() == interrupt_title_) {
      // Not from inside this timer's own call: what the user does may open
      // a dialog of its own, which this timer must be free to answer.
      held_ = w;
      QTimer::singleShot(0, this, [this, act = std::move(interrupt_)] {
        act();
        interrupted_ = true;
        held_ = nullptr;
      });
      interrupt_ = nullptr;
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      messages.push_back(box->text().toStdString());
      if (!shot.empty()) {
        const QString dir = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
        QDir().mkpath(dir);
        box->grab().toImage().save(dir + "/" + QString::fromStdString(shot));
        shot.clear();
      }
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
      // Typed into the name field, as a user does (a file to save does not
      // exist yet, so it cannot be picked from the list).
      auto* name = files_dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      name->setText(QString::fromStdString(files.front()));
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
  QString interrupt_title_;
  std::function<void()> interrupt_;
  bool interrupted_ = false;
  QPointer<QWidget> held_;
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
    // The receiver first: an event posted from another thread is not this
    // thread's to read until its receiver has taken it over.
    if (qobject_cast<QProgressDialog*>(o) && e->type() == QEvent::Show) QThread::msleep(ms_);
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
    user_.shot = "load_ram_file_no_variable.png";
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

// ---- Load OS and Load Application: a job, a progress bar fed from the run
// thread, the boot's wait ----

TEST_F(WaitSites, LoadsThatEndAtOnceThenExitWithTheirProgressStillQueued) {
  Start("wait-loads");
  const std::string broken = calc_->Path("broken.hex");
  std::ofstream(broken) << ":020000020000FC\r\n:10400000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n";
  const auto* fw = firmware::FindDefaultFirmware("QWK5Plus");
  user_.files = {std::string(fw->exampleApp), broken, std::string(fw->hexPath), std::string(fw->exampleApp)};
  const int status = Session(0, [&] {
    Key(Cmd::kLoadApplication);
    EXPECT_EQ(frame_->MessagePane()->text().left(12), "Application ");
    // A checksum error: the load's job is over before the command waits.
    Key(Cmd::kLoadApplication);
    ASSERT_EQ(user_.messages.size(), 1u);
    // The system: loaded, booted for a second, saved as the default state.
    frame_->OnCommand(Cmd::kLoadOs);
    EXPECT_EQ(user_.messages.size(), 1u) << user_.messages.back();
    EXPECT_EQ(frame_->Progress(), nullptr);
    // The last load's progress may still be on its way when the window goes.
    Key(Cmd::kLoadApplication);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(user_.files.empty());
  calc_->app->ExitInstance();
  QTest::qWait(50);  // what the run thread posted, now with no window
}

// ---- Close: File Close given while another command waits or asks ----

// File Close chosen while Load OS boots the system (the command waits for
// its job, pumping events); the command then shows a message (the default
// state file cannot be written). The simulation is closed once the command
// has returned, not under its feet.
TEST_F(WaitSites, FileCloseDuringLoadOsWaitsForTheLoadAndItsMessage) {
  Start("wait-close");
  const auto* fw = firmware::FindDefaultFirmware("QWK5Plus");
  user_.files = {std::string(fw->hexPath)};
  const int status = Session(0, [&] {
    // A folder where the default state file would go: the save after the
    // boot fails and says so.
    fs::remove(calc_->Path("QWK5Plus.clc"));
    fs::create_directory(calc_->Path("QWK5Plus.clc"));
    QTimer::singleShot(300, frame_, [&] { Click(Cmd::kFileClose); });
    frame_->OnCommand(Cmd::kLoadOs);
    ASSERT_GE(user_.messages.size(), 1u);
    EXPECT_NE(user_.messages[0].find("QWK5Plus.clc"), std::string::npos) << user_.messages[0];
    // The close comes now, with its save question.
    EXPECT_TRUE(testing::WaitFor([&] { return Calc().sims->Open() == nullptr; }));
    EXPECT_EQ(user_.messages.size(), 2u);
  });
  EXPECT_EQ(status, 0);
}

// File Close given while a command's own dialog is up (as a close deferred
// from a machine wait fires there): the command finishes on its simulation
// first.
struct DialogCommand {
  const char* name;
  Cmd id;
  const char* dialog;
};

class WaitSitesDialog : public WaitSites, public ::testing::WithParamInterface<DialogCommand> {};

TEST_P(WaitSitesDialog, FileCloseWhileTheDialogIsUpComesAfterTheCommand) {
  emulink_testing::StreamRegistry registry;
  ASSERT_EQ(registry.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Status(), S_OK);
  Start(std::string("wait-dlg-") + GetParam().name);
  const auto* fw = firmware::FindDefaultFirmware("QWK5Plus");
  user_.files = {GetParam().id == Cmd::kLoadApplication  ? std::string(fw->exampleApp)
                 : GetParam().id == Cmd::kLoadRamFile    ? std::string(fw->exampleProgram)
                                                         : calc_->Path("screen.dat")};
  user_.WhileDialogUp(GetParam().dialog, [&] { Click(Cmd::kFileClose); });
  const int status = Session(0, [&] {
    // The screen commands and Link Settings act while the machine runs.
    const bool running = GetParam().id == Cmd::kLinkSettings || GetParam().id == Cmd::kToolsSaveScreen;
    if (running) EXPECT_TRUE(Calc().sims->Open()->Session().Go());
    Click(GetParam().id);
    EXPECT_TRUE(user_.Interrupted());
    EXPECT_TRUE(testing::WaitFor([&] { return Calc().sims->Open() == nullptr; }));
    // Only the save question was asked: the command itself had nothing to say.
    EXPECT_EQ(user_.messages.size(), 1u) << user_.messages.back();
    if (GetParam().id == Cmd::kToolsSaveScreen) EXPECT_EQ(fs::file_size(calc_->Path("screen.dat")), 1024u);
  });
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, WaitSitesDialog,
                         ::testing::Values(DialogCommand{"LoadApplication", Cmd::kLoadApplication, "Load Application"},
                                           DialogCommand{"LoadRamFile", Cmd::kLoadRamFile, "Load File"},
                                           DialogCommand{"LinkSettings", Cmd::kLinkSettings, "Link Settings"},
                                           DialogCommand{"SaveScreen", Cmd::kToolsSaveScreen,
                                                         "Save Calculator Screen"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calcdbg
