// The Display window across the ends of a simulation, in Calcdbg as a user
// has it (the program's own simulations on our firmware, commands by their
// keys and menus): View, Display (Alt+9), then the simulation ends by File
// Open, File New, File Close and File New, or a File Open that fails. After
// each, the window is shown exactly when the machine that follows says so,
// and Go, which places the windows by that flag, leaves them so.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/calcdbg_fixture.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/display_wnd.h"

namespace calcdbg::testing {
namespace {

void ExpectBlank(QWidget& display) {
  const QImage img = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(img.size(), QSize(kDisplayWidth, kDisplayHeight));
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      ASSERT_EQ(img.pixel(x, y), qRgb(kLcdBlank.r, kLcdBlank.g, kLcdBlank.b)) << x << "," << y;
}

struct Ending {
  const char* name;
  // Run once the Display window is up; ends the simulation.
  std::function<void(Calcdbg&)> end;
  // Whether a simulation is open afterwards.
  bool open_after;
};

std::vector<Ending> Endings() {
  return {
      {"FileOpen",
       [](Calcdbg& c) {
         c.Ui().file_answer = c.Path("a.k5d");
         c.Trigger(Cmd::kFileOpen, Via::kKey);
       },
       true},
      {"FileNew", [](Calcdbg& c) { c.Trigger(Cmd::kFileNew, Via::kKey); }, true},
      {"FileCloseThenNew",
       [](Calcdbg& c) {
         c.Trigger(Cmd::kFileClose, Via::kMenu);
         ASSERT_EQ(c.Open(), nullptr);
         sim::Simulator* kept = c.calc->sims->Machine();
         ASSERT_NE(kept, nullptr);
         EXPECT_FALSE(c.calc->app->DisplayWnd()->isVisible());
         EXPECT_FALSE(kept->DisplayShown()) << "the kept machine says what the screen shows";
         // Shown again for the machine the Close kept: a blank screen, not
         // the last picture of the simulation that ended.
         c.Trigger(Cmd::kViewDisplay, Via::kKey);
         ASSERT_TRUE(kept->DisplayShown());
         ExpectBlank(*c.calc->app->DisplayWnd());
         ASSERT_TRUE(c.calc->app->DisplayWnd()->isVisible());
         c.Trigger(Cmd::kFileNew, Via::kKey);
       },
       true},
      {"FailedOpen",
       [](Calcdbg& c) {
         std::ofstream(c.Path("bad.k5d")) << "not a debugger file";
         c.Ui().file_answer = c.Path("bad.k5d");
         c.Trigger(Cmd::kFileOpen, Via::kKey);
       },
       false},
  };
}

class DisplayAcrossEndings : public ::testing::TestWithParam<size_t> {};

TEST_P(DisplayAcrossEndings, TheWindowFollowsTheNextMachinesFlag) {
  const Ending e = Endings()[GetParam()];
  Calcdbg c(std::string("display-") + e.name);
  ASSERT_NE(c.Open(), nullptr);
  c.Ui().model_answer = 0;
  c.Ui().file_answer = c.Path("a.k5d");
  c.Trigger(Cmd::kFileSaveAs, Via::kMenu);
  ASSERT_EQ(c.Open()->Path(), c.Path("a.k5d"));
  c.Trigger(Cmd::kViewDisplay, Via::kKey);
  CDisplayWnd* display = c.calc->app->DisplayWnd();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->isVisible());
  ASSERT_TRUE(c.Machine().DisplayShown());
  SaveScreenshot(*display, (std::string("display_before_") + e.name + ".png").c_str());

  e.end(c);
  ASSERT_EQ(c.Open() != nullptr, e.open_after);
  sim::Simulator* next = c.calc->sims->Machine();
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->DisplayShown()) << "a machine starts with the calculator window";
  EXPECT_EQ(display->isVisible(), next->DisplayShown());
  if (!c.Open()) return;

  // Go places the windows by the flag: the calculator window in front, the
  // Display window still hidden.
  c.Go();
  EXPECT_EQ(display->isVisible(), c.Machine().DisplayShown());
  EXPECT_TRUE(c.Open()->CalcWnd()->isVisible());
  c.Stop();
  SaveScreenshot(*c.Open()->CalcWnd(), (std::string("display_after_") + e.name + ".png").c_str());
  // And the Display window comes back the way it always does.
  c.Trigger(Cmd::kViewDisplay, Via::kKey);
  c.Go();
  EXPECT_TRUE(display->isVisible());
  EXPECT_TRUE(c.Machine().DisplayShown());
  c.Stop();
}

std::string EndingName(const ::testing::TestParamInfo<size_t>& info) { return Endings()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Endings, DisplayAcrossEndings, ::testing::Range<size_t>(0, Endings().size()), EndingName);

}  // namespace
}  // namespace calcdbg::testing
