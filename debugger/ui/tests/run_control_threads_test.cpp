// Run control from the main frame over a document session on our firmware:
// a breakpoint set in the Breakpoints dialog stops Go in the interrupt
// handler (Status "Halted", the PC there), Step and Step Over move the
// machine, Stop ends a free run, and the actions, tool bar and status follow
// the running state. Leaves a screenshot of the frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/tools/record_dialogs.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

template <typename Pred>
bool WaitFor(Pred done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(2);
  }
  return true;
}

class RunControl : public ::testing::Test {
 protected:
  // Calcdbg with a QW-K5 Plus simulation (File New: our firmware, booted).
  void SetUp() override {
    calc_ = std::make_unique<testing::SimulationsApp>("run", std::initializer_list<const char*>{"QWK5Plus.clc"});
    app_ = calc_->app.get();
    ASSERT_TRUE(app_->InitInstance({}));
    frame_ = app_->MainFrame();
    calc_->ui.model_answer = 0;
    frame_->OnCommand(Cmd::kFileNew);
    session_ = calc_->sims->Open();
    ASSERT_NE(session_, nullptr);
    session_->SetRefresh([this] { ++refreshes_; });
    frame_->UpdateActions();
    QObject::connect(frame_, &CMainFrame::simStopped, [this] { ++stops_; });
  }
  void TearDown() override { calc_.reset(); }
  QString Status() { return frame_->findChild<QLabel*>(QStringLiteral("RunStatusPane"))->text(); }
  void Trigger(Cmd id) { frame_->Action(id)->trigger(); }
  sim::StopRecord Last() { return session_->Session().LastStop(); }

  simtest::Firmware fw_ = simtest::FirmwareFor("QWK5Plus");
  std::unique_ptr<testing::SimulationsApp> calc_;
  CSimApp* app_ = nullptr;
  OpenSimulation* session_ = nullptr;
  CMainFrame* frame_ = nullptr;
  int stops_ = 0;
  int refreshes_ = 0;
};

TEST_F(RunControl, BreakpointFromTheDialogStopsGoAndStepsFollow) {
  const uint16_t isr = static_cast<uint16_t>(fw_["isr"]);
  // Debug, Breakpoints: the dialog is modal; it is filled in while it runs.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CBreakpointDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QTest::keyClicks(dlg->PageEdit(), "00");
    QTest::keyClicks(dlg->AddressEdit(), QString::number(isr, 16));
    QTest::mouseClick(dlg->AddButton(), Qt::LeftButton);
    dlg->accept();
  });
  Trigger(Cmd::kDebugBreakpoints);
  ASSERT_EQ(session_->Doc().Breakpoints().size(), 1u);
  EXPECT_EQ(refreshes_, 1) << "the views show the new breakpoint";
  EXPECT_EQ(frame_->Action(Cmd::kDebugBreakpoints)->shortcut().toString(), "Alt+F9");

  EXPECT_EQ(Status(), "Status : Halted");
  EXPECT_TRUE(frame_->Action(Cmd::kDebugGo)->isEnabled());
  EXPECT_FALSE(frame_->Action(Cmd::kDebugStop)->isEnabled());
  EXPECT_EQ(frame_->Action(Cmd::kDebugGo)->shortcut().toString(), "F5");
  EXPECT_TRUE(frame_->DocumentToolBar()->actions().contains(frame_->Action(Cmd::kDebugGo)));

  Trigger(Cmd::kDebugGo);
  ASSERT_TRUE(WaitFor([&] { return stops_ == 1; }));
  EXPECT_EQ(Status(), "Status : Halted");
  EXPECT_EQ(Last().reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(Last().pc, isr);
  EXPECT_TRUE(frame_->Action(Cmd::kDebugGo)->isEnabled());
  EXPECT_TRUE(frame_->Action(Cmd::kDebugStep)->isEnabled());
  EXPECT_EQ(refreshes_, 2);

  Trigger(Cmd::kDebugStep);
  EXPECT_EQ(Last().reason, sim::StopReason::kStepDone);
  EXPECT_EQ(Last().pc, isr + 1);
  EXPECT_EQ(refreshes_, 3);
  // F10 is Step Over (PUSH BC: a plain step), typed on the frame.
  frame_->show();
  frame_->activateWindow();
  QApplication::processEvents();
  QTest::keyClick(frame_, Qt::Key_F10);
  EXPECT_EQ(Last().pc, isr + 2);
  EXPECT_TRUE(calc_->ui.messages.empty());

  // Without the breakpoint Go runs freely: Stop is the only way out.
  session_->Doc().DisableBreakpoint(0);
  Trigger(Cmd::kDebugGo);
  EXPECT_EQ(Status(), "Status : Running");
  EXPECT_FALSE(frame_->Action(Cmd::kDebugGo)->isEnabled());
  EXPECT_FALSE(frame_->Action(Cmd::kDebugStep)->isEnabled());
  EXPECT_TRUE(frame_->Action(Cmd::kDebugStop)->isEnabled());
  EXPECT_TRUE(frame_->Action(Cmd::kDebugBreakpoints)->isEnabled()) << "records can be edited while running";
  testing::SaveScreenshot(*frame_, "run_control_running.png");
  Trigger(Cmd::kDebugStop);
  ASSERT_TRUE(WaitFor([&] { return stops_ == 2; }));
  EXPECT_EQ(Last().reason, sim::StopReason::kUserStop);
  EXPECT_EQ(Status(), "Status : Halted");
  EXPECT_TRUE(frame_->Action(Cmd::kDebugGo)->isEnabled());
}

// Escape keeps what the dialog did (there is no Cancel), and the views
// show it all the same.
TEST_F(RunControl, BreakpointsDialogClosedWithEscapeKeepsAndShowsItsChanges) {
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CBreakpointDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QTest::keyClicks(dlg->PageEdit(), "00");
    QTest::keyClicks(dlg->AddressEdit(), "0038");
    QTest::mouseClick(dlg->AddButton(), Qt::LeftButton);
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  Trigger(Cmd::kDebugBreakpoints);
  ASSERT_EQ(session_->Doc().Breakpoints().size(), 1u);
  EXPECT_EQ(session_->Doc().ActiveBreakpoints().size(), 1u);
  EXPECT_EQ(refreshes_, 1);
}

// Go and Step bring the calculator window (its keys) up also while the
// Display window is shown.
TEST_F(RunControl, GoAndStepShowTheCalculatorWindowBesideTheDisplayWindow) {
  ASSERT_NE(session_->CalcWnd(), nullptr);
  Trigger(Cmd::kViewDisplay);
  ASSERT_TRUE(app_->DisplayWnd() && app_->DisplayWnd()->isVisible());
  session_->CalcWnd()->hide();
  Trigger(Cmd::kDebugGo);
  EXPECT_TRUE(session_->CalcWnd()->isVisible());
  EXPECT_TRUE(app_->DisplayWnd()->isVisible());
  Trigger(Cmd::kDebugStop);
  ASSERT_TRUE(WaitFor([&] { return stops_ == 1; }));
  session_->CalcWnd()->hide();
  Trigger(Cmd::kDebugStep);
  EXPECT_TRUE(session_->CalcWnd()->isVisible());
}

// Step onto an invalid instruction: its message, once, and the views are
// refreshed all the same.
TEST_F(RunControl, StepOnAnInvalidInstructionSaysWhere) {
  ASSERT_TRUE(session_->Session().RunJob([&] {
    sim::Simulator* sim = &session_->Machine();
    sim->m_ram.WriteRaw(0x0100, 0xED);  // ED 00 at C100h (RAM page 0)
    sim->m_ram.WriteRaw(0x0101, 0x00);
    sim->m_cpu.m_PC = 0xC100;
  }));
  Trigger(Cmd::kDebugStep);
  ASSERT_EQ(calc_->ui.messages.size(), 1u);
  EXPECT_EQ(calc_->ui.messages[0], "Invalid Z80 instruction at address : 0xC100");
  EXPECT_EQ(Last().reason, sim::StopReason::kInvalidInstruction);
  EXPECT_EQ(refreshes_, 1);
}

}  // namespace
}  // namespace calcdbg
