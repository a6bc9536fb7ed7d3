// What Calcdbg does with the files a user keeps, through its own simulations
// on our firmware: a debugger file with thousands of watch points opens and
// its watch points act; Save and Save As refuse a name whose state file would
// be the file itself or a default state file, and ask before sharing a state
// file with another model's debugger file; a state file that could not be
// read at the start is replaced at the end only when the user says so; a
// boot cut short by a breakpoint leaves the default state file alone; and a
// state that cannot be written at Close lets the user keep the simulation.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/debugger_file.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/document/simulation_lifecycle.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "debugger/ui/windows/main_frame.h"
#include "sim/hardware/mem_store.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_->InitInstance({}));
    frame_ = app_->MainFrame();
  }
  std::string P(const std::string& name) const { return calc_.Path(name); }
  OpenSimulation* Open() { return sims_->Open(); }
  void New(int model) {
    ui_.model_answer = model;
    app_->OnFileNew();
    ASSERT_NE(Open(), nullptr);
  }
  // Save As with the name the user types; false when nothing was saved.
  bool SaveAs(const std::string& path) {
    ui_.file_answer = path;
    const std::string before = Open()->Path();
    frame_->OnCommand(Cmd::kFileSaveAs);
    ui_.file_answer.reset();
    return Open()->Path() == path && Open()->Path() != before;
  }
  bool Has(const std::string& text) const {
    return std::find(ui_.messages.begin(), ui_.messages.end(), text) != ui_.messages.end();
  }

  testing::SimulationsApp calc_{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                {"QWK5Plus.clc", "QWK5pg.clc", "QWK3.clc"}};
  const fs::path& dir_ = calc_.dir;
  testing::RecordingUi& ui_ = calc_.ui;
  std::unique_ptr<CSimApp>& app_ = calc_.app;
  SimulationLifecycle*& sims_ = calc_.sims;
  CMainFrame* frame_ = nullptr;
};

// 5,000 whole-page read/write watch points on flash page 0 open in one pass,
// and one of them still stops a step that reads the page.
TEST_F(StateFiles, ADebuggerFileOfThousandsOfWatchPointsOpensAndTheyAct) {
  DebuggerFileData data;
  for (int i = 0; i < 5000; ++i) data.watchPoints.emplace_back(0, 0x00, 0x0000, 0x3FFF, kWatchAccess, 1);
  const std::vector<uint8_t> file = WriteDebuggerFile(data);
  std::ofstream(P("w.k5d"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                     static_cast<std::streamsize>(file.size()));
  fs::copy_file(dir_ / "QWK5Plus.clc", dir_ / "w.clc");
  app_->OpenRecentFile(QString::fromStdString(P("w.k5d")));
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Open()->Doc().WatchPoints().size(), 5000u);
  EXPECT_EQ(ui_.messages, Strings{});
  sim::MemStore& flash = Open()->Machine().m_flash;
  const uint8_t both = sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch;
  for (uint32_t o : {0x0000u, 0x1234u, 0x3FFFu}) EXPECT_EQ(flash.GetFlags(o) & both, both) << o;
  EXPECT_EQ(flash.GetFlags(0x4000) & both, 0) << "page 1 is not watched";

  // The CPU stands in page 0 (the boot code): a step reads it.
  ASSERT_LT(Open()->Machine().m_cpu.m_PC, 0x4000);
  ui_.yes_no = {true};
  frame_->OnCommand(Cmd::kDebugStep);
  ASSERT_FALSE(ui_.messages.empty());
  EXPECT_EQ(ui_.messages[0].rfind("Address watch point - When read:F:0x00::0x", 0), 0u) << ui_.messages[0];
}

// Save As to a ".clc" name, or to a name whose state file is a default state
// file: refused with a message naming the file, nothing written. An ordinary
// name still saves, and its state goes beside it at Close.
TEST_F(StateFiles, SaveAsRefusesANameWhoseStateFileIsItselfOrADefault) {
  New(0);
  const std::string qwk3 = Bytes(dir_ / "QWK3.clc");
  struct Case {
    std::string name;
    std::string why;  // a piece of the message
  } cases[] = {
      {"x.clc", "would be the debugger file itself"},
      {"QWK3.k5d", "default calculator initialization file of the QW-K3"},
  };
  for (const Case& c : cases) {
    ui_.messages.clear();
    EXPECT_FALSE(SaveAs(P(c.name))) << c.name;
    EXPECT_EQ(ui_.messages, Strings{StateClashText(P(c.name), dir_.string())}) << c.name;
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].find(P(c.name)), std::string::npos) << ui_.messages[0];
    EXPECT_NE(ui_.messages[0].find(c.why), std::string::npos) << ui_.messages[0];
    EXPECT_EQ(Open()->DocumentTitle(), "QWK5Plus");
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.clc"));
  EXPECT_FALSE(fs::exists(dir_ / "QWK3.k5d"));
  EXPECT_EQ(Bytes(dir_ / "QWK3.clc"), qwk3);

  ui_.messages.clear();
  ASSERT_TRUE(SaveAs(P("x.k5d")));
  EXPECT_EQ(ui_.messages, Strings{});
  app_->OnFileClose();
  EXPECT_EQ(fs::file_size(dir_ / "x.clc"), 0x8847Au);
  app_->OpenRecentFile(QString::fromStdString(P("x.k5d")));
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(ui_.messages, Strings{}) << "both files read back";
}

// a.k5gd whose a.clc holds a QW-K5 Plus state: refused at the start, and at
// the end replaced only when the user says Yes.
TEST_F(StateFiles, AStateFileRefusedAtTheStartIsReplacedOnlyWhenTheUserSaysSo) {
  New(1);
  ASSERT_TRUE(SaveAs(P("a.k5gd")));
  app_->OnFileClose();
  const auto giltSize = fs::file_size(dir_ / "QWK5pg.clc");
  ASSERT_EQ(fs::file_size(dir_ / "a.clc"), giltSize);
  fs::copy_file(dir_ / "QWK5Plus.clc", dir_ / "a.clc", fs::copy_options::overwrite_existing);
  const std::string other = Bytes(dir_ / "a.clc");

  for (const bool replace : {false, true}) {
    ui_.messages.clear();
    app_->OpenRecentFile(QString::fromStdString(P("a.k5gd")));  // Load OS is offered and cancelled
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].rfind("Unable to read calculator file " + P("a.clc"), 0), 0u) << ui_.messages[0];
    ui_.yes_no = {replace};
    app_->OnFileClose();
    EXPECT_EQ(Open(), nullptr) << "the simulation ends either way";
    EXPECT_TRUE(Has(ReplaceRefusedStateText(P("a.clc"))));
    if (!replace) EXPECT_EQ(Bytes(dir_ / "a.clc"), other) << "kept byte for byte";
    else EXPECT_EQ(fs::file_size(dir_ / "a.clc"), giltSize) << "replaced by the Gilt Edition's state";
  }
  // A state file that loaded is written as before, without a question.
  ui_.messages.clear();
  app_->OpenRecentFile(QString::fromStdString(P("a.k5gd")));
  app_->OnFileClose();
  EXPECT_EQ(ui_.messages, Strings{});
}

// pair.k5d and its pair.clc stand; a QW-K3 simulation saved as pair.k3d
// would share pair.clc. Save As asks; No saves nothing and keeps pair.clc.
TEST_F(StateFiles, SavingBesideAnotherModelsDebuggerFileOfTheSameNameAsks) {
  New(0);
  ASSERT_TRUE(SaveAs(P("pair.k5d")));
  app_->OnFileClose();
  const std::string k5state = Bytes(dir_ / "pair.clc");
  ASSERT_EQ(k5state.size(), 0x8847Au);

  New(2);
  ui_.messages.clear();
  EXPECT_FALSE(SaveAs(P("pair.k3d")));
  EXPECT_EQ(ui_.messages, Strings{SharedStateText(P("pair.k3d"), {P("pair.k5d")})});
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].find(P("pair.k3d")), std::string::npos);
  EXPECT_NE(ui_.messages[0].find(P("pair.k5d")), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "pair.k3d"));
  app_->OnFileClose();  // never saved: the save question (No), no state
  EXPECT_EQ(Bytes(dir_ / "pair.clc"), k5state);

  // Yes saves it, and then its end writes the shared state file.
  New(2);
  ui_.yes_no = {true};
  EXPECT_TRUE(SaveAs(P("pair.k3d")));
  EXPECT_TRUE(fs::exists(dir_ / "pair.k3d"));
  // An extension in capitals is the same model's file for File Open.
  fs::rename(dir_ / "pair.k5d", dir_ / "pair.K5D");
  ui_.messages.clear();
  frame_->OnCommand(Cmd::kFileSave);
  EXPECT_EQ(ui_.messages, Strings{SharedStateText(P("pair.k3d"), {P("pair.K5D")})}) << "File Save asks too";
}

// Load OS boots with the document's breakpoints: one in the interrupt
// handler ends the boot early, and the default state file stays as it was.
TEST_F(StateFiles, ABootCutShortLeavesTheDefaultStateFile) {
  New(0);
  const std::string before = Bytes(dir_ / "QWK5Plus.clc");
  simtest::Firmware fw = simtest::FirmwareFor("QWK5Plus");
  const uint16_t isr = static_cast<uint16_t>(fw["isr"]);
  Open()->Doc().AddBreakpoint(0, 0x00, isr);
  ui_.messages.clear();
  ui_.file_answer = std::string(fw.files->hexPath);
  frame_->OnCommand(Cmd::kLoadOs);
  EXPECT_EQ(ui_.messages, Strings{BootCutShortText(P("QWK5Plus.clc"))});
  EXPECT_EQ(Bytes(dir_ / "QWK5Plus.clc"), before);
  EXPECT_EQ(Open()->Session().LastStop().reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(Open()->Session().LastStop().pc, isr) << "the simulation keeps the machine as it stopped";

  // A boot that runs its whole time replaces it as before.
  ASSERT_TRUE(Open()->Doc().RemoveBreakpoint(0));
  std::ofstream(dir_ / "QWK5Plus.clc", std::ios::binary | std::ios::trunc) << "old";
  ui_.messages.clear();
  frame_->OnCommand(Cmd::kLoadOs);
  EXPECT_EQ(ui_.messages, Strings{});
  EXPECT_EQ(fs::file_size(dir_ / "QWK5Plus.clc"), 0x8847Au);
}

// The folder of the debugger file is gone when the simulation ends: the
// user is told, then asked; No keeps the simulation open and running, so
// Save As can put it where it can be written. Yes ends it.
TEST_F(StateFiles, AStateThatCannotBeWrittenAtCloseLetsTheUserKeepTheSimulation) {
  New(0);
  fs::create_directories(dir_ / "gone");
  ASSERT_TRUE(SaveAs(P("gone/s.k5d")));
  fs::remove_all(dir_ / "gone");
  OpenSimulation* open = Open();
  ASSERT_TRUE(open->Session().Go());

  // File Close, File New and Exit: each one kept by No.
  const std::function<void()> ends[] = {[&] { app_->OnFileClose(); },
                                        [&] {
                                          ui_.model_answer = 2;
                                          app_->OnFileNew();
                                        },
                                        [&] { EXPECT_FALSE(app_->OnMainFrameClose()); }};
  for (const auto& end : ends) {
    ui_.messages.clear();
    end();
    EXPECT_EQ(ui_.messages, (Strings{StateNotSavedText(P("gone/s.clc")), EndAnywayText(P("gone/s.clc"))}));
    ASSERT_EQ(Open(), open) << "the same simulation goes on";
    EXPECT_EQ(Open()->Path(), P("gone/s.k5d"));
    EXPECT_TRUE(Open()->Session().IsRunning()) << "its run goes on";
  }

  // Saved elsewhere, it closes with its state there.
  ASSERT_TRUE(SaveAs(P("good.k5d")));
  ui_.messages.clear();
  app_->OnFileClose();
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(ui_.messages, Strings{});
  EXPECT_EQ(fs::file_size(dir_ / "good.clc"), 0x8847Au);

  // Yes ends it as before.
  New(0);
  fs::create_directories(dir_ / "gone");
  ASSERT_TRUE(SaveAs(P("gone/t.k5d")));
  fs::remove_all(dir_ / "gone");
  ui_.messages.clear();
  ui_.yes_no = {true};
  app_->OnFileClose();
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(ui_.messages, (Strings{StateNotSavedText(P("gone/t.clc")), EndAnywayText(P("gone/t.clc"))}));
}

// An end the user did not ask for (the program ending) tells, and ends.
TEST_F(StateFiles, AnEndTheUserDidNotAskForOnlyTells) {
  New(0);
  fs::create_directories(dir_ / "gone");
  ASSERT_TRUE(SaveAs(P("gone/u.k5d")));
  fs::remove_all(dir_ / "gone");
  ui_.messages.clear();
  app_->ExitInstance();
  EXPECT_EQ(ui_.messages, Strings{StateNotSavedText(P("gone/u.clc"))});
  EXPECT_EQ(Open(), nullptr);
}

// Save As proposes the document's own path, and for a document never saved
// its title with the model's extension, in the current folder.
TEST_F(StateFiles, SaveAsProposesTheDocumentsName) {
  const char* names[] = {"QWK5Plus.k5d", "QWK5pg.k5gd", "QWK3.k3d"};
  for (int m = 0; m < 3; ++m) {
    New(m);
    ui_.save_proposals.clear();
    frame_->OnCommand(Cmd::kFileSaveAs);  // and cancelled
    EXPECT_EQ(Open()->Path(), "");
    ASSERT_EQ(ui_.save_proposals.size(), 1u);
    EXPECT_EQ(ui_.save_proposals[0], (fs::current_path() / names[m]).string());
  }
  ASSERT_TRUE(SaveAs(P("mine.k3d")));
  ui_.save_proposals.clear();
  frame_->OnCommand(Cmd::kFileSaveAs);
  EXPECT_EQ(ui_.save_proposals, Strings{P("mine.k3d")});
}

}  // namespace
}  // namespace calcdbg
