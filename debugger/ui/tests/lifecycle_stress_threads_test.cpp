// File New, File Open and File Close, round and round across the three
// models while the machine runs, with every answer to the save question
// (No, Yes, Cancel) and the events pumped in between as a user's program
// does: the windows and views of each ended simulation go, the next one
// comes up, and nothing touches what went. CI also runs this under the
// address sanitizer with the user interface built in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "sim/machine/machine_session.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

// Events for `ms` milliseconds, as the program's event loop would run them.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(1);
  }
}

class LifecycleStress : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(calc_.app->InitInstance({}));
    frame_ = calc_.app->MainFrame();
  }
  void Command(Cmd id) {
    frame_->OnCommand(id);
    Pump(2);
  }
  // A modified document whose machine runs, with the views and the Display
  // window open: the most there is to tear down.
  void Busy() {
    OpenSimulation* open = calc_.sims->Open();
    ASSERT_NE(open, nullptr);
    open->Doc().AddBreakpoint(1, 0x7F, 0x4000, 0);  // modified; never reached
    for (Cmd view : {Cmd::kViewDisassembly, Cmd::kViewFlash, Cmd::kViewMemoryMap, Cmd::kViewOpTable})
      Command(view);
    Command(Cmd::kViewDisplay);
    Command(Cmd::kDebugGo);
    ASSERT_TRUE(open->Session().IsRunning());
    Pump(5);
  }

  testing::SimulationsApp calc_{"stress", {"QWK5Plus.clc", "QWK5pg.clc", "QWK3.clc"}};
  CMainFrame* frame_ = nullptr;
};

// The order of the report: a running Gilt Edition simulation ended by File
// New with No, then the QW-K3 chosen, then the events of the next seconds.
TEST_F(LifecycleStress, ARunningGiltEditionEndedByFileNewThenTheQwk3) {
  calc_.ui.model_answer = 1;
  Command(Cmd::kFileNew);
  Busy();
  calc_.ui.answers = {Answer::kNo};
  calc_.ui.model_answer = 2;
  Command(Cmd::kFileNew);
  ASSERT_NE(calc_.sims->Open(), nullptr);
  EXPECT_EQ(calc_.sims->Open()->ModelKey(), "QWK3");
  Command(Cmd::kDebugGo);
  Pump(3000);
  Command(Cmd::kDebugStop);
  EXPECT_FALSE(calc_.sims->Open()->Session().IsRunning());
}

TEST_F(LifecycleStress, NewOpenAndCloseRoundTheModelsWithEveryAnswer) {
  const Answer answers[] = {Answer::kNo, Answer::kYes, Answer::kCancel};
  int saved = 0;
  std::string last_saved;
  for (int round = 0; round < 18; ++round) {
    const int model = round % 3;
    const Answer answer = answers[(round / 3) % 3];
    SCOPED_TRACE("round " + std::to_string(round));
    if (!calc_.sims->Open()) {
      calc_.ui.model_answer = model;
      Command(Cmd::kFileNew);
    }
    Busy();
    OpenSimulation* before = calc_.sims->Open();
    const std::string file = calc_.Path("round" + std::to_string(round) + DebuggerModels()[model].extension.data());
    calc_.ui.answers = {answer};
    calc_.ui.save_names = {file};
    calc_.ui.file_answer = last_saved;
    calc_.ui.model_answer = (model + 1) % 3;
    switch (round % 4) {
      case 0: Command(Cmd::kFileNew); break;
      case 1: Command(Cmd::kFileClose); break;
      case 2: if (saved > 0) Command(Cmd::kFileOpen); else Command(Cmd::kFileNew); break;
      case 3: Command(Cmd::kFileNew); break;
    }
    if (answer == Answer::kCancel) {
      // Kept as it was, still running.
      EXPECT_EQ(calc_.sims->Open(), before);
      ASSERT_NE(calc_.sims->Open(), nullptr);
      EXPECT_TRUE(calc_.sims->Open()->Session().IsRunning());
      calc_.ui.answers = {Answer::kNo};
      Command(Cmd::kFileClose);
      EXPECT_EQ(calc_.sims->Open(), nullptr);
    }
    if (answer == Answer::kYes && fs::exists(file)) {
      ++saved;
      last_saved = file;
    }
    Pump(20);
  }
  EXPECT_GT(saved, 0);
}

// A user's click is dispatched by whichever event loop runs: also by the one
// a view refresh pumps while it waits for the run thread (the views refresh
// every 50 ms while the machine runs). File New, Open and Close arriving
// there must not pull the simulation away under it: this ended Calcdbg with
// a use of freed memory once (the views' refresh went on over views a File
// New had destroyed).
TEST_F(LifecycleStress, LifecycleCommandsArrivingInsideAViewRefresh) {
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (!calc_.sims->Open()) {
      calc_.ui.model_answer = round % 3;
      Command(Cmd::kFileNew);
    }
    Busy();
    calc_.ui.answers = {Answer::kNo};
    calc_.ui.model_answer = (round + 1) % 3;
    const Cmd next = round % 2 ? Cmd::kFileNew : Cmd::kFileClose;
    QTimer::singleShot(1, frame_, [this, next] { frame_->OnCommand(next); });
    if (round % 3 == 0) {
      // A refresh of this thread's own, waiting for the run thread.
      if (OpenSimulation* open = calc_.sims->Open()) open->Refresh();
    }
    // The live refreshes, which wait too.
    Pump(300);
  }
}

}  // namespace
}  // namespace calcdbg
