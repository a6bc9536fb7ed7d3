// Start-up paths: the registration switches as a separate process with no
// display, a start by another program, a normal start, and a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>

#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/qt_settings_store.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/windows/start_windows.h"
#include "debugger/ui/tests/ui_fixture.h"

namespace calcdbg {
namespace {

// The defaults describe a failed run, so a process that did not finish fails the callers' checks
// without a separate flag.
struct RunResult {
  int exit_code = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QString err;
};

// Runs the built program with no window system at all.
RunResult RunHeadless(const QStringList& args, const QString& home) {
  QProcess p;
  // The child inherits the rest of the environment. QT_QPA_PLATFORM goes too, since a platform
  // chosen for the test run would otherwise hide a need for a display.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
  // Home, settings and class registry all point into the caller's folder, so the child leaves the
  // user's own files alone and the test can read what was written.
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("QW_CLASS_REGISTRY", home + "/classes.reg");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(CALCDBG_EXE), args);
  RunResult r;
  // False means a timeout after 20 seconds or a program that did not start. The second wait lets
  // the killed process end before the QProcess object is destroyed.
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exit_code = p.exitCode();
  r.status = p.exitStatus();
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// A file that cannot be opened reads as empty text, so a registry file that is gone after
// unregistering also counts as holding no entries.
QString ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

TEST(Registration, RegServerAndUnregServerWorkWithoutADisplay) {
  // The folder is shared by both runs below, so the second one finds the entries of the first; it
  // is deleted when the test ends.
  QTemporaryDir home;
  const QString reg = home.path() + "/classes.reg";
  const RunResult add = RunHeadless({"-RegServer"}, home.path());
  ASSERT_EQ(add.status, QProcess::NormalExit) << add.err.toStdString();
  EXPECT_EQ(add.exit_code, 0) << add.err.toStdString();
  const QString text = ReadFile(reg);
  // The plain name and the numbered one each get a section, and CurVer leads from the first to the
  // second.
  EXPECT_TRUE(text.contains("[QWK5PlusSim.Link]")) << text.toStdString();
  EXPECT_TRUE(text.contains("[QWK5PlusSim.Link.1]"));
  EXPECT_TRUE(text.contains("CurVer=QWK5PlusSim.Link.1"));
  EXPECT_TRUE(text.contains("@=Link Class"));
  EXPECT_TRUE(text.contains("@=Vosk"));
  // The canonical path has symbolic links resolved, so the registered path must be the real
  // location of the program even if the build path goes through a link.
  EXPECT_TRUE(text.contains("LocalServer32=" + QFileInfo(QStringLiteral(CALCDBG_EXE)).canonicalFilePath()));
  EXPECT_FALSE(text.contains("InprocServer32"));
  // A registration run opens no settings: the user's window layout stays.
  EXPECT_FALSE(QFileInfo::exists(home.path() + "/config/Quellwyn"));

  // A slash and lower case here, a dash and mixed case above: the program has to take both ways of
  // writing a switch.
  const RunResult remove = RunHeadless({"/unregserver"}, home.path());
  ASSERT_EQ(remove.status, QProcess::NormalExit);
  EXPECT_EQ(remove.exit_code, 0) << remove.err.toStdString();
  const QString after = ReadFile(reg);
  EXPECT_FALSE(after.contains("QWK5PlusSim")) << after.toStdString();
  EXPECT_FALSE(after.contains("Vosk"));
}

TEST(Registration, AFailedRegistrationSaysWhyAndExitsNonZero) {
  QTemporaryDir home;
  // The registry's folder is a file: nothing can be written there.
  QFile blocker(home.path() + "/blocked");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  // The path runs through a plain file, which fails for any user; a folder made read-only would
  // still let a privileged user write.
  env.insert("QW_CLASS_REGISTRY", home.path() + "/blocked/classes.reg");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(CALCDBG_EXE), {"-RegServer"});
  ASSERT_TRUE(p.waitForFinished(20000));
  // The exit must be orderly as well as non-zero, because a crash could also leave a non-zero
  // code.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(p.exitCode(), 0);
  // Just the start of the message is compared, since the reason after it may differ between
  // systems.
  EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).startsWith("calcdbg: registering the link server failed"));
}

TEST(StartUp, EmbeddingShowsNothingAndMakesNoDocument) {
  testing::ClearSettings();
  testing::RecordingUi ui;
  // The recording service and the lifecycle double are declared before the application, which
  // holds pointers to them through its options, so they outlive it.
  testing::FakeLifecycle session;
  StartOptions opts;
  opts.ui = &ui;
  opts.lifecycle = &session;  // the splash stays on: it must not show either
  opts.splash_ms = 10;
  CSimApp app(opts);
  CommandLine cl;
  cl.embedding = true;
  ASSERT_TRUE(app.InitInstance(cl));
  EXPECT_TRUE(app.Embedded());
  // The frame is created even for an embedded start, but stays hidden; the splash and Display
  // windows are not made at all.
  ASSERT_NE(app.MainFrame(), nullptr);
  EXPECT_FALSE(app.MainFrame()->isVisible());
  EXPECT_EQ(app.SplashWnd(), nullptr);
  EXPECT_EQ(app.DisplayWnd(), nullptr);
  // Going through the top-level widgets also catches a window that the application offers no
  // accessor for.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_TRUE(session.new_models.empty());
  EXPECT_TRUE(session.opened.empty());
  EXPECT_FALSE(app.State().document);
  app.ExitInstance();
}

TEST(StartUp, NormalStartShowsTheFrameAndKeepsTheDisplayHidden) {
  testing::ClearSettings();
  testing::RecordingUi ui;
  StartOptions opts;
  opts.ui = &ui;
  // With a time of 0 the splash window is still created, so its geometry can be checked, but it is
  // no longer visible once InitInstance returns.
  opts.splash_ms = 0;
  CSimApp app(opts);
  ASSERT_TRUE(app.InitInstance({}));
  EXPECT_TRUE(app.MainFrame()->isVisible());
  ASSERT_NE(app.SplashWnd(), nullptr);
  EXPECT_EQ(app.SplashWnd()->geometry(), QRect(200, 100, 500, 320));
  EXPECT_FALSE(app.SplashWnd()->isVisible());
  ASSERT_NE(app.DisplayWnd(), nullptr);
  EXPECT_FALSE(app.DisplayWnd()->isVisible());
  EXPECT_EQ(app.DisplayWnd()->windowTitle(), QStringLiteral("Display"));
  EXPECT_FALSE(app.State().document);
  // Settings were cleared above, so these are the defaults for a first start: the top left corner
  // and 640 by 480.
  EXPECT_EQ(app.MainFrame()->pos(), QPoint(0, 0));
  EXPECT_EQ(app.MainFrame()->size(), QSize(640, 480));
  // Position and size both differ from the defaults, so a restored layout cannot be mistaken for a
  // fresh one.
  app.MainFrame()->move(33, 44);
  app.MainFrame()->resize(700, 500);
  // Pending move and resize events are handled before ExitInstance saves the layout.
  QApplication::processEvents();
  app.ExitInstance();
  // Exit wrote the layout.
  QtSettingsStore store(QtSettingsStore::GroupFor(1, 0));
  EXPECT_TRUE(store.KeyExists());

  // The next session puts the window exactly there.
  CSimApp next(opts);
  // Settings are not cleared between the two sessions; the saved layout is the one thing that can
  // bring the window back to 33, 44.
  ASSERT_TRUE(next.InitInstance({}));
  EXPECT_EQ(next.MainFrame()->pos(), QPoint(33, 44));
  EXPECT_EQ(next.MainFrame()->size(), QSize(700, 500));
  next.ExitInstance();
}

TEST(StartUp, AFileOnTheCommandLineThatCannotOpenEndsTheStart) {
  testing::ClearSettings();
  testing::RecordingUi ui;
  testing::FakeLifecycle session;
  StartOptions opts;
  opts.ui = &ui;
  opts.lifecycle = &session;
  opts.splash = false;
  CSimApp app(opts);
  CommandLine cl;
  cl.file = "/nowhere/x.k5d";
  EXPECT_FALSE(app.InitInstance(cl));
  // The whole list is compared, so the path must arrive unchanged and be tried exactly once.
  EXPECT_EQ(session.opened, std::vector<std::string>{"/nowhere/x.k5d"});
  // ExitInstance is called after a failed start as well, so it has to cope with a start that ended
  // early.
  app.ExitInstance();
}

TEST(StartUp, ExitEndsTheSimulation) {
  testing::ClearSettings();
  testing::RecordingUi ui;
  testing::FakeLifecycle session;
  StartOptions opts;
  opts.ui = &ui;
  opts.lifecycle = &session;
  opts.splash = false;
  CSimApp app(opts);
  ASSERT_TRUE(app.InitInstance({}));
  app.ExitInstance();
  // Counted before the application object is destroyed, so the end must come from ExitInstance,
  // and once.
  EXPECT_EQ(session.ends, 1);
}

// The main window as a user sees it with a document open, written to the
// build folder for a look.
TEST(Screenshot, MainWindow) {
  testing::ClearSettings();
  testing::RecordingUi ui;
  testing::FakeLifecycle session;
  StartOptions opts;
  opts.ui = &ui;
  opts.lifecycle = &session;
  opts.splash = false;
  CSimApp app(opts);
  ASSERT_TRUE(app.InitInstance({}));
  CMainFrame* f = app.MainFrame();
  f->setGeometry(0, 0, 1000, 700);
  // The double supplies the state of an open document without a machine behind it, so the test
  // itself switches the tool bar and updates the actions.
  session.OpenDocumentOf("QWK5Plus");
  f->ShowDocumentToolBar();
  f->UpdateActions();
  for (const char* view : {"Disassembly", "Flash", "Memory Map"}) f->OpenView(view);
  // The range is 0 to 100, so position 60 shows the bar a little over half full in the picture.
  f->BeginProgress(QStringLiteral("Loading OS code"), 0, 100);
  f->SetProgressPos(60);
  // Layout and paint events still waiting are handled first; otherwise the grab could show the
  // window before its views and progress bar are in place.
  QApplication::processEvents();
  const QImage shot = f->grab().toImage();
  const QString dir = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
  // Saving an image does not create missing folders, so the folder has to exist first.
  QDir().mkpath(dir);
  ASSERT_TRUE(shot.save(dir + "/main_window.png"));

  f->EndProgress();
  // The state is emptied before UpdateActions runs, so the second picture shows the actions as
  // they are with no document open.
  session.state = {};
  f->ShowStartToolBar();
  f->DestroyViewFrames();
  f->UpdateActions();
  QApplication::processEvents();
  ASSERT_TRUE(f->grab().toImage().save(dir + "/main_window_start.png"));
  app.ExitInstance();
}

}  // namespace
}  // namespace calcdbg
