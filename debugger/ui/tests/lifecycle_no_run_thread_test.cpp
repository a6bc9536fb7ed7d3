// Calcdbg when a simulation's run thread cannot be started: File New says so
// once and goes on (default state, calculator window, views, Step, File Save,
// Load OS all work on the user-interface thread); Go from the menu, the tool
// bar or F5 and Step Over say it again and change nothing. No later command
// starts a thread.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <filesystem>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/document/simulation_lifecycle.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using testing::LitDots;

class NoRunThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_->InitInstance({}));
    frame_ = app_->MainFrame();
    sims_->SetRunThreadRefusedForTesting(true);
  }
  std::string P(const char* name) const { return calc_.Path(name); }
  sim::Simulator& Machine() { return sims_->Open()->Machine(); }
  // The PC as the machine stands (read in a job, on this thread here).
  uint16_t Pc() {
    uint16_t pc = 0;
    EXPECT_TRUE(sims_->Open()->Session().RunJob([&] { pc = Machine().GetPC(); }));
    return pc;
  }
  QString Status() { return frame_->findChild<QLabel*>(QStringLiteral("RunStatusPane"))->text(); }

  testing::SimulationsApp calc_{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                {"QWK5Plus.clc", "QWK3.clc"}};
  const fs::path& dir_ = calc_.dir;
  testing::RecordingUi& ui_ = calc_.ui;
  std::unique_ptr<CSimApp>& app_ = calc_.app;
  SimulationLifecycle*& sims_ = calc_.sims;
  CMainFrame* frame_ = nullptr;
};

TEST_F(NoRunThread, FileNewGoesOnAndGoAndStepOverAreRefusedWithTheMessage) {
  ui_.model_answer = 0;
  app_->OnFileNew();
  ASSERT_TRUE(sims_->State().document) << "the simulation opens all the same";
  EXPECT_EQ(ui_.messages, Strings{kNoThreadText}) << "told once";
  ASSERT_NE(sims_->Open(), nullptr);
  EXPECT_FALSE(sims_->Open()->HasRunThread());
  EXPECT_GT(LitDots(Machine()), 0) << "the default state is loaded: the home screen is on";
  ASSERT_NE(sims_->Open()->CalcWnd(), nullptr);
  EXPECT_TRUE(sims_->Open()->CalcWnd()->isVisible());
  ASSERT_NE(frame_->ViewFrame("CPU"), nullptr);
  EXPECT_EQ(Status(), "Status : Halted");

  // Step is one instruction, carried out here.
  ui_.messages.clear();
  const uint16_t before = Pc();
  const uint64_t serial = sims_->Open()->Session().LastStop().serial;
  frame_->Action(Cmd::kDebugStep)->trigger();
  EXPECT_EQ(sims_->Open()->Session().LastStop().serial, serial + 1);
  EXPECT_TRUE(ui_.messages.empty());
  const uint16_t pc = Pc();
  EXPECT_EQ(sims_->Open()->Session().LastStop().pc, pc);
  EXPECT_NE(pc, before);

  // Go from the menu or the tool bar (one action), F5, and Step Over (F10).
  EXPECT_TRUE(frame_->DocumentToolBar()->actions().contains(frame_->Action(Cmd::kDebugGo)));
  frame_->Action(Cmd::kDebugGo)->trigger();
  frame_->show();
  frame_->activateWindow();
  QApplication::processEvents();
  QTest::keyClick(frame_, Qt::Key_F5);
  QTest::keyClick(frame_, Qt::Key_F10);
  EXPECT_EQ(ui_.messages, (Strings{kNoThreadText, kNoThreadText, kNoThreadText}));
  EXPECT_FALSE(sims_->State().running);
  EXPECT_EQ(Status(), "Status : Halted");
  EXPECT_EQ(sims_->Open()->Session().LastStop().serial, serial + 1) << "nothing stepped";
  EXPECT_EQ(Pc(), pc);
  EXPECT_TRUE(frame_->ViewFrame("CPU")->isEnabled()) << "a refused Go leaves the views usable";
  EXPECT_TRUE(frame_->Action(Cmd::kDebugGo)->isEnabled());
  EXPECT_FALSE(sims_->Open()->HasRunThread()) << "no new attempt";
  testing::SaveScreenshot(*frame_, "no_run_thread.png");

  // File Save names the document; Close saves its state beside it.
  ui_.messages.clear();
  ui_.file_answer = P("nt.k5d");
  frame_->OnCommand(Cmd::kFileSave);
  EXPECT_EQ(sims_->DocumentTitle(), "nt.k5d");
  EXPECT_TRUE(fs::exists(dir_ / "nt.k5d"));
  app_->OnFileClose();
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0];
  EXPECT_TRUE(fs::exists(dir_ / "nt.clc"));
  EXPECT_EQ(sims_->Open(), nullptr);

  // Opened again (still no thread): told once more, its state read back.
  ASSERT_TRUE(sims_->OpenDocument(P("nt.k5d")));
  EXPECT_EQ(ui_.messages, Strings{kNoThreadText});
  EXPECT_EQ(Pc(), pc);
  EXPECT_GT(LitDots(Machine()), 0);
}

// Without a default state file the Load OS fallback runs on this thread: the
// system is loaded (it cannot boot without a run) and the simulation stays.
TEST_F(NoRunThread, LoadOsFallbackLoadsWithoutTheThread) {
  fs::remove(dir_ / "QWK3.clc");
  ui_.model_answer = 2;
  ui_.file_answer = std::string(simtest::FirmwareFor("QWK3").files->hexPath);
  app_->OnFileNew();
  ASSERT_TRUE(sims_->State().document);
  EXPECT_EQ(ui_.messages, (Strings{kNoThreadText, NewDefaultMissingText(P("QWK3.clc"))}));
  EXPECT_NE(Machine().m_flash.Peek(0), 0xFF) << "the system is in flash";
  // Saved as the default state as it stands, so the next File New does not
  // ask for a system again; a Go with a run thread boots it.
  EXPECT_TRUE(fs::exists(dir_ / "QWK3.clc"));
  EXPECT_FALSE(sims_->State().running);
  EXPECT_EQ(frame_->Progress(), nullptr);
}

}  // namespace
}  // namespace calcdbg
