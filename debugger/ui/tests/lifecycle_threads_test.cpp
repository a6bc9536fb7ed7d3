// The simulation lifecycle over real machines on our firmware: File New of
// each model, File Open of a debugger file with and without its state file
// (the fallbacks' messages in order), Load OS when no state file is left,
// Close (the state saved only for a saved debugger file) and Exit; and
// Calcdbg started on the example simulation, with its screenshot.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/views/disasm_view.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/document/simulation_lifecycle.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "sim/machine/machine_session.h"
#include "sim/link/io_buffer.h"
#include "sim/machine/simulator.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using testing::LitDots;

class Lifecycle : public ::testing::Test {
 protected:
  void Start(const CommandLine& cl = {}) {
    ASSERT_TRUE(app_->InitInstance(cl));
    frame_ = app_->MainFrame();
  }
  std::string P(const char* name) const { return calc_.Path(name); }
  sim::Simulator& Machine() { return sims_->Open()->Machine(); }
  QString Status() { return frame_->findChild<QLabel*>(QStringLiteral("RunStatusPane"))->text(); }

  testing::SimulationsApp calc_{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                {"QWK5Plus.clc", "QWK5pg.clc", "QWK3.clc", "example.k5d", "example.clc"}};
  const fs::path& dir_ = calc_.dir;
  testing::RecordingUi& ui_ = calc_.ui;
  std::unique_ptr<CSimApp>& app_ = calc_.app;
  SimulationLifecycle*& sims_ = calc_.sims;
  CMainFrame* frame_ = nullptr;
};

TEST_F(Lifecycle, FileNewOfEachModelStartsFromItsDefaultState) {
  Start();
  for (int i = 0; i < 3; ++i) {
    const std::string key(Models()[i].key);
    ui_.messages.clear();
    ui_.model_answer = i;
    app_->OnFileNew();
    ASSERT_TRUE(sims_->State().document) << key;
    EXPECT_EQ(sims_->ModelKey(), key);
    EXPECT_EQ(sims_->DocumentTitle(), key);
    // The previous document is new and modified: closing it offers to save.
    EXPECT_EQ(ui_.messages, i == 0 ? Strings{} : Strings{"Save changes to " + std::string(Models()[i - 1].key) + "?"});
    EXPECT_TRUE(sims_->Open()->Doc().IsModified());
    EXPECT_GT(LitDots(Machine()), 0) << key << ": the home screen is on";
    ASSERT_NE(sims_->Open()->CalcWnd(), nullptr);
    EXPECT_TRUE(sims_->Open()->CalcWnd()->isVisible());
    EXPECT_EQ(sims_->Open()->CalcWnd()->windowTitle().toStdString(), DebuggerModels()[i].title);
    EXPECT_NE(frame_->ViewFrame("CPU"), nullptr);
    EXPECT_TRUE(frame_->DocumentToolBar()->isVisible());
  }
  // Cancelling the model choice: the old simulation is over, none starts.
  ui_.model_answer.reset();
  app_->OnFileNew();
  EXPECT_FALSE(sims_->State().document);
  EXPECT_EQ(sims_->Open(), nullptr);
  EXPECT_TRUE(frame_->StartToolBar()->isVisible());
  EXPECT_FALSE(fs::exists(dir_ / "QWK3.k3d")) << "a new document is never saved unasked";
}

TEST_F(Lifecycle, FileNewWithoutDefaultStateOffersLoadOsWhichBootsAndSavesIt) {
  Start();
  fs::remove(dir_ / "QWK3.clc");
  ui_.model_answer = 2;
  ui_.file_answer.reset();  // the Load OS dialog is cancelled
  app_->OnFileNew();
  EXPECT_EQ(ui_.messages, Strings{NewDefaultMissingText(P("QWK3.clc"))});
  ASSERT_TRUE(sims_->State().document) << "the simulation stays open, its flash empty";
  EXPECT_EQ(Machine().m_flash.Peek(0), 0xFF);
  EXPECT_FALSE(fs::exists(dir_ / "QWK3.clc"));

  // Load OS with our firmware: loaded, booted, saved as the default state.
  ui_.messages.clear();
  ui_.file_answer = std::string(simtest::FirmwareFor("QWK3").files->hexPath);
  frame_->OnCommand(Cmd::kLoadOs);
  EXPECT_EQ(ui_.messages, Strings{});
  EXPECT_NE(Machine().m_flash.Peek(0), 0xFF);
  EXPECT_GT(LitDots(Machine()), 0) << "booted";
  EXPECT_FALSE(sims_->State().running);
  EXPECT_TRUE(fs::exists(dir_ / "QWK3.clc"));
  EXPECT_EQ(frame_->Progress(), nullptr) << "the progress bar ends with the load";

  // The next File New of the model starts from it.
  ui_.messages.clear();
  app_->OnFileNew();
  EXPECT_EQ(ui_.messages, Strings{"Save changes to QWK3?"});
  EXPECT_GT(LitDots(Machine()), 0);
}

TEST_F(Lifecycle, OpenFallsBackFromItsStateFileToTheDefaultThenToLoadOs) {
  Start();
  ui_.model_answer = 0;
  app_->OnFileNew();
  // Save As names the document; Close then saves its state beside it.
  ui_.file_answer = P("a.k5d");
  frame_->OnCommand(Cmd::kFileSaveAs);
  EXPECT_EQ(sims_->DocumentTitle(), "a.k5d");
  EXPECT_FALSE(sims_->Open()->Doc().IsModified());
  sims_->Open()->Doc().AddBreakpoint(0, 0, 0x0038);
  frame_->OnCommand(Cmd::kFileSave);
  ui_.messages.clear();
  app_->OnFileClose();
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(fs::exists(dir_ / "a.clc"));
  EXPECT_EQ(sims_->Open(), nullptr);

  // With its state file: no message, the breakpoint read back.
  ASSERT_TRUE(sims_->OpenDocument(P("a.k5d")));
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(sims_->Open()->Doc().Breakpoints().size(), 1u);
  EXPECT_GT(LitDots(Machine()), 0);
  EXPECT_FALSE(sims_->Open()->Doc().IsModified());

  // Without it: the default state file, announced first.
  app_->OnFileClose();
  fs::remove(dir_ / "a.clc");
  ui_.messages.clear();
  ASSERT_TRUE(sims_->OpenDocument(P("a.k5d")));
  EXPECT_EQ(ui_.messages, Strings{StateMissingText(P("a.clc"))});
  EXPECT_GT(LitDots(Machine()), 0);

  // Without either: both messages in order, then the Load OS dialog.
  app_->OnFileClose();
  fs::remove(dir_ / "a.clc");
  fs::remove(dir_ / "QWK5Plus.clc");
  ui_.messages.clear();
  ui_.file_answer.reset();
  ASSERT_TRUE(sims_->OpenDocument(P("a.k5d")));
  EXPECT_EQ(ui_.messages, (Strings{StateMissingText(P("a.clc")), OpenDefaultMissingText(P("QWK5Plus.clc"))}));
  EXPECT_EQ(Machine().m_flash.Peek(0), 0xFF);
}

TEST_F(Lifecycle, UnreadableFilesAreNamedAndLeaveAConsistentSimulation) {
  Start();
  // A debugger file with a wrong magic: no simulation, the file named.
  std::ofstream(P("bad.k3d"), std::ios::binary) << "not a debugger file";
  ui_.model_answer = 0;
  app_->OnFileNew();
  ui_.messages.clear();
  app_->OpenRecentFile(QString::fromStdString(P("bad.k3d")));
  EXPECT_TRUE(frame_->StartToolBar()->isVisible()) << "the simulation before has ended, none follows";
  EXPECT_EQ(frame_->ViewFrame("CPU"), nullptr);
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[0], "Save changes to QWK5Plus?");
  EXPECT_EQ(ui_.messages[1], std::string(kBadMagicText) + "\n" + P("bad.k3d"));
  EXPECT_EQ(sims_->Open(), nullptr);
  // A file that cannot be read at all: its name once, with the reason.
  ui_.messages.clear();
  app_->OpenRecentFile(QString::fromStdString(P("gone.k5d")));
  ASSERT_EQ(ui_.messages.size(), 1u);
  const std::string& gone = ui_.messages[0];
  EXPECT_NE(gone.find(P("gone.k5d")), std::string::npos) << gone;
  EXPECT_EQ(gone.find(P("gone.k5d")), gone.rfind(P("gone.k5d"))) << gone;
  EXPECT_EQ(sims_->Open(), nullptr);

  // A state file that opens but is no state: named, machine rebuilt, Load OS.
  fs::copy_file(dir_ / "example.k5d", dir_ / "b.k5d");
  std::ofstream(P("b.clc"), std::ios::binary) << "garbage";
  ui_.messages.clear();
  ui_.file_answer.reset();
  ASSERT_TRUE(sims_->OpenDocument(P("b.k5d")));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].find(P("b.clc")), std::string::npos) << ui_.messages[0];
  EXPECT_EQ(Machine().m_flash.Peek(0), 0xFF);
  EXPECT_TRUE(sims_->State().document);
  // A ".txt" file opens as the first model.
  fs::copy_file(dir_ / "example.k5d", dir_ / "c.txt");
  ASSERT_TRUE(sims_->OpenDocument(P("c.txt")));
  EXPECT_EQ(sims_->ModelKey(), "QWK5Plus");
  // The extension picks the model in any letter case.
  fs::copy_file(dir_ / "example.k5d", dir_ / "d.K3D");
  ASSERT_TRUE(sims_->OpenDocument(P("d.K3D")));
  EXPECT_EQ(sims_->ModelKey(), "QWK3");
}

TEST_F(Lifecycle, ExitEndsTheSimulationAndItsRunThread) {
  Start();
  const auto before = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
  ui_.model_answer = 1;
  app_->OnFileNew();
  sim::MachineSession* session = &sims_->Open()->Session();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->Go());
  EXPECT_TRUE(sims_->State().running);
  EXPECT_TRUE(app_->OnMainFrameClose());
  app_->ExitInstance();
  EXPECT_EQ(sims_->Open(), nullptr);
  EXPECT_FALSE(sims_->State().document);
  // A document never saved leaves no debugger file and no state file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), before);
}

// Debug, Enable IO Trace switches the document's link byte log, checked in
// the menu while it is on; switching it off keeps what the log holds.
TEST_F(Lifecycle, EnableIoTraceSwitchesTheLinkByteLog) {
  Start();
  ui_.model_answer = 0;
  app_->OnFileNew();
  sim::CIOBuffer* log = &sims_->Open()->Doc().IoBuffer();
  ASSERT_NE(log, nullptr);
  ASSERT_FALSE(log->IsEnabled());
  QAction* item = frame_->Action(Cmd::kDebugIoTrace);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isChecked());
  frame_->OnCommand(Cmd::kDebugIoTrace);
  EXPECT_TRUE(log->IsEnabled());
  EXPECT_TRUE(sims_->State().io_trace);
  EXPECT_TRUE(item->isChecked());
  log->Store(0, 0x35);
  log->Advance();
  frame_->OnCommand(Cmd::kDebugIoTrace);
  EXPECT_FALSE(log->IsEnabled());
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(log->Snapshot().size(), 1u);
}

// View, Clear Flash Monitor and Clear Ram Monitor clear the access and
// programmed marks of their own store only; watch bits stay.
TEST_F(Lifecycle, ClearMonitorCommandsClearTheirStoresMarks) {
  Start();
  ui_.model_answer = 0;
  app_->OnFileNew();
  sim::Simulator& sim = Machine();
  const uint8_t marks = sim::MemStore::kAccessed | sim::MemStore::kProgrammed;
  sim.m_flash.SetFlagBits(0x54000, marks);
  sim.m_ram.SetFlagBits(0x4478, marks | sim::MemStore::kReadWatch);
  frame_->OnCommand(Cmd::kViewClearFlashMonitor);
  EXPECT_EQ(sim.m_flash.GetFlags(0x54000) & marks, 0);
  EXPECT_EQ(sim.m_ram.GetFlags(0x4478) & marks, marks);
  frame_->OnCommand(Cmd::kViewClearRamMonitor);
  EXPECT_EQ(sim.m_ram.GetFlags(0x4478) & marks, 0);
  EXPECT_NE(sim.m_ram.GetFlags(0x4478) & sim::MemStore::kReadWatch, 0);
}

// The front end holds bit 0 of input port 2 low, and lets it go again.
TEST_F(Lifecycle, Port2Bit0CommandHoldsTheBitLowAndLetsItGo) {
  Start();
  ui_.model_answer = 0;
  app_->OnFileNew();
  sim::Simulator& sim = Machine();
  sim::GatearrayBase& chip = *sim.m_pGateArray;
  sims_->Open()->Session().RunJob([&] { chip.SetInputValue(2, 0xA7); });
  frame_->OnCommand(Cmd::kPort2Bit0);
  EXPECT_TRUE(sim.Port2Bit0Off());
  EXPECT_EQ(chip.InPort(2), 0xA6);
  frame_->UpdateActions();
  EXPECT_TRUE(frame_->Action(Cmd::kPort2Bit0)->isChecked());
  frame_->OnCommand(Cmd::kPort2Bit0);
  EXPECT_FALSE(sim.Port2Bit0Off());
  EXPECT_EQ(chip.InPort(2), 0xA7);
  frame_->UpdateActions();
  EXPECT_FALSE(frame_->Action(Cmd::kPort2Bit0)->isChecked());
}

// The Disassembly view's context commands edit the document's own
// breakpoint list, which the running machine is given at once.
TEST_F(Lifecycle, DisassemblyContextCommandsEditTheDocumentsBreakpoints) {
  Start();
  ui_.model_answer = 0;
  app_->OnFileNew();
  frame_->OnCommand(Cmd::kViewDisassembly);
  CChildFrame* f = frame_->ViewFrame("Disassembly");
  ASSERT_NE(f, nullptr);
  CDisasmble* view = f->findChild<CDisasmble*>();
  ASSERT_NE(view, nullptr);
  const uint16_t pc = Machine().m_cpu.m_PC;
  const std::optional<DisasmHit> hit = view->Model().HitTest(2);  // the PC line sits in the second row
  ASSERT_TRUE(hit);
  ASSERT_EQ(hit->address, pc);
  CSimDoc& doc = sims_->Open()->Doc();
  const int y = view->fontMetrics().height() + view->fontMetrics().leading() + 1;
  ASSERT_TRUE(view->RunCommand(DisasmCommand::kSet, y));
  ASSERT_EQ(doc.Breakpoints().size(), 1u);
  EXPECT_TRUE(doc.Breakpoints()[0].Names(hit->ram, static_cast<uint8_t>(hit->page), pc));
  EXPECT_EQ(sims_->Open()->Session().Breakpoints().Copy(),
            (std::vector<sim::ActiveBreakpoint>{{static_cast<uint8_t>(hit->page), pc, hit->ram}}));
  EXPECT_TRUE(view->RunCommand(DisasmCommand::kDisable, y));
  EXPECT_EQ(doc.Breakpoints()[0].m_enabled, 0u);
  EXPECT_TRUE(sims_->Open()->Session().Breakpoints().Copy().empty());
  EXPECT_TRUE(view->RunCommand(DisasmCommand::kClear, y));
  EXPECT_TRUE(doc.Breakpoints().empty());
}

// What a new user sees first: Calcdbg on the example, the calculator window
// with the firmware's home screen; Go runs it, Stop halts it.
TEST_F(Lifecycle, CalcdbgOpensTheExampleReadyForGo) {
  CommandLine cl;
  cl.file = P("example.k5d");
  Start(cl);
  ASSERT_TRUE(sims_->State().document);
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0];
  EXPECT_EQ(sims_->DocumentTitle(), "example.k5d");
  CCalcWnd* calc = sims_->Open()->CalcWnd();
  ASSERT_TRUE(calc && calc->isVisible());
  EXPECT_GT(LitDots(Machine()), 0);
  EXPECT_EQ(Status(), "Status : Halted");
  EXPECT_TRUE(frame_->DocumentToolBar()->isVisible());

  frame_->OnCommand(Cmd::kDebugGo);
  EXPECT_EQ(Status(), "Status : Running");
  QTest::qWait(100);
  // Calcdbg and its calculator window side by side, as the user sees them.
  frame_->resize(800, 600);
  QApplication::processEvents();
  const QImage f = frame_->grab().toImage(), c = calc->grab().toImage();
  QImage shot(f.width() + c.width() + 8, std::max(f.height(), c.height()), QImage::Format_RGB32);
  shot.fill(Qt::darkGray);
  {
    QPainter p(&shot);
    p.drawImage(0, 0, f);
    p.drawImage(f.width() + 8, 0, c);
  }
  const QString dir = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(shot.save(dir + "/calcdbg_example.png"));

  frame_->OnCommand(Cmd::kDebugStop);
  EXPECT_FALSE(sims_->State().running) << "Stop waits for the run thread";
  QApplication::processEvents();
  EXPECT_EQ(Status(), "Status : Halted");
}

}  // namespace
}  // namespace calcdbg
