// The save question before a simulation ends, over real machines: for every
// command that ends one (File New, File Open, a recent file, File Close, Exit)
// and every way the question can go. Cancel -- or Yes whose save does not
// happen -- keeps the simulation exactly as it was (document, records,
// modified flag, views, tool bars, calculator window, the run); No ends it
// without writing anything; Yes writes the debugger file, then ends it.
#include <gtest/gtest.h>

#include <QToolBar>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/document/simulation_lifecycle.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "sim/machine/machine_session.h"

namespace calcdbg {
namespace {

// The open simulation's machine session, or null.
sim::MachineSession* MachineOf(SimulationLifecycle& sims) { return sims.Open() ? &sims.Open()->Session() : nullptr; }

namespace fs = std::filesystem;

// Which tool bar shows once the simulation has ended.
enum class Bar { kDocument, kStart, kHidden };

struct Command {
  const char* name;
  // Carries the command out; false when the main frame refused to close.
  std::function<bool(CSimApp&, const std::string& example)> run;
  // What follows the old simulation: the new document's title and model,
  // or none ("").
  const char* next_title;
  const char* next_model;
  Bar bar;
};

const Command kCommands[] = {
    {"FileNew", [](CSimApp& app, const std::string&) { app.OnFileNew(); return true; }, "QWK3", "QWK3",
     Bar::kDocument},
    {"FileOpen", [](CSimApp& app, const std::string&) { app.OnFileOpen(); return true; }, "example.k5d",
     "QWK5Plus", Bar::kDocument},
    {"RecentFile",
     [](CSimApp& app, const std::string& example) {
       app.OpenRecentFile(QString::fromStdString(example));
       return true;
     },
     "example.k5d", "QWK5Plus", Bar::kDocument},
    {"FileClose", [](CSimApp& app, const std::string&) { app.OnFileClose(); return true; }, "", "", Bar::kStart},
    {"Exit", [](CSimApp& app, const std::string&) { return app.MainFrame()->close(); }, "", "", Bar::kHidden},
};

struct Reply {
  const char* name;
  std::deque<Answer> answers;
  // What the Save As dialog answers (a never-saved document asks for a
  // name): a file name in the test folder, or nullopt for Cancel.
  std::optional<std::optional<std::string>> save_as;
  bool kept;   // the simulation goes on
  bool saved;  // the debugger file was written
};

const Reply kReplies[] = {
    {"Cancel", {Answer::kCancel}, std::nullopt, true, false},
    {"YesThenSaveAsCancelled", {Answer::kYes}, std::optional<std::string>{}, true, false},
    {"YesThenWriteFails", {Answer::kYes}, std::optional<std::string>{"no-such-folder/kept.k5d"}, true, false},
    {"No", {Answer::kNo}, std::nullopt, false, false},
    {"YesSaves", {Answer::kYes}, std::optional<std::string>{"kept.k5d"}, false, true},
};

using Param = std::tuple<int, int>;

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  return std::string(kCommands[std::get<0>(info.param)].name) + "_" + kReplies[std::get<1>(info.param)].name;
}

size_t FilesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class SaveQuestion : public ::testing::TestWithParam<Param> {
 protected:
  const Command& command_ = kCommands[std::get<0>(GetParam())];
  const Reply& reply_ = kReplies[std::get<1>(GetParam())];
  testing::SimulationsApp calc_{"save-question-" + ParamName({GetParam(), 0}),
                                {"QWK5Plus.clc", "QWK3.clc", "example.k5d", "example.clc"}};
};

TEST_P(SaveQuestion, KeepsOrEndsTheSimulation) {
  CSimApp& app = *calc_.app;
  SimulationLifecycle& sims = *calc_.sims;
  testing::RecordingUi& ui = calc_.ui;
  ASSERT_TRUE(app.InitInstance({}));
  CMainFrame* frame = app.MainFrame();

  // A new document (modified from the start) with a record of the user's,
  // a second view, and the machine running.
  ui.model_answer = 0;
  app.OnFileNew();
  ASSERT_TRUE(sims.State().document);
  OpenSimulation* doc = sims.Open();
  doc->Doc().AddBreakpoint(0, 0, 0x0038, 0);
  frame->OpenView("Disassembly");
  CChildFrame* cpu = frame->ViewFrame("CPU");
  CChildFrame* disasm = frame->ViewFrame("Disassembly");
  ASSERT_TRUE(cpu && disasm);
  sim::MachineSession* machine = MachineOf(sims);
  frame->OnCommand(Cmd::kDebugGo);
  ASSERT_TRUE(sims.State().running);
  const size_t files = FilesIn(calc_.dir);

  ui.messages.clear();
  ui.answers = reply_.answers;
  if (reply_.save_as) {
    ui.save_names = {*reply_.save_as ? std::optional<std::string>(calc_.Path(**reply_.save_as)) : std::nullopt};
  }
  ui.model_answer = 2;
  ui.file_answer = calc_.Path("example.k5d");
  const size_t offers = ui.model_offers.size();
  const bool closed = command_.run(app, calc_.Path("example.k5d"));

  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages[0], "Save changes to QWK5Plus?");
  EXPECT_TRUE(ui.answers.empty()) << "asked once";

  if (reply_.kept) {
    if (command_.bar == Bar::kHidden) {
      EXPECT_FALSE(closed) << "the close event is ignored";
    }
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(sims.Open(), doc) << "the same simulation";
    EXPECT_TRUE(doc->Doc().IsModified());
    EXPECT_EQ(doc->Doc().Breakpoints().size(), 1u);
    EXPECT_EQ(sims.DocumentTitle(), "QWK5Plus");
    EXPECT_EQ(sims.ModelKey(), "QWK5Plus");
    EXPECT_EQ(MachineOf(sims), machine);
    EXPECT_TRUE(sims.State().running) << "the run goes on";
    EXPECT_EQ(frame->ViewFrame("CPU"), cpu);
    EXPECT_EQ(frame->ViewFrame("Disassembly"), disasm);
    ASSERT_NE(doc->CalcWnd(), nullptr);
    EXPECT_TRUE(doc->CalcWnd()->isVisible());
    EXPECT_TRUE(frame->DocumentToolBar()->isVisible());
    EXPECT_FALSE(frame->StartToolBar()->isVisible());
    EXPECT_EQ(ui.model_offers.size(), offers) << "File New asks for no model";
    EXPECT_EQ(FilesIn(calc_.dir), files) << "nothing written";
    if (std::string(reply_.name) == "YesThenWriteFails") {
      ASSERT_EQ(ui.messages.size(), 2u);
      EXPECT_EQ(ui.messages[1].rfind("Unable to save " + calc_.Path("no-such-folder/kept.k5d"), 0), 0u)
          << ui.messages[1];
    } else {
      EXPECT_EQ(ui.messages.size(), 1u);
    }
    if (std::string(reply_.name) == "Cancel" &&
        (std::string(command_.name) == "Exit" || std::string(command_.name) == "FileClose")) {
      testing::SaveScreenshot(*frame, std::string(command_.name) == "Exit" ? "calcdbg_exit_cancelled.png"
                                                                           : "calcdbg_close_cancelled.png");
    }
    return;
  }

  // Ended: the next simulation, or none.
  EXPECT_EQ(sims.DocumentTitle(), command_.next_title);
  EXPECT_EQ(sims.ModelKey(), command_.next_model);
  EXPECT_EQ(sims.State().document, *command_.next_title != '\0');
  if (*command_.next_title == '\0') {
    EXPECT_EQ(MachineOf(sims), nullptr);
  }
  EXPECT_EQ(ui.model_offers.size(), offers + (std::string(command_.name) == "FileNew" ? 1 : 0));
  if (command_.bar == Bar::kHidden) {
    EXPECT_TRUE(closed);
    EXPECT_FALSE(frame->isVisible());
  } else {
    EXPECT_EQ(frame->DocumentToolBar()->isVisible(), command_.bar == Bar::kDocument);
    EXPECT_EQ(frame->StartToolBar()->isVisible(), command_.bar == Bar::kStart);
  }
  if (!reply_.saved) {
    EXPECT_EQ(FilesIn(calc_.dir), files) << "nothing written";
    return;
  }
  // Saved under the chosen name, and its calculator state beside it as the
  // simulation ended; the record reads back.
  EXPECT_TRUE(fs::exists(calc_.dir / "kept.clc"));
  ASSERT_TRUE(sims.OpenDocument(calc_.Path("kept.k5d")));
  EXPECT_EQ(sims.Open()->Doc().Breakpoints().size(), 1u);
  EXPECT_FALSE(sims.Open()->Doc().IsModified());
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, SaveQuestion,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kCommands))),
                                            ::testing::Range(0, static_cast<int>(std::size(kReplies)))),
                         ParamName);

// Nothing to save: no question, the command goes straight on.
TEST(SaveQuestionUnmodified, SavedDocumentEndsWithoutAQuestion) {
  testing::SimulationsApp calc("save-question-unmodified", {"QWK5Plus.clc", "example.k5d", "example.clc"});
  ASSERT_TRUE(calc.app->InitInstance({}));
  calc.app->OpenRecentFile(QString::fromStdString(calc.Path("example.k5d")));
  ASSERT_TRUE(calc.sims->State().document);
  calc.ui.answers = {Answer::kCancel};
  calc.app->OnFileClose();
  EXPECT_FALSE(calc.sims->State().document);
  EXPECT_TRUE(calc.ui.messages.empty());
  EXPECT_EQ(calc.ui.answers.size(), 1u);
}

}  // namespace
}  // namespace calcdbg
