// What Calcdbg does with the files a user keeps, through its own simulations
// on our firmware, the files' bytes compared before and after: a debugger
// file with thousands of watch points opens and its watch points act; one
// whose state file would be itself or a default state file opens and keeps
// its state nowhere; Save and Save As refuse a name whose state file would
// be the file itself or a default state file, or that File Open would open
// as another model, and ask before sharing a state file with other debugger
// files of that name or replacing a state file that stands alone; a state
// file that stood but could not be read at the start (damaged, unreadable)
// is replaced at the end only when the user says so; a boot cut short by a
// breakpoint, and a run that does not stop in time, leave the state files
// alone; and a state that cannot be written at Close lets the user keep the
// simulation with its run going on as before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/debugger_file.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/document/simulation_lifecycle.h"
#include "debugger/core/program/models.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/calcdbg_fixture.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "debugger/ui/windows/child_frame.h"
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

using testing::WaitFor;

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
    EXPECT_EQ(ui_.messages[0].find(P("a.clc")), ui_.messages[0].rfind(P("a.clc"))) << "named once";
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

// A debugger file with a breakpoint, a watch point and an application path.
std::string WriteRecords(const fs::path& p) {
  DebuggerFileData data;
  data.breakpoints.emplace_back(0, 0x00, 0x0123, 1);
  data.watchPoints.emplace_back(0, 0x1F, 0x4000, 0x4003, kWatchWrite, 1);  // flash, which no run writes
  data.appPath = "/apps/demo";
  const std::vector<uint8_t> file = WriteDebuggerFile(data);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                            static_cast<std::streamsize>(file.size()));
  return Bytes(p);
}

// The first flash offset at which two state files differ.
uint32_t FirstDifference(const std::string& a, const std::string& b) {
  uint32_t o = 0;
  while (o < 0x80000 && a[o] == b[o]) ++o;
  return o;
}

// A debugger file whose state file is a model's default state file, or the
// file itself, opens with its records; the user is told its state is not
// kept there, the machine starts from its own model's default state file,
// and its end writes nothing (no question either, whatever the answers).
TEST_F(StateFiles, ADebuggerFileWhoseStateIsKeptNowhereOpensAndItsEndWritesNothing) {
  const std::string k5 = Bytes(dir_ / "QWK5Plus.clc"), k3 = Bytes(dir_ / "QWK3.clc"), gilt = Bytes(dir_ / "QWK5pg.clc");
  const uint32_t differ = FirstDifference(k5, k3);
  ASSERT_LT(differ, 0x80000u);
  const struct {
    const char* name;
    const char* model;  // File Open's model for the name
    const char* defaultFile;
    bool dialog;  // File Open's dialog, else a recent file
  } cases[] = {
      {"QWK3.k5d", "QWK5Plus", "QWK5Plus.clc", true},
      {"QWK5Plus.k3d", "QWK3", "QWK3.clc", false},
      {"x.clc", "QWK5Plus", "QWK5Plus.clc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string records = WriteRecords(dir_ / c.name);
    ui_.messages.clear();
    if (c.dialog) {
      ui_.file_answer = P(c.name);
      app_->OnFileOpen();
      ui_.file_answer.reset();
    } else {
      app_->OpenRecentFile(QString::fromStdString(P(c.name)));
    }
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Open()->ModelKey(), c.model);
    EXPECT_EQ(ui_.messages, Strings{StateKeptNowhereText(P(c.name), dir_.string(), P(c.defaultFile))});
    EXPECT_EQ(Open()->Doc().Breakpoints().size(), 1u);
    EXPECT_EQ(Open()->Doc().WatchPoints().size(), 1u);
    EXPECT_EQ(Open()->Doc().AppPath(), "/apps/demo");
    const std::string own = Bytes(dir_ / c.defaultFile);
    EXPECT_EQ(Open()->Machine().m_flash.Peek(differ), static_cast<uint8_t>(own[differ]))
        << "the machine is its own model's default";
    EXPECT_EQ(Open()->Core().StateFile(), "");
    ASSERT_TRUE(Open()->Session().Go());  // its state changes; none of it is kept

    ui_.messages.clear();
    ui_.yes_no = {true, true, true};
    app_->OnFileClose();
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(ui_.messages, Strings{}) << "no question at the end";
    ui_.yes_no.clear();
    EXPECT_EQ(Bytes(dir_ / c.name), records);
    EXPECT_TRUE(Bytes(dir_ / "QWK5Plus.clc") == k5) << "QWK5Plus.clc changed";
    EXPECT_TRUE(Bytes(dir_ / "QWK3.clc") == k3) << "QWK3.clc changed";
    EXPECT_TRUE(Bytes(dir_ / "QWK5pg.clc") == gilt) << "QWK5pg.clc changed";
  }

  // File Save writes such a document's own debugger file, and only that.
  app_->OpenRecentFile(QString::fromStdString(P("QWK3.k5d")));
  ASSERT_NE(Open(), nullptr);
  Open()->Doc().AddBreakpoint(0, 0x00, 0x0456);
  ui_.messages.clear();
  frame_->OnCommand(Cmd::kFileSave);
  EXPECT_EQ(ui_.messages, Strings{});
  EXPECT_NE(Bytes(dir_ / "QWK3.k5d"), WriteRecords(dir_ / "scratch.k5d"));
  app_->OnFileClose();
  EXPECT_TRUE(Bytes(dir_ / "QWK3.clc") == k3) << "QWK3.clc changed";
  EXPECT_TRUE(Bytes(dir_ / "QWK5Plus.clc") == k5) << "QWK5Plus.clc changed";
}

// A state file that stands but cannot be opened for reading is refused, not
// missing: the end asks before replacing it; No keeps it as it is. Each case
// saves a.k5d with its state, makes a.clc unreadable and opens a.k5d again.
class UnreadableStateFiles : public StateFiles {
 protected:
  void SaveA() {
    New(0);
    ASSERT_TRUE(SaveAs(P("a.k5d")));
    app_->OnFileClose();
    ASSERT_EQ(fs::file_size(dir_ / "a.clc"), 0x8847Au);
    fs::remove(dir_ / "a.clc");
  }
  void OpenA() {
    ui_.messages.clear();
    app_->OpenRecentFile(QString::fromStdString(P("a.k5d")));  // Load OS is offered and cancelled
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].rfind("Unable to read calculator file " + P("a.clc") + "\n", 0), 0u) << ui_.messages[0];
    EXPECT_EQ(ui_.messages[0].find(P("a.clc")), ui_.messages[0].rfind(P("a.clc"))) << "named once";
  }
};

// As root every file is readable; a symbolic link that leads to itself
// cannot be opened by anyone. No keeps it; Yes tries, cannot write through
// it, says so and asks whether to end anyway.
TEST_F(UnreadableStateFiles, ALinkThatLoopsIsRefused) {
  SaveA();
  fs::create_symlink("a.clc", dir_ / "a.clc");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Yes" : "No");
    OpenA();
    ui_.messages.clear();
    ui_.yes_no = {replace, true};
    app_->OnFileClose();
    EXPECT_EQ(Open(), nullptr);
    if (replace) {
      EXPECT_EQ(ui_.messages, (Strings{ReplaceRefusedStateText(P("a.clc")), StateNotSavedText(P("a.clc")),
                                       EndAnywayText(P("a.clc"))}));
    } else {
      EXPECT_EQ(ui_.messages, Strings{ReplaceRefusedStateText(P("a.clc"))});
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "a.clc"));
    EXPECT_EQ(fs::read_symlink(dir_ / "a.clc"), "a.clc");
  }
}

// A file its owner may write but not read (mode 0200). No keeps its bytes;
// Yes replaces them with the state of the calculator.
TEST_F(UnreadableStateFiles, AFileThatMayNotBeReadIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read a file of mode 0200";
  SaveA();
  std::ofstream(dir_ / "a.clc", std::ios::binary) << "the state I keep";
  fs::permissions(dir_ / "a.clc", fs::perms::owner_write, fs::perm_options::replace);
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Yes" : "No");
    OpenA();
    ui_.messages.clear();
    ui_.yes_no = {replace};
    app_->OnFileClose();
    EXPECT_EQ(ui_.messages, Strings{ReplaceRefusedStateText(P("a.clc"))});
    fs::permissions(dir_ / "a.clc", fs::perms::owner_read, fs::perm_options::add);
    if (replace) EXPECT_EQ(fs::file_size(dir_ / "a.clc"), 0x8847Au);
    else EXPECT_EQ(Bytes(dir_ / "a.clc"), "the state I keep");
    fs::permissions(dir_ / "a.clc", fs::perms::owner_write, fs::perm_options::replace);
  }
}

// kept.clc stands with no debugger file of that name (a state the user
// keeps): Save As and File Save ask, naming it; No saves nothing, Yes saves
// and the end replaces it. A state file the document loaded, and one that
// comes with a debugger file of this model being replaced, are not asked
// about.
TEST_F(StateFiles, SavingToANameWhoseStateFileStandsAloneAsks) {
  std::ofstream(dir_ / "kept.clc", std::ios::binary) << "the state I keep";
  New(0);
  ui_.messages.clear();
  EXPECT_FALSE(SaveAs(P("kept.k5d")));
  EXPECT_EQ(ui_.messages, Strings{StandingStateText(P("kept.clc"))});
  ui_.messages.clear();
  ui_.file_answer = P("kept.k5d");
  frame_->OnCommand(Cmd::kFileSave);  // never saved: File Save asks the name
  ui_.file_answer.reset();
  EXPECT_EQ(ui_.messages, Strings{StandingStateText(P("kept.clc"))});
  EXPECT_FALSE(fs::exists(dir_ / "kept.k5d"));
  EXPECT_EQ(Bytes(dir_ / "kept.clc"), "the state I keep");
  EXPECT_EQ(Open()->Path(), "");

  ui_.messages.clear();
  ui_.yes_no = {true};
  ASSERT_TRUE(SaveAs(P("kept.k5d")));
  EXPECT_EQ(ui_.messages, Strings{StandingStateText(P("kept.clc"))});
  EXPECT_EQ(Bytes(dir_ / "kept.clc"), "the state I keep") << "replaced only at the end";
  ui_.messages.clear();
  frame_->OnCommand(Cmd::kFileSave);
  EXPECT_EQ(ui_.messages, Strings{}) << "asked once";
  app_->OnFileClose();
  EXPECT_EQ(ui_.messages, Strings{});
  EXPECT_EQ(fs::file_size(dir_ / "kept.clc"), 0x8847Au);

  // The document loaded kept.clc; its debugger file goes, File Save puts it back.
  app_->OpenRecentFile(QString::fromStdString(P("kept.k5d")));
  ASSERT_NE(Open(), nullptr);
  fs::remove(dir_ / "kept.k5d");
  ui_.messages.clear();
  frame_->OnCommand(Cmd::kFileSave);
  EXPECT_EQ(ui_.messages, Strings{});
  EXPECT_TRUE(fs::exists(dir_ / "kept.k5d"));
  app_->OnFileClose();

  // A new simulation saved over kept.k5d (the save dialog asked) takes
  // kept.clc with it.
  New(0);
  ui_.messages.clear();
  ASSERT_TRUE(SaveAs(P("kept.k5d")));
  EXPECT_EQ(ui_.messages, Strings{});
}

// File Open takes the model from the extension (any letter case; any other
// extension opens as the QW-K5 Plus): Save and Save As refuse a name that
// would open as another model, naming it and this model's extension.
TEST_F(StateFiles, SavingToANameThatOpensAsAnotherModelIsRefused) {
  New(2);
  for (const char* name : {"z.k5d", "z.txt", "z.K5GD"}) {
    SCOPED_TRACE(name);
    ui_.messages.clear();
    EXPECT_FALSE(SaveAs(P(name)));
    const DebuggerModel& opens = DebuggerModelOfFile(name);
    EXPECT_EQ(ui_.messages, Strings{OtherModelsNameText(P(name), opens.title, "QW-K3", ".k3d")});
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].find(std::string(opens.title)), std::string::npos);
    EXPECT_NE(ui_.messages[0].find("\".k3d\""), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / name));
  }
  EXPECT_FALSE(fs::exists(dir_ / "z.clc"));
  ui_.messages.clear();
  ASSERT_TRUE(SaveAs(P("z.K3D")));
  app_->OnFileClose();
  EXPECT_EQ(ui_.messages, Strings{});
  app_->OpenRecentFile(QString::fromStdString(P("z.K3D")));
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Open()->ModelKey(), "QWK3");
  EXPECT_EQ(ui_.messages, Strings{});

  // The QW-K5 Plus may take any other extension.
  New(0);
  ASSERT_TRUE(SaveAs(P("notes.txt")));
  app_->OnFileClose();
  app_->OpenRecentFile(QString::fromStdString(P("notes.txt")));
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Open()->ModelKey(), "QWK5Plus");
}

// a.K5D beside a.k5d is another debugger file on this disk that shares a.clc:
// saving a.k5d asks, naming it; No keeps both files as they were.
TEST_F(StateFiles, TheSharedStateQuestionListsTheSameModelsFileInOtherCapitals) {
  New(0);
  ASSERT_TRUE(SaveAs(P("a.k5d")));
  app_->OnFileClose();
  fs::copy_file(dir_ / "a.k5d", dir_ / "a.K5D");
  const std::string dbg = Bytes(dir_ / "a.k5d"), state = Bytes(dir_ / "a.clc");
  New(0);
  Open()->Doc().AddBreakpoint(0, 0x00, 0x0456);
  ui_.messages.clear();
  EXPECT_FALSE(SaveAs(P("a.k5d")));
  EXPECT_EQ(ui_.messages, Strings{SharedStateText(P("a.k5d"), {P("a.K5D")})});
  EXPECT_EQ(Bytes(dir_ / "a.k5d"), dbg);
  ui_.messages.clear();
  ui_.yes_no = {true};
  EXPECT_TRUE(SaveAs(P("a.k5d")));
  EXPECT_NE(Bytes(dir_ / "a.k5d"), dbg);
  EXPECT_TRUE(Bytes(dir_ / "a.clc") == state) << "a.clc changed";
}

// After No to "End the simulation anyway?" the run goes on as the command
// left it: Go's views stay disabled, no stop opened the Disassembly view;
// Step Over's run still stops at its temporary breakpoint.
TEST_F(StateFiles, NoToEndingAnywayLeavesTheRunAsGoOrStepOverLeftIt) {
  New(0);
  fs::create_directories(dir_ / "gone");
  ASSERT_TRUE(SaveAs(P("gone/s.k5d")));
  fs::remove_all(dir_ / "gone");
  CChildFrame* cpu = frame_->ViewFrame("CPU");
  ASSERT_NE(cpu, nullptr);
  ASSERT_EQ(frame_->ViewFrame("Disassembly"), nullptr);
  const auto close = [&] {
    ui_.messages.clear();
    app_->OnFileClose();
    EXPECT_EQ(ui_.messages, (Strings{StateNotSavedText(P("gone/s.clc")), EndAnywayText(P("gone/s.clc"))}));
    ASSERT_NE(Open(), nullptr);
    QTest::qWait(100);  // a stop notice, if any, is handled
  };

  frame_->OnCommand(Cmd::kDebugGo);
  ASSERT_TRUE(Open()->Session().IsRunning());
  EXPECT_FALSE(cpu->isEnabled());
  close();
  EXPECT_TRUE(Open()->Session().IsRunning());
  EXPECT_FALSE(cpu->isEnabled()) << "the views stay as Go left them";
  EXPECT_EQ(frame_->ViewFrame("Disassembly"), nullptr) << "no stop was shown";
  frame_->OnCommand(Cmd::kDebugStop);
  ASSERT_TRUE(WaitFor([&] { return cpu->isEnabled(); }));

  // CALL C110 at C100, then JR $ at C103; at C110 a loop waits for the byte
  // at C180 to be set, then returns.
  const uint8_t code[] = {0xCD, 0x10, 0xC1, 0x18, 0xFE};
  const uint8_t wait[] = {0x3A, 0x80, 0xC1, 0xB7, 0x28, 0xFA, 0xC9};
  ASSERT_TRUE(Open()->Session().RunJob([&] {
    sim::Simulator& m = Open()->Machine();
    for (uint32_t i = 0; i < sizeof code; ++i) m.m_ram.WriteRaw(0x0100 + i, code[i]);
    for (uint32_t i = 0; i < sizeof wait; ++i) m.m_ram.WriteRaw(0x0110 + i, wait[i]);
    m.m_ram.WriteRaw(0x0180, 0);
    m.m_cpu.m_PC = 0xC100;
  }));
  frame_->OnCommand(Cmd::kDebugStepOver);
  ASSERT_TRUE(Open()->Session().IsRunning());
  close();
  EXPECT_TRUE(Open()->Session().IsRunning());
  EXPECT_FALSE(cpu->isEnabled()) << "the views stay as Step Over left them";
  ASSERT_TRUE(Open()->Session().RunJob([&] { Open()->Machine().m_ram.WriteRaw(0x0180, 1); }));
  ASSERT_TRUE(WaitFor([&] { return Open()->Session().State() == sim::RunState::kIdle; }, 5000))
      << "the temporary breakpoint was lost";
  EXPECT_EQ(Open()->Session().LastStop().reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(Open()->Session().LastStop().pc, 0xC103);
  ASSERT_TRUE(WaitFor([&] { return cpu->isEnabled(); }));
  ui_.yes_no = {true};
  app_->OnFileClose();
}

// The run thread is held up in a job so it cannot stop in time: the end of
// the simulation and Load OS's boot say that the calculator did not stop, and
// the state files stay as they were.
TEST_F(StateFiles, WhenTheRunDoesNotStopInTimeTheStateFilesAreKept) {
  New(0);
  ASSERT_TRUE(SaveAs(P("s.k5d")));
  app_->OnFileClose();
  app_->OpenRecentFile(QString::fromStdString(P("s.k5d")));
  ASSERT_NE(Open(), nullptr);
  const std::string state = Bytes(dir_ / "s.clc");
  // A job that holds the run thread until released (or for at most `ms`).
  std::atomic<bool> held{false}, release{false};
  const auto holdRunThread = [&](sim::MachineSession& session, int ms) {
    return std::thread([&session, &held, &release, ms] {
      session.RunJob([&] {
        held = true;
        for (int i = 0; i < ms && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    });
  };
  ASSERT_TRUE(Open()->Session().Go());
  // Held past the wait for the stop at the end: released once the end has
  // said that the calculator did not stop, so the end's own Stop finds it.
  std::thread holder = holdRunThread(Open()->Session(), 20000);
  ASSERT_TRUE(WaitFor([&] { return held.load(); }));
  ui_.messages.clear();
  ui_.yes_no = {true, true};
  ui_.on_message = [&](const std::string& text) {
    if (text == NotStoppedText(P("s.clc"))) release = true;
  };
  app_->OnFileClose();
  ui_.on_message = nullptr;
  holder.join();
  release = false;
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(ui_.messages, Strings{NotStoppedText(P("s.clc"))});
  EXPECT_TRUE(Bytes(dir_ / "s.clc") == state) << "the state file changed";

  New(0);
  const std::string def = Bytes(dir_ / "QWK5Plus.clc");
  held = false;
  // The boot runs for a second; the run thread is held up within it until
  // Load OS has given up waiting for it.
  QTimer::singleShot(300, [&] { holder = holdRunThread(Open()->Session(), 20000); });
  ui_.messages.clear();
  ui_.file_answer = std::string(simtest::FirmwareFor("QWK5Plus").files->hexPath);
  frame_->OnCommand(Cmd::kLoadOs);
  ui_.file_answer.reset();
  release = true;
  ASSERT_TRUE(holder.joinable());
  holder.join();
  EXPECT_TRUE(held);
  EXPECT_EQ(ui_.messages, Strings{NotStoppedText(P("QWK5Plus.clc"))});
  EXPECT_TRUE(Bytes(dir_ / "QWK5Plus.clc") == def) << "the default state file changed";
}

// Started in the program folder, a new simulation's Save As proposes the
// user's documents folder: in the program folder its title would name a
// default state file, which Save As refuses.
TEST_F(StateFiles, SaveAsProposesANameItAcceptsWhenStartedInTheProgramFolder) {
  const fs::path was = fs::current_path();
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  fs::create_directories(dir_ / "home" / "Documents");
  qputenv("HOME", QByteArray::fromStdString((dir_ / "home").string()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir_ / "home" / ".config").string()));
  fs::current_path(dir_);
  const std::string proposal = (dir_ / "home" / "Documents" / "QWK5pg.k5gd").string();
  New(1);
  ui_.save_proposals.clear();
  ui_.messages.clear();
  ui_.save_names = {std::nullopt, proposal};
  frame_->OnCommand(Cmd::kFileSaveAs);  // cancelled
  frame_->OnCommand(Cmd::kFileSaveAs);  // the proposal taken
  fs::current_path(was);
  qputenv("HOME", home);
  if (config.isNull()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", config);
  EXPECT_EQ(ui_.save_proposals, (Strings{proposal, proposal}));
  EXPECT_EQ(ui_.messages, Strings{});
  EXPECT_EQ(Open()->Path(), proposal);
}

}  // namespace
}  // namespace calcdbg
