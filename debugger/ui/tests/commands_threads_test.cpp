// Every command of the main frame's menus, tool bars and keys, and every
// Tools command, through the program's own simulations on our firmware: one
// row per command, with the way a user reaches it and what the user sees it
// do (a dialog, a window, a check mark, a file, a message, the machine).
// Then the two longer roads: Load RAM File into the running calculator and
// the firmware listing the program, and keys recorded and played back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/views/debug_views.h"
#include "debugger/ui/views/memory_views.h"
#include "debugger/ui/views/text_rows_view.h"
#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/tests/calcdbg_fixture.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "firmware/firmware_paths.h"
#include "idl/link.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "link/hostvar/link_var.h"
#include "platform/classes.h"
#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
using testing::Calcdbg;
using testing::ReadAll;
using testing::Via;
using testing::ViaName;
using testing::WaitFor;

// ---- the table ----

struct Row {
  // Looked up with FindCommand, whose result is dereferenced for the test name and the screenshot,
  // so a row's command has to be in the command table.
  Cmd id;
  // Passed on to Calcdbg::Trigger, and also the ending of the test's name. Two rows may share a
  // command when their ways differ, as Load RAM File does with a key row and a tool bar row; the
  // same pair twice would give two tests one name, which GoogleTest refuses.
  Via via;
  // Sets the scene (may be empty).
  std::function<void(Calcdbg&)> before;
  // Gives the command and checks what the user sees.
  std::function<void(Calcdbg&, Cmd, Via)> check;
};

// A dialog with this title opens (and is closed with OK).
std::function<void(Calcdbg&, Cmd, Via)> OpensDialog(const char* title,
                                                    std::function<void(QDialog&)> fill = {}) {
  // Captured by copy, because the row runs long after this factory has returned; the title itself
  // is a bare pointer, so it must be a string literal. WithDialog returns an empty string when no
  // modal dialog opened, so a command that opens nothing fails this comparison instead of hanging
  // the test.
  return [title, fill](Calcdbg& c, Cmd id, Via via) {
    EXPECT_EQ(c.WithDialog([&] { c.Trigger(id, via); }, fill).toStdString(), title);
  };
}

// A view frame with this title is shown.
std::function<void(Calcdbg&, Cmd, Via)> OpensView(const char* title) {
  return [title](Calcdbg& c, Cmd id, Via via) {
    // A frame left visible by a new simulation would satisfy the check without the command doing
    // anything, so it is hidden first. A frame that does not exist yet gives null here and has
    // nothing to hide.
    if (CChildFrame* f = c.frame->ViewFrame(title)) f->hide();
    c.Trigger(id, via);
    EXPECT_TRUE(c.FrameShown(title)) << title;
  };
}

// An open-file dialog with this title is offered (answered Cancel).
std::function<void(Calcdbg&, Cmd, Via)> AsksForFile(const char* title) {
  return [title](Calcdbg& c, Cmd id, Via via) {
    // Setting the scene may have asked for files too, so the record is emptied to count this
    // command's dialogs alone. With no file_answer set, the dialog is answered as cancelled.
    c.Ui().open_dialogs.clear();
    c.Ui().file_answer.reset();
    c.Trigger(id, via);
    // Guards the [0] below. An ASSERT leaves just this lambda: the test body that called it still
    // goes on to its screenshot.
    ASSERT_EQ(c.Ui().open_dialogs.size(), 1u);
    EXPECT_EQ(c.Ui().open_dialogs[0].first, title);
  };
}

// The check mark and the flag behind it go on, then off again.
std::function<void(Calcdbg&, Cmd, Via)> Toggles(std::function<bool(Calcdbg&)> flag) {
  return [flag](Calcdbg& c, Cmd id, Via via) {
    // The starting state is read, not assumed, so the same check serves flags that begin on, like
    // a visible tool bar, and flags that begin off. Off gives off, on, off; on gives on, off, on.
    // The second round also puts the flag back for callers that continue afterwards, as the
    // Calculator On Top row does.
    const bool before = flag(c);
    c.Trigger(id, via);
    // Trigger refreshes the actions before it gives the command, not after, so the check mark has
    // to be brought up to date here before it is compared with the flag.
    c.frame->UpdateActions();
    EXPECT_NE(flag(c), before);
    EXPECT_EQ(c.Action(id)->isChecked(), flag(c));
    c.Trigger(id, via);
    c.frame->UpdateActions();
    EXPECT_EQ(flag(c), before);
    EXPECT_EQ(c.Action(id)->isChecked(), before);
  };
}

const std::vector<Row>& Rows() {
  // Built at the first call and kept, so the suite's size, the test names and the test bodies
  // index the same vector. A row's position is its test parameter and is also part of the tag its
  // Calcdbg is made with.
  static const std::vector<Row> rows = {
      // ---- File ----
      {Cmd::kFileNew, Via::kKey, {},
       [](Calcdbg& c, Cmd id, Via via) {
         // Answers the model question of File New. The fixture opened model 0, so finding QWK3
         // afterwards shows that a new simulation replaced the first one.
         c.Ui().model_answer = 2;
         c.Trigger(id, via);
         ASSERT_NE(c.Open(), nullptr);
         EXPECT_EQ(c.Open()->ModelKey(), "QWK3");
         EXPECT_GT(testing::LitDots(c.Machine()), 0) << "the QW-K3's home screen";
         EXPECT_EQ(c.frame->MenuResource(), 136);
       }},
      {Cmd::kFileOpen, Via::kToolBar,
       [](Calcdbg& c) {
         c.Ui().file_answer = c.Path("saved.k5d");
         c.Trigger(Cmd::kFileSaveAs, Via::kMenu);
       },
       [](Calcdbg& c, Cmd id, Via via) {
         // The scene's Save As may have been recorded as well; without this the count of one below
         // would not speak of Open alone.
         c.Ui().open_dialogs.clear();
         c.Ui().file_answer = c.Path("saved.k5d");
         c.Trigger(id, via);
         ASSERT_EQ(c.Ui().open_dialogs.size(), 1u);
         EXPECT_EQ(c.Ui().open_dialogs[0].first, "Open");
         ASSERT_NE(c.Open(), nullptr);
         EXPECT_EQ(c.Open()->Path(), c.Path("saved.k5d"));
         EXPECT_EQ(c.frame->windowTitle().toStdString(), "ORVELL Debugger - saved.k5d");
       }},
      {Cmd::kFileClose, Via::kMenu, {},
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         // From here on the fixture's Machine() and Doc() must not be called, since both go
         // through the pointer that is now null.
         EXPECT_EQ(c.Open(), nullptr);
         EXPECT_TRUE(c.frame->StartToolBar()->isVisible());
         EXPECT_FALSE(c.frame->DocumentToolBar()->isVisible());
       }},
      {Cmd::kFileSave, Via::kKey, {},
       [](Calcdbg& c, Cmd id, Via via) {
         // The new document has no file yet, so Save has to ask for a name, and this is the answer
         // it gets.
         c.Ui().file_answer = c.Path("first.k5d");
         c.Trigger(id, via);
         EXPECT_TRUE(fs::exists(c.Path("first.k5d")));
         EXPECT_FALSE(c.Doc().IsModified());
       }},
      {Cmd::kFileSaveAs, Via::kMenu, {},
       [](Calcdbg& c, Cmd id, Via via) {
         c.Ui().file_answer = c.Path("other.k5d");
         c.Trigger(id, via);
         EXPECT_TRUE(fs::exists(c.Path("other.k5d")));
       }},
      {Cmd::kAppExit, Via::kMenu, {},
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         // The frame is hidden by Exit but must still exist: it is read here, and the test body
         // takes a screenshot of it after this check.
         EXPECT_FALSE(c.frame->isVisible());
         EXPECT_EQ(c.Open(), nullptr);
       }},
      {Cmd::kAppAbout, Via::kToolBar, {}, OpensDialog("About ORVELL Debugger")},
      {Cmd::kWindowCascade, Via::kMenu,
       [](Calcdbg& c) { c.Trigger(Cmd::kViewFlash, Via::kKey); },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         // Cascaded frames step down from the corner one after the other.
         QList<QMdiSubWindow*> shown;
         for (QMdiSubWindow* w : c.frame->MdiArea()->subWindowList())
           if (w->isVisible()) shown << w;
         // The scene opened the Flash view so that there is a second frame to compare; one frame
         // alone could not show a cascade.
         ASSERT_GE(shown.size(), 2);
         EXPECT_NE(shown[0]->pos(), shown[1]->pos());
       }},
      {Cmd::kWindowTile, Via::kMenu,
       [](Calcdbg& c) { c.Trigger(Cmd::kViewFlash, Via::kKey); },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         // Starts as a null rectangle, which united() ignores, and grows to the bounding rectangle
         // of the visible frames. Two frames of 400 by 600 at x 0 and x 400 unite to 800 by 600,
         // which must be the size of the whole viewport.
         QRect all;
         for (QMdiSubWindow* w : c.frame->MdiArea()->subWindowList())
           if (w->isVisible()) all = all.united(w->geometry());
         EXPECT_EQ(all.size(), c.frame->MdiArea()->viewport()->size());
       }},
      {Cmd::kViewToolbar, Via::kMenu, {},
       Toggles([](Calcdbg& c) { return !c.frame->DocumentToolBar()->isHidden(); })},
      {Cmd::kViewStatusBar, Via::kMenu, {}, Toggles([](Calcdbg& c) { return !c.frame->statusBar()->isHidden(); })},

      // ---- Debug ----
      {Cmd::kDebugGo, Via::kKey,
       [](Calcdbg& c) { c.Open()->CalcWnd()->hide(); },
       [](Calcdbg& c, Cmd id, Via via) {
         // The scene hid the calculator window, so its being visible below is the work of Go and
         // not left over from File New.
         c.Trigger(id, via);
         EXPECT_TRUE(c.Running());
         EXPECT_EQ(c.frame->RunStatusPane()->text().toStdString(), "Status : Running");
         EXPECT_TRUE(c.Open()->CalcWnd()->isVisible());
         // Leaves the machine halted before the fixture is torn down; Stop waits until the session
         // no longer reports running.
         c.Stop();
       }},
      {Cmd::kDebugStop, Via::kToolBar, [](Calcdbg& c) { c.Go(); },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         // The machine may still be running when Trigger returns, so the halt is waited for, and
         // then the Disassembly frame that appears in answer to it. The status text is read after
         // both, when the user interface has caught up with the stop.
         ASSERT_TRUE(WaitFor([&] { return !c.Running(); }));
         ASSERT_TRUE(WaitFor([&] { return c.FrameShown("Disassembly"); }));
         EXPECT_EQ(c.frame->RunStatusPane()->text().toStdString(), "Status : Halted");
       }},
      {Cmd::kDebugStep, Via::kKey, {},
       [](Calcdbg& c, Cmd id, Via via) {
         // The serial goes up with a stop, so comparing it tells a new stop from the one already
         // recorded. A step must add exactly one, for example 4 to 5, and is expected to be
         // finished when Trigger returns.
         const uint64_t serial = c.Open()->Session().LastStop().serial;
         c.Trigger(id, via);
         EXPECT_EQ(c.Open()->Session().LastStop().serial, serial + 1);
         EXPECT_EQ(c.Open()->Session().LastStop().reason, sim::StopReason::kStepDone);
       }},
      {Cmd::kDebugStepOver, Via::kMenu, {},
       [](Calcdbg& c, Cmd id, Via via) {
         // Stepping over may let the machine run for a while, so this row waits for the halt and
         // asks for a later serial, not for exactly the next one.
         const uint64_t serial = c.Open()->Session().LastStop().serial;
         c.Trigger(id, via);
         ASSERT_TRUE(WaitFor([&] { return !c.Running(); }));
         EXPECT_GT(c.Open()->Session().LastStop().serial, serial);
       }},
      {Cmd::kDebugBreakpoints, Via::kKey, {}, OpensDialog("Edit Breakpoints")},
      {Cmd::kDebugWatchpoints, Via::kToolBar, {}, OpensDialog("Address Watch")},
      {Cmd::kDebugTraceOptions, Via::kKey, {}, OpensDialog("Trace Options")},
      {Cmd::kDebugIoTrace, Via::kMenu, {}, Toggles([](Calcdbg& c) { return c.Doc().IoBuffer().IsEnabled(); })},

      // ---- View ----
      {Cmd::kViewCpu, Via::kKey, [](Calcdbg& c) { c.frame->ViewFrame("CPU")->hide(); },
       [](Calcdbg& c, Cmd id, Via via) {
         // The scene hides the CPU frame without testing for null, so this row also relies on a
         // new simulation having that frame from the start.
         c.Trigger(id, via);
         EXPECT_TRUE(c.FrameShown("CPU"));
       }},
      {Cmd::kViewDisassembly, Via::kToolBar, {}, OpensView("Disassembly")},
      {Cmd::kViewFlash, Via::kKey, {}, OpensView("Flash")},
      {Cmd::kViewRam, Via::kMenu, {}, OpensView("Ram")},
      {Cmd::kViewFlashMonitor, Via::kKey, {}, OpensView("Flash Monitor")},
      {Cmd::kViewRamMonitor, Via::kToolBar, {}, OpensView("Ram Monitor")},
      {Cmd::kViewMemoryMap, Via::kKey, {}, OpensView("Memory Map")},
      {Cmd::kViewSymbolTable, Via::kKey, {}, OpensView("Symbol Table")},
      {Cmd::kViewOpTable, Via::kKey, {}, OpensView("OP Table")},
      {Cmd::kViewIoPorts, Via::kSent, {}, OpensView("Gatearray IO ports")},
      {Cmd::kViewCalculator, Via::kKey, [](Calcdbg& c) { c.Open()->CalcWnd()->close(); },
       [](Calcdbg& c, Cmd id, Via via) {
         ASSERT_FALSE(c.Open()->CalcWnd()->isVisible());
         c.Trigger(id, via);
         EXPECT_TRUE(c.Open()->CalcWnd()->isVisible());
         // The on-top switch is off in a new simulation, so showing the window again must not
         // bring the hint with it.
         EXPECT_FALSE(c.Open()->CalcWnd()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
         c.Open()->CalcWnd()->close();
         // The same command a second time, now from its tool bar button. The window was closed in
         // between and the same pointer is used again, so closing must not destroy it.
         c.Trigger(id, Via::kToolBar);
         EXPECT_TRUE(c.Open()->CalcWnd()->isVisible());
       }},
      {Cmd::kViewDisplay, Via::kKey, {},
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         ASSERT_NE(c.calc->app->DisplayWnd(), nullptr);
         EXPECT_TRUE(c.calc->app->DisplayWnd()->isVisible());
         // Closed, it brings the calculator window back.
         c.Open()->CalcWnd()->hide();
         // The calculator was hidden just before, so its being visible afterwards can come from
         // this close and nothing earlier.
         c.calc->app->DisplayWnd()->close();
         EXPECT_FALSE(c.calc->app->DisplayWnd()->isVisible());
         EXPECT_TRUE(c.Open()->CalcWnd()->isVisible());
       }},
      {Cmd::kViewTraceLog, Via::kKey, {}, OpensDialog("Trace Log")},
      {Cmd::kViewIoBuffer, Via::kToolBar, {}, OpensDialog("IO Buffer")},
      {Cmd::kViewCalcOnTop, Via::kMenu, {},
       [](Calcdbg& c, Cmd id, Via via) {
         CCalcWnd* calc = c.Open()->CalcWnd();
         // Runs the shared toggle check in place. It ends with the switch where it began, which is
         // off, so the Trigger that follows turns it on.
         Toggles([](Calcdbg& c) { return c.Machine().OnTop(); })(c, id, via);
         // On: the calculator window stays on top; with the Display window
         // shown, that one does instead.
         c.Trigger(id, via);
         EXPECT_TRUE(calc->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
         c.Trigger(Cmd::kViewDisplay, Via::kKey);
         EXPECT_TRUE(c.calc->app->DisplayWnd()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
         EXPECT_FALSE(calc->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
         // Closing the Display window puts the calculator back on top.
         c.calc->app->DisplayWnd()->close();
         // Changing flags with QWidget::setWindowFlags hides a window until it is shown again, so
         // visibility is checked beside the hint.
         EXPECT_TRUE(calc->isVisible());
         EXPECT_TRUE(calc->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
         // Off: nothing stays on top.
         c.Trigger(id, via);
         EXPECT_FALSE(calc->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
         EXPECT_FALSE(c.Action(id)->isChecked());
       }},
      {Cmd::kViewClearFlashMonitor, Via::kMenu,
       [](Calcdbg& c) { c.Machine().m_flash.SetFlagBits(0x10, sim::MemStore::kAccessed); },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         // The mask leaves the accessed bit alone under test; other flags of the cell may have
         // whatever value they had. The scene set this bit, so zero means the command cleared it.
         EXPECT_EQ(c.Machine().m_flash.GetFlags(0x10) & sim::MemStore::kAccessed, 0);
       }},
      {Cmd::kViewClearRamMonitor, Via::kMenu,
       [](Calcdbg& c) { c.Machine().m_ram.SetFlagBits(0x10, sim::MemStore::kAccessed); },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         EXPECT_EQ(c.Machine().m_ram.GetFlags(0x10) & sim::MemStore::kAccessed, 0);
       }},

      // ---- Load and Link ----
      {Cmd::kLoadApplication, Via::kKey, {}, AsksForFile("Load Application")},
      {Cmd::kLoadRamFile, Via::kKey, {},
       [](Calcdbg& c, Cmd id, Via via) {
         // The model's own link module writes the file, here ROWPRGM.q5p in the folder of this
         // Calcdbg, so what is loaded is a real variable file.
         const std::string file = c.ProgramFile("ROWPRGM", "Disp 1");
         c.Ui().file_answer = file;
         c.Ui().open_dialogs.clear();
         c.Trigger(id, via);
         ASSERT_EQ(c.Ui().open_dialogs.size(), 1u);
         EXPECT_EQ(c.Ui().open_dialogs[0].first, "Load File");
         EXPECT_TRUE(c.Ui().messages.empty()) << c.Ui().messages.front();
         // Asks the calculator for its directory over the link and cuts each line at its first
         // space, so a bare name can be searched for. This shows that the program arrived in the
         // machine, not just that no error was reported.
         const auto listed = c.Listed();
         EXPECT_NE(std::find(listed.begin(), listed.end(), "ROWPRGM"), listed.end());
       }},
      {Cmd::kLoadRamFile, Via::kToolBar, {}, AsksForFile("Load File")},
      {Cmd::kLoadOs, Via::kSent, {}, AsksForFile("Load operating system code")},
      {Cmd::kLinkSendRamFile, Via::kSent, {}, AsksForFile("Load File")},
      {Cmd::kLinkSendApplication, Via::kSent, {}, AsksForFile("Load File")},
      {Cmd::kLinkSettings, Via::kKey, {},
       OpensDialog("Link Settings", [](QDialog& d) {
         // Runs while the dialog is open and before its title is compared, so the cast depends on
         // the command opening this very dialog. The button is found by its id in the group, and
         // WithDialog then presses OK.
         static_cast<CLinkSettingsDlg&>(d).cable_->button(1)->setChecked(true);
       })},

      // ---- Tools ----
      {Cmd::kToolsRecordSetup, Via::kMenu, {},
       [](Calcdbg& c, Cmd id, Via via) {
         c.Ui().file_answer = c.Path("keys.txt");
         c.Trigger(id, via);
         EXPECT_EQ(c.Machine().RecordFile(), c.Path("keys.txt"));
       }},
      {Cmd::kToolsRecordStart, Via::kToolBar,
       [](Calcdbg& c) { c.Machine().SetRecordFile(c.Path("rec.txt")); },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         // The enabled states follow the recording only after a refresh, and Trigger makes its own
         // before the command. Without this call the checks below would see the buttons as they
         // were before Start.
         c.frame->UpdateActions();
         EXPECT_TRUE(c.Action(Cmd::kToolsPlayRecordEnd)->isEnabled());
         EXPECT_FALSE(c.Action(Cmd::kToolsPlayStart)->isEnabled());
         EXPECT_TRUE(c.Machine().Recording());
       }},
      {Cmd::kToolsPlaySetup, Via::kMenu, {},
       OpensDialog("Keypress Playing Setup",
                   [](QDialog& d) { static_cast<CKeyPlayDlg&>(d).seconds_->setText(QStringLiteral("3")); })},
      {Cmd::kToolsPlayStart, Via::kToolBar,
       [](Calcdbg& c) {
         // The temporary stream is closed at the end of this statement, so the script is complete
         // on disk before the machine is told its name.
         std::ofstream(c.Path("play.txt")) << "1\n";
         c.Machine().SetPlayFile(c.Path("play.txt"));
       },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         // The machine is not set running in this row: the checks concern the state Start and End
         // leave behind, not keys arriving. End must bring the timer factor back to 1, or the
         // simulation would stay slowed after playing.
         EXPECT_TRUE(c.Machine().IsPlaying());
         EXPECT_GT(c.Machine().m_pGateArray->m_nTimerFactor, 1) << "the timer is slowed while keys play";
         c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kToolBar);
         EXPECT_EQ(c.Machine().m_pGateArray->m_nTimerFactor, 1);
         // A file that is not there: its message, and nothing plays.
         c.Machine().SetPlayFile(c.Path("missing.txt"));
         // End came first, so the Start button is enabled again, which Trigger insists on for a
         // tool bar button.
         c.Trigger(id, via);
         ASSERT_FALSE(c.Ui().messages.empty());
         EXPECT_EQ(c.Ui().messages.back(), "Can't open Keypress Playing file!");
         EXPECT_FALSE(c.Machine().IsPlaying());
       }},
      {Cmd::kToolsPause, Via::kToolBar,
       [](Calcdbg& c) {
         // Pause is tried during a recording, so there is something to pause; its tool bar button
         // must be enabled for Trigger to click it.
         c.Machine().SetRecordFile(c.Path("rec.txt"));
         c.Trigger(Cmd::kToolsRecordStart, Via::kToolBar);
       },
       Toggles([](Calcdbg& c) { return c.Machine().Paused(); })},
      {Cmd::kToolsPlayRecordEnd, Via::kToolBar,
       [](Calcdbg& c) {
         c.Machine().SetRecordFile(c.Path("rec.txt"));
         c.Trigger(Cmd::kToolsRecordStart, Via::kToolBar);
       },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Trigger(id, via);
         c.frame->UpdateActions();
         EXPECT_FALSE(c.Machine().Recording());
         EXPECT_FALSE(c.Action(id)->isEnabled());
         EXPECT_TRUE(c.Action(Cmd::kToolsRecordStart)->isEnabled());
       }},
      {Cmd::kToolsMouseTracking, Via::kMenu, {}, Toggles([](Calcdbg& c) { return c.Machine().MouseTracking(); })},
      {Cmd::kToolsSaveScreen, Via::kMenu, {},
       [](Calcdbg& c, Cmd id, Via via) {
         c.Ui().file_answer = c.Path("screen.dat");
         c.Trigger(id, via);
         // Go is not given in this row, so the picture taken now is the one that was saved. The
         // file must hold exactly these bytes, with nothing before or after them.
         const auto picture = c.Machine().m_lcd.Snapshot();
         EXPECT_EQ(ReadAll(c.Path("screen.dat")), std::string(picture.begin(), picture.end()));
       }},
      {Cmd::kToolsDisplayScreen, Via::kMenu,
       [](Calcdbg& c) { std::ofstream(c.Path("shot.dat")) << std::string(1024, '\x55'); },
       [](Calcdbg& c, Cmd id, Via via) {
         c.Ui().file_answer = c.Path("shot.dat");
         c.Trigger(id, via);
         bool shown = false;
         // The command hands back no window, so it is looked for among the application's top-level
         // widgets by its title, which contains the full path of the file.
         for (QWidget* w : QApplication::topLevelWidgets())
           if (w->isVisible() && w->windowTitle().toStdString() == "Display " + c.Path("shot.dat")) shown = true;
         EXPECT_TRUE(shown);
       }},
      {Cmd::kToolsCompareScreens, Via::kMenu,
       [](Calcdbg& c) { std::ofstream(c.Path("same.dat")) << std::string(1024, '\x11'); },
       [](Calcdbg& c, Cmd id, Via via) {
         // The same file goes into both boxes, so the outcome is certain: the two screens are
         // identical. The answer comes as a message, recorded by the fixture's Ui, and not in the
         // dialog.
         const QString file = QString::fromStdString(c.Path("same.dat"));
         EXPECT_EQ(c.WithDialog([&] { c.Trigger(id, via); },
                                [&](QDialog& d) {
                                  static_cast<CCompareDlg&>(d).first_->setText(file);
                                  static_cast<CCompareDlg&>(d).second_->setText(file);
                                }),
                   "Compare two calculator screens");
         ASSERT_FALSE(c.Ui().messages.empty());
         EXPECT_EQ(c.Ui().messages.back(), "File one and file two are identical.");
       }},
      {Cmd::kToolsAddDelay, Via::kSent, {}, OpensDialog("Add delay")},
      {Cmd::kMonitorSave, Via::kKey, {}, OpensDialog("Save Memory Monitor", [](QDialog& d) {
         static_cast<CSaveMonitorDlg&>(d).file_->setText(QStringLiteral("monitor.txt"));
       })},
      {Cmd::kMonitorLoad, Via::kKey, {}, AsksForFile("Load Memory Monitor From a File")},
      {Cmd::kMonitorAnalyse, Via::kKey, {}, OpensDialog("Analyse unaccessed memory")},
      {Cmd::kPort2Bit0, Via::kSent, {},
       [](Calcdbg& c, Cmd id, Via via) {
         auto bit0 = [&] {
           uint8_t v = 0;
           // The port is read inside a session job, so the read is made by the run thread that
           // owns the machine and not by the user interface thread beside it. The mask keeps bit
           // 0: a port value of 0xFE gives 0 and 0x03 gives 1.
           c.Open()->Session().RunJob([&] { v = c.Machine().m_pGateArray->InPort(2); });
           return v & 1;
         };
         const int before = bit0();
         c.Trigger(id, via);
         c.frame->UpdateActions();
         EXPECT_TRUE(c.Action(id)->isChecked());
         EXPECT_EQ(bit0(), 0) << "held low";
         c.Trigger(id, via);
         // Released by the second Trigger, the line reads high again.
         EXPECT_EQ(bit0(), 1);
         (void)before;
       }},
  };
  return rows;
}

// The parameter is an index into Rows(), not a row, so it prints as a plain number.
class CommandRow : public ::testing::TestWithParam<size_t> {};

TEST_P(CommandRow, DoesWhatTheUserAsks) {
  const Row& row = Rows()[GetParam()];
  // A new Calcdbg for this row, with its own tag, so what another row opened, saved or switched
  // cannot reach this one.
  Calcdbg c("cmd-" + std::to_string(GetParam()));
  ASSERT_NE(c.Open(), nullptr);
  if (row.before) row.before(c);
  // Comes between the scene and the check: messages caused by setting the scene must not count for
  // the command, and several checks need this list to start empty.
  c.Ui().messages.clear();
  row.check(c, row.id, row.via);
  testing::SaveScreenshot(*c.frame, ("command_" + std::string(FindCommand(row.id)->name) + "_" + ViaName(row.via) + ".png").c_str());
}

std::string RowName(const ::testing::TestParamInfo<size_t>& info) {
  const Row& row = Rows()[info.param];
  // A command called ID_ABC with a key row becomes ABC_Key. GoogleTest accepts just letters,
  // digits and underscores here, so the names in the command table must keep to those.
  std::string name(FindCommand(row.id)->name.substr(3));  // without "ID_"
  name += std::string("_") + ViaName(row.via);
  return name;
}

// The range is half open: with 50 rows it gives 0 to 49. A row added to the table becomes a test
// without a change here.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandRow, ::testing::Range<size_t>(0, Rows().size()), RowName);

// Every command of the table has a row, reached the way its menu, tool bar
// button or key offers it.
TEST(CommandRows, CoverEveryCommand) {
  // Walks the command table and not the rows, so a command added there without a row fails here by
  // name. Just the id is compared; whether the way works is left to the row's own Trigger. EXPECT
  // lets one run list the commands that are missing, however many.
  for (const CommandInfo& c : Commands()) {
    const bool covered = std::any_of(Rows().begin(), Rows().end(), [&](const Row& r) { return r.id == c.id; });
    EXPECT_TRUE(covered) << c.name;
  }
}

// ---- without a document, and the guard of the symbol table ----

TEST(Commands, WithoutADocumentTheKeysDoNothing) {
  Calcdbg c("cmd-nodoc");
  c.Trigger(Cmd::kFileClose, Via::kMenu);
  c.Ui().messages.clear();
  c.Ui().open_dialogs.clear();
  for (Cmd id : {Cmd::kDebugGo, Cmd::kDebugBreakpoints, Cmd::kLoadRamFile, Cmd::kLoadApplication, Cmd::kViewCpu,
                 Cmd::kViewTraceLog, Cmd::kToolsPlayStart, Cmd::kViewCalculator}) {
    // Given straight to the frame, because Trigger would stop at a disabled menu item or button.
    // An empty title from WithDialog means that no modal dialog appeared.
    EXPECT_TRUE(c.WithDialog([&] { c.frame->OnCommand(id); }).isEmpty()) << FindCommand(id)->name;
  }
  EXPECT_TRUE(c.Ui().messages.empty());
  EXPECT_TRUE(c.Ui().open_dialogs.empty());
}

TEST(Commands, SymbolTableWaitsForTheSystemsVariableTable) {
  Calcdbg c("cmd-symbols");
  // A system that has not set up its variable table: the pointer reads FF FF.
  ASSERT_TRUE(c.Open()->Session().RunJob([&] {
    // m_ram is indexed from its own start, not by machine address: 0x982E less 0x8000 is 0x182E,
    // and 0x4000 more gives 0x582E; the second byte lands at 0x582F. Both are written in one job
    // of the session, so the machine cannot run between the two halves of the pointer.
    c.Machine().m_ram.WriteRaw(0x982E - 0x8000 + 0x4000, 0xFF);
    c.Machine().m_ram.WriteRaw(0x982F - 0x8000 + 0x4000, 0xFF);
  }));
  c.Trigger(Cmd::kViewSymbolTable, Via::kKey);
  ASSERT_EQ(c.Ui().messages.size(), 1u);
  EXPECT_EQ(c.Ui().messages[0], "Can't load symbol table. Please run the simulator and try again");
  EXPECT_FALSE(c.FrameShown("Symbol Table"));
}

// ---- Load RAM File into the running calculator, every model ----

class LoadRamFile : public ::testing::TestWithParam<int> {};

TEST_P(LoadRamFile, TheFirmwareListsTheProgramAfterwards) {
  // The parameter is the answer to File New's model question, where 2 is the QW-K3. ProgramFile
  // and Listed choose their link module by the model opened here.
  Calcdbg c("cmd-ram-" + std::to_string(GetParam()), GetParam());
  ASSERT_NE(c.Open(), nullptr);
  const std::string file = c.ProgramFile("GREET", "Disp 42");
  // The status bar names the file without its folder, for example GREET.q5p.
  const std::string name = fs::path(file).filename().string();
  c.Ui().file_answer = file;
  c.Trigger(Cmd::kLoadRamFile, Via::kMenu);
  EXPECT_TRUE(c.Ui().messages.empty()) << c.Ui().messages.front();
  // The status bar says what arrived.
  EXPECT_EQ(c.frame->MessagePane()->text().toStdString(), "File " + name + " sent to the calculator");
  const auto listed = c.Listed();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "GREET"), listed.end()) << listed.size();
  // A file that is no variable file: the reason in a box, and the status
  // bar names the file that was not sent in place of the one before.
  std::ofstream(c.Path("junk.q5p")) << "not a variable file";
  c.Ui().file_answer = c.Path("junk.q5p");
  c.Trigger(Cmd::kLoadRamFile, Via::kMenu);
  // The first load left no message, so the one counted here belongs to the junk file.
  EXPECT_EQ(c.Ui().messages.size(), 1u);
  EXPECT_EQ(c.frame->MessagePane()->text().toStdString(), "File junk.q5p not sent to the calculator");
  // Sent again, it is still there, and the calculator goes on.
  c.Ui().file_answer = file;
  // Loads a program the calculator already has, which must succeed like the first time. Go and
  // Stop afterwards show that the firmware still runs after the transfers.
  c.Trigger(Cmd::kLoadRamFile, Via::kToolBar);
  EXPECT_EQ(c.frame->MessagePane()->text().toStdString(), "File " + name + " sent to the calculator");
  c.Go();
  c.Stop();
}

INSTANTIATE_TEST_SUITE_P(Models, LoadRamFile, ::testing::Values(0, 1, 2));

// ---- keys recorded and played back ----

TEST(KeyPress, ARecordingPlaysBackIntoANewSimulationAndTheScreenShowsTheKeys) {
  Calcdbg c("cmd-keys");
  const simtest::Firmware fw = simtest::FirmwareFor("QWK5Plus");
  // Asks for the machine at each call instead of keeping a reference, because File New below
  // replaces the simulation; the click helper fetches the calculator window in the same way.
  auto typed = [&] { return simtest::LineText(c.Machine(), fw, 3); };
  auto click = [&](QPoint p) {
    CCalcWnd* w = c.Open()->CalcWnd();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    // Keeps the key down for a moment while events are handled, so the running firmware has time
    // to notice it; the wait after the release does the same for the gap between two keys.
    QTest::qWait(30);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
    QTest::qWait(30);
  };
  c.Ui().file_answer = c.Path("typed.txt");
  c.Trigger(Cmd::kToolsRecordSetup, Via::kMenu);
  c.Go();
  c.Trigger(Cmd::kToolsRecordStart, Via::kToolBar);
  for (QPoint p : {QPoint(60, 438), QPoint(190, 440), QPoint(100, 440)}) click(p);  // 1 + 2
  c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kToolBar);
  // rfind with position 0 asks whether the line begins with 1+2. The firmware draws in its own
  // time, so the screen is polled and not read once.
  ASSERT_TRUE(WaitFor([&] { return typed().rfind("1+2", 0) == 0; })) << typed();
  const std::string script = ReadAll(c.Path("typed.txt"));
  // One line for a key: 1, + and 2 make three line ends. The file is read after End, when the
  // recording is finished.
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 3) << script;
  c.Stop();

  // A fresh calculator, the recording played into it automatically.
  c.Trigger(Cmd::kFileNew, Via::kKey);
  ASSERT_NE(c.Open(), nullptr);
  // The new simulation must start with this line blank; otherwise the 1+2 found later could be
  // what was typed by hand.
  EXPECT_EQ(typed().find_first_not_of(' '), std::string::npos) << typed();
  EXPECT_EQ(c.WithDialog([&] { c.Trigger(Cmd::kToolsPlaySetup, Via::kMenu); },
                         [&](QDialog& d) {
                           auto& dlg = static_cast<CKeyPlayDlg&>(d);
                           dlg.file_->setText(QString::fromStdString(c.Path("typed.txt")));
                           dlg.mode_->button(0)->setChecked(true);
                           dlg.seconds_->setText(QStringLiteral("1"));
                           // Played over and over, so it is still playing
                           // when End is given, however late that is.
                           dlg.loop_->setChecked(true);
                         }),
            "Keypress Playing Setup");
  // Playing is switched on while the machine is still halted; the keys go in after Go.
  c.Trigger(Cmd::kToolsPlayStart, Via::kToolBar);
  c.Go();
  // Since the script repeats, the line may already read 1+21+2 when it is looked at, which still
  // begins with 1+2. The limit is a minute instead of the usual 20 seconds.
  ASSERT_TRUE(WaitFor([&] { return typed().rfind("1+2", 0) == 0; }, 60000)) << typed();
  c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kToolBar);
  EXPECT_FALSE(c.Machine().IsPlaying());
  c.Stop();
  testing::SaveScreenshot(*c.Open()->CalcWnd(), "keypress_played_back.png");
}

// A recording goes into the one file Start opened, up to End: each key is
// in it as soon as it is pressed on the face, after the keys before it.
TEST(KeyPress, ARecordingKeepsOneFileAndEachKeyIsInItWhenPressed) {
  Calcdbg c("cmd-keys-one-file");
  const std::string file = c.Path("watched.txt");
  c.Ui().file_answer = file;
  c.Trigger(Cmd::kToolsRecordSetup, Via::kMenu);
  c.Go();
  c.Trigger(Cmd::kToolsRecordStart, Via::kMenu);
  ASSERT_TRUE(c.Machine().Recording());
  // The inode number identifies the file itself and not its name. If a later write deleted the
  // file and made a new one under the same name, the text could still be right but this number
  // would differ.
  struct stat at_start {};
  ASSERT_EQ(::stat(file.c_str(), &at_start), 0);
  CCalcWnd* w = c.Open()->CalcWnd();
  std::string expected;
  for (const auto& [point, line] : {std::pair{QPoint(60, 438), "1\n"}, std::pair{QPoint(190, 440), "+\n"},
                                    std::pair{QPoint(100, 440), "2\n"}, std::pair{QPoint(190, 466), "_Enter\n"}}) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, point);
    // The whole file is compared each time, so after the third key it must read 1, + and 2 on
    // three lines: nothing lost, repeated or out of order.
    expected += line;
    // Read before the release, so a recording that wrote its line when the button came up would
    // fail here.
    EXPECT_EQ(ReadAll(file), expected) << "while the key is down";
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, at_start.st_ino) << "another file after " << line;
    QTest::qWait(30);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(30);
  }
  c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kMenu);
  EXPECT_FALSE(c.Machine().Recording());
  struct stat at_end {};
  ASSERT_EQ(::stat(file.c_str(), &at_end), 0);
  EXPECT_EQ(at_end.st_ino, at_start.st_ino);
  EXPECT_EQ(ReadAll(file), expected);
  EXPECT_TRUE(c.Ui().messages.empty()) << c.Ui().messages.front();
  c.Stop();
}

// Start Key Press Recording makes its file, or empties an older one, at
// once on every model. On the QW-K3, whose scripts neither record nor play
// keys, the status bar says so at Start Recording and at Start Playing;
// neither is refused.
class KeyScripts : public ::testing::TestWithParam<int> {};

TEST_P(KeyScripts, RecordingMakesItsFileAtStartAndTheK3SaysWhyNoKeyIsWritten) {
  Calcdbg c("cmd-scripts-" + std::to_string(GetParam()), GetParam());
  ASSERT_NE(c.Open(), nullptr);
  const bool k3 = c.Open()->ModelKey() == "QWK3";
  // The text expected after Start: the notice on the QW-K3, nothing on the other models. The
  // message pane is cleared before each Start so that an empty pane means the command wrote
  // nothing.
  const std::string status = k3 ? std::string(kScriptsK5Only) : "";
  auto shown = [&] { return c.frame->MessagePane()->text().toStdString(); };
  const std::string file = c.Path("rec.txt");
  // Older content on purpose, so an empty file after Start shows that it was emptied then and not
  // merely created.
  std::ofstream(file) << "1\n2\n";
  c.Ui().file_answer = file;
  c.Trigger(Cmd::kToolsRecordSetup, Via::kMenu);

  c.frame->MessagePane()->clear();
  c.Trigger(Cmd::kToolsRecordStart, Via::kToolBar);
  EXPECT_TRUE(c.Machine().Recording());
  EXPECT_EQ(ReadAll(file), "") << "emptied at Start";
  EXPECT_EQ(shown(), status);
  // The "1" key on the face.
  QTest::mouseClick(c.Open()->CalcWnd(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 438));
  c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kToolBar);
  EXPECT_FALSE(c.Machine().Recording());
  // The click reached the face of a machine that was not set running, so the line comes from the
  // press itself and needs no firmware to read the key.
  EXPECT_EQ(ReadAll(file), k3 ? "" : "1\n");

  std::ofstream(file) << "1\n";
  c.Machine().SetPlayFile(file);
  c.frame->MessagePane()->clear();
  c.Trigger(Cmd::kToolsPlayStart, Via::kToolBar);
  // Playing counts as started on the QW-K3 too; the notice explains, it does not refuse.
  EXPECT_TRUE(c.Machine().IsPlaying());
  EXPECT_EQ(shown(), status);
  c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kToolBar);
  EXPECT_TRUE(c.Ui().messages.empty()) << c.Ui().messages.front();
  testing::SaveScreenshot(*c.frame, ("key_scripts_" + c.Open()->ModelKey() + ".png").c_str());
}

INSTANTIATE_TEST_SUITE_P(Models, KeyScripts, ::testing::Values(0, 1, 2));

// The views follow a running machine from what it publishes: while it runs
// with every view open, their refreshes take no job of the run thread and
// the user-interface thread never waits for it.
TEST(Views, FollowARunningMachineWithoutJobsOrWaits) {
  Calcdbg c("cmd-views");
  for (Cmd view : {Cmd::kViewDisassembly, Cmd::kViewFlash, Cmd::kViewRam, Cmd::kViewFlashMonitor,
                   Cmd::kViewRamMonitor, Cmd::kViewMemoryMap, Cmd::kViewSymbolTable, Cmd::kViewOpTable,
                   Cmd::kViewIoPorts})
    c.Trigger(view, Via::kSent);
  c.Go();
  // Lets the work caused by opening the views and by Go settle before the counters are read.
  QTest::qWait(100);
  // Starting values for the comparison a second later. Nothing between here and the checks may use
  // RunJob, or it would be counted as if a refresh had done it.
  const uint64_t jobs = c.Open()->Session().JobsRun();
  const int64_t waits = c.calc->app->MachineWaitsSoFar();
  const int64_t refreshes = c.Open()->Views()->Refreshes();
  const uint32_t tstates = c.Open()->Core().Session().LastStop().totalTStates;
  // Waits inside the event loop, so the views go on refreshing on this thread; a plain sleep would
  // hold them up.
  QTest::qWait(1000);
  // Half of the expected rate, which leaves room for a slow host.
  EXPECT_GE(c.Open()->Views()->Refreshes() - refreshes, 10) << "about 20 refreshes a second";
  EXPECT_EQ(c.Open()->Session().JobsRun(), jobs) << "a refresh took a job of the run thread";
  EXPECT_EQ(c.calc->app->MachineWaitsSoFar(), waits) << "the user-interface thread waited for the run thread";
  (void)tstates;
  c.Stop();
}

// Ctrl+D in a memory view writes "memdump.txt" in the folder Calcdbg was
// started from, wherever the focus is inside the view: in its Start Address
// box (where it is right after Alt+3) as on its rows.
TEST(Views, CtrlDInAMemoryViewDumpsTheFlashWhereverTheFocusIs) {
  Calcdbg c("cmd-memdump");
  const fs::path started_in = fs::current_path();
  // The dump has a relative name, so the process works in this Calcdbg's own folder for the test
  // and returns to the old one at the end.
  fs::current_path(c.calc->dir);
  c.Trigger(Cmd::kViewRam, Via::kKey);
  CChildFrame* f = c.frame->ViewFrame("Ram");
  ASSERT_NE(f, nullptr);
  auto* view = f->findChild<CMemView*>();
  ASSERT_NE(view, nullptr);
  for (QWidget* focus : {static_cast<QWidget*>(view->AddressBox()), static_cast<QWidget*>(view->Rows())}) {
    SCOPED_TRACE(focus->metaObject()->className());
    // Removes the dump of the previous round, so each focus has to produce its own.
    fs::remove("memdump.txt");
    focus->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
    QTest::keyClick(focus, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(fs::exists("memdump.txt"));
    // file_size throws for a missing file, so it is asked after exists, and a missing dump counts
    // as size 0.
    EXPECT_GT(fs::exists("memdump.txt") ? fs::file_size("memdump.txt") : 0, 0u);
  }
  // D is also a hexadecimal digit, so the shortcut could end up as text in the address box; -1
  // means no D, large or small, is found there.
  EXPECT_EQ(view->AddressBox()->text().indexOf('D', 0, Qt::CaseInsensitive), -1) << "typed into the box";
  EXPECT_TRUE(c.Ui().messages.empty());
  fs::current_path(started_in);
}

// The status bar speaks of the simulation it shows: what Load Application
// said there goes with the simulation it loaded into.
TEST(StatusBar, ANewSimulationStartsWithReady) {
  Calcdbg c("cmd-status");
  c.Ui().file_answer = std::string(firmware::FindDefaultFirmware("QWK5Plus")->exampleApp);
  c.Trigger(Cmd::kLoadApplication, Via::kKey);
  // The first 12 characters are the word and its space; the file name and the page that follow are
  // left open here.
  ASSERT_EQ(c.frame->MessagePane()->text().left(12).toStdString(), "Application ");
  c.New(2);
  ASSERT_NE(c.Open(), nullptr);
  EXPECT_EQ(c.frame->MessagePane()->text().toStdString(), "Ready");
  c.Ui().file_answer = std::string(firmware::FindDefaultFirmware("QWK3")->exampleApp);
  c.Trigger(Cmd::kLoadApplication, Via::kKey);
  ASSERT_EQ(c.frame->MessagePane()->text().left(12).toStdString(), "Application ");
  c.Trigger(Cmd::kFileClose, Via::kMenu);
  EXPECT_EQ(c.frame->MessagePane()->text().toStdString(), "Ready");
}

// The QW-K3's text about key scripts speaks of a script that records or
// plays: it goes at End, at File Close, with a new simulation, and when a
// script has played to its end.
TEST(StatusBar, TheK3TextAboutKeyScriptsGoesWithTheScript) {
  Calcdbg c("cmd-status-scripts", 2);
  auto shown = [&] { return c.frame->MessagePane()->text().toStdString(); };
  c.Ui().file_answer = c.Path("rec.txt");
  c.Trigger(Cmd::kToolsRecordSetup, Via::kMenu);
  const std::string script = c.Path("play.txt");
  std::ofstream(script) << "1\n";
  struct Ending {
    const char* name;
    Cmd start;
    // Captures the fixture by reference, which is why the table is local to the test and not
    // static.
    std::function<void()> end;
  } const endings[] = {
      {"End", Cmd::kToolsRecordStart, [&] { c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kToolBar); }},
      {"End of playing", Cmd::kToolsPlayStart, [&] { c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kMenu); }},
      {"File Close", Cmd::kToolsRecordStart, [&] { c.Trigger(Cmd::kFileClose, Via::kMenu); }},
      {"a new simulation of the QW-K3", Cmd::kToolsPlayStart, [&] { c.New(2); }},
      {"a new simulation of another model", Cmd::kToolsRecordStart, [&] { c.New(0); }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    // The endings leave different things behind: a recorder stopped on the same QW-K3, no
    // simulation at all, or another model. A new one is opened just when the last ending left no
    // QW-K3.
    if (!c.Open() || c.Open()->ModelKey() != "QWK3") c.New(2);
    ASSERT_NE(c.Open(), nullptr);
    // Set again in each round, because the machine may be a new one that has not been given the
    // script.
    c.Machine().SetPlayFile(script);
    c.Trigger(e.start, Via::kToolBar);
    ASSERT_EQ(shown(), kScriptsK5Only);
    e.end();
    EXPECT_EQ(shown(), "Ready");
  }

  // A script played to its end, with no command given.
  c.New(2);
  c.Machine().SetPlayFile(script);
  c.Machine().SetPlaySeconds(1);
  c.Trigger(Cmd::kToolsPlayStart, Via::kToolBar);
  ASSERT_EQ(shown(), kScriptsK5Only);
  c.Go();
  // The machine finishes the script on its own, and the status text follows when the user
  // interface learns of it, so the two are waited for one after the other.
  EXPECT_TRUE(WaitFor([&] { return !c.Machine().IsPlaying(); }));
  EXPECT_TRUE(WaitFor([&] { return shown() == "Ready"; })) << shown();
  c.Stop();
}

// A Load Application that fails replaces what the status bar said of the
// one before, naming the file that was not loaded; the reason is in a box.
TEST(StatusBar, AFailedLoadApplicationNamesItsFile) {
  Calcdbg c("cmd-status-app");
  c.Ui().file_answer = std::string(firmware::FindDefaultFirmware("QWK5Plus")->exampleApp);
  c.Trigger(Cmd::kLoadApplication, Via::kKey);
  ASSERT_EQ(c.frame->MessagePane()->text().left(12).toStdString(), "Application ");
  const std::string broken = c.Path("broken.hex");
  // Intel HEX, where a record's bytes and its checksum add up to 00 in the low byte. The first
  // record does: 02 and 02 make 04, and FC completes it. The second does not: 10, 40 and sixteen
  // FF add up to 1040 hex, which calls for C0, but it ends in 00.
  std::ofstream(broken) << ":020000020000FC\r\n:10400000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n";
  c.Ui().file_answer = broken;
  c.Trigger(Cmd::kLoadApplication, Via::kKey);
  EXPECT_EQ(c.Ui().messages.size(), 1u);
  EXPECT_EQ(c.frame->MessagePane()->text().toStdString(), "Application broken.hex not loaded");
  // An operating system's image holds no application header: refused too.
  c.Ui().file_answer = std::string(firmware::FindDefaultFirmware("QWK5Plus")->hexPath);
  c.Trigger(Cmd::kLoadApplication, Via::kKey);
  // The messages are not cleared in between, so the second refusal makes two.
  EXPECT_EQ(c.Ui().messages.size(), 2u);
  EXPECT_EQ(c.frame->MessagePane()->text().toStdString(), "Application QWK5Plus.hex not loaded");
  testing::SaveScreenshot(*c.frame, "status_app_not_loaded.png");
}

// Load Application's dialog offers the files the loader reads, and each of
// the example application's files loads from it.
TEST(LoadApplication, EveryKindOfFileTheDialogOffersLoads) {
  Calcdbg c("cmd-app-kinds");
  // The four loads go into one simulation, and each must report the same flash page, so a later
  // load has to take the place of the one before.
  for (const char* ext : {".hex", ".q5k", ".k3k", ".sld"}) {
    SCOPED_TRACE(ext);
    c.Ui().file_answer = std::string(firmware::kExampleAppStem) + ext;
    c.Ui().open_dialogs.clear();
    c.Trigger(Cmd::kLoadApplication, Via::kKey);
    ASSERT_EQ(c.Ui().open_dialogs.size(), 1u);
    // The space in front makes it a pattern of its own within the first filter's list.
    EXPECT_NE(c.Ui().open_dialogs[0].second.front().find(std::string(" *") + ext), std::string::npos);
    EXPECT_EQ(c.frame->MessagePane()->text().toStdString(),
              std::string("Application hello_app") + ext + " loaded on flash page 0x15");
  }
  EXPECT_TRUE(c.Ui().messages.empty()) << c.Ui().messages.front();
}

// Mouse Cursor Tracking changes while keys play: playback reads the switch
// on the run thread at every key, the command changes it from the user
// interface (the thread sanitizer's stage watches this one).
TEST(KeyPress, MouseTrackingChangesWhileKeysPlay) {
  Calcdbg c("cmd-tracking");
  std::string script;
  // Long enough for keys to go on playing during the 40 changes below, which take at least 400 ms.
  for (int i = 0; i < 400; ++i) script += "1\n";
  std::ofstream(c.Path("many.txt")) << script;
  c.Machine().SetPlayFile(c.Path("many.txt"));
  c.Machine().SetPlaySeconds(1);
  c.Trigger(Cmd::kToolsPlayStart, Via::kToolBar);
  ASSERT_TRUE(c.Machine().IsPlaying());
  c.Go();
  for (int i = 0; i < 40; ++i) {
    // Changes the switch from this thread while the run thread may be reading it for a key. What
    // matters is that both happen together; the check after the loop asks just that the menu's
    // mark and the machine's flag agree.
    c.Trigger(Cmd::kToolsMouseTracking, Via::kMenu);
    QTest::qWait(10);
  }
  c.frame->UpdateActions();
  EXPECT_EQ(c.Action(Cmd::kToolsMouseTracking)->isChecked(), c.Machine().MouseTracking());
  c.Trigger(Cmd::kToolsPlayRecordEnd, Via::kToolBar);
  c.Stop();
}

}  // namespace
}  // namespace calcdbg
