// The loader's views and its host on the main frame: source names from a
// debug-record file listed and drawn, messages to the user, progress to the
// status bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QTreeWidget>

#include "debugger/tests/load_fixtures.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/loading/module_views.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/ui_fixture.h"

namespace calcdbg {
namespace {

// Debug records and hex text are loaded from memory by CLoadMod, and the results are checked where
// the user would see them. The first test hands the loader's source names straight to the two
// views. The second puts a LoadModUiHost between loader and frame, so messages land in the
// recording ui and progress on the status bar.
TEST(ModuleViews, SourceNamesOfADebugRecordFile) {
  CLoadMod m;
  ASSERT_TRUE(m.LoadFromBytes(testing_fixtures::AppSld(), "sld"));
  CSldView view;
  view.SetNames(m.SourceNames());
  EXPECT_EQ(view.tabText(0), "Source Files");
  EXPECT_EQ(view.List()->headerItem()->text(0), "Filename");
  // A wrong count stops the test here, since topLevelItem gives null for an index out of range.
  ASSERT_EQ(view.List()->topLevelItemCount(), 2);
  EXPECT_EQ(view.List()->topLevelItem(1)->text(0), "incl.inc");
  view.resize(320, 200);
  view.show();
  QApplication::processEvents();
  const QString dir = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
  // Saving an image does not create missing folders, so this comes first.
  QDir().mkpath(dir);
  ASSERT_TRUE(view.grab().toImage().save(dir + "/sld_view.png"));

  CSourceView source;
  source.SetNames(m.SourceNames(), 0);
  EXPECT_EQ(source.Shown(), "hello.asm");
  // Index 5 lies beyond the two names, so nothing is shown, whereas 0 gave "hello.asm".
  source.SetNames(m.SourceNames(), 5);
  EXPECT_EQ(source.Shown(), "");
  source.resize(200, 60);
  source.grab();  // paints without a name to show
}

TEST(ModuleViews, LoaderMessagesAndProgressReachTheUser) {
  testing::ClearSettings();
  testing::RecordingUi ui;
  testing::FakeLifecycle session;
  StartOptions opts;
  opts.splash = false;
  opts.ui = &ui;
  opts.lifecycle = &session;
  CSimApp app(opts);
  ASSERT_TRUE(app.InitInstance({}));
  CMainFrame* frame = app.MainFrame();
  // The bar must exist before loading, as the check below reads its value.
  frame->BeginProgress(QStringLiteral("Loading"), 0, 100);
  LoadModUiHost host(ui, frame);
  CLoadMod m(&host);
  // The record breaks off after one digit: the load fails with a single message.
  EXPECT_FALSE(m.LoadFromBytes(std::vector<uint8_t>{':', '0'}, "hex"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Unexpected end of file"});
  const std::string hex = testing_fixtures::AppHexText();
  // The same loader is used again, so a failed load must not spoil the next.
  ASSERT_TRUE(m.LoadFromBytes(std::vector<uint8_t>(hex.begin(), hex.end()), "hex"));
  EXPECT_EQ(frame->Progress()->value(), 50);
  frame->EndProgress();
  app.ExitInstance();
}

}  // namespace
}  // namespace calcdbg
