// The File menu's recent files, through the program's own simulations on our
// firmware: an entry that could not be opened goes off the list, and
// entries of one file name are told apart by their folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <string>
#include <vector>

#include "debugger/ui/tests/calcdbg_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
using testing::Calcdbg;
using Strings = std::vector<std::string>;

// The File menu's recent-file submenu, filled as when the user opens it.
QMenu* RecentMenu(CMainFrame* frame) {
  for (QAction* top : frame->menuBar()->actions()) {
    QMenu* file = top->menu();
    if (!file || top->text() != QStringLiteral("&File")) continue;
    for (QAction* item : file->actions())
      if (item->menu() && item->text().startsWith(QStringLiteral("Recent"))) {
        emit item->menu()->aboutToShow();
        return item->menu();
      }
  }
  return nullptr;
}

Strings RecentTexts(CMainFrame* frame) {
  Strings texts;
  if (QMenu* m = RecentMenu(frame))
    for (QAction* a : m->actions()) texts.push_back(a->text().toStdString());
  return texts;
}

// A simulation of `model` saved as `path` and closed: the path is a recent file.
void SaveAndClose(Calcdbg& c, int model, const std::string& path) {
  c.New(model);
  ASSERT_NE(c.Open(), nullptr);
  c.SaveAs(path);
  ASSERT_EQ(c.Open()->Path(), path);
  c.Trigger(Cmd::kFileClose, testing::Via::kSent);
  ASSERT_EQ(c.Open(), nullptr);
}

TEST(RecentFiles, AnEntryThatCannotBeOpenedGoesOffTheList) {
  Calcdbg c("recent-gone");
  const std::string kept = c.Path("kept.k5d"), gone = c.Path("gone.k5d");
  SaveAndClose(c, 0, kept);
  SaveAndClose(c, 0, gone);
  EXPECT_EQ(RecentTexts(c.frame), (Strings{"&1 gone.k5d", "&2 kept.k5d"}));
  fs::remove(gone);

  c.Ui().messages.clear();
  QMenu* recent = RecentMenu(c.frame);
  ASSERT_NE(recent, nullptr);
  ASSERT_FALSE(recent->actions().isEmpty());
  recent->actions().front()->trigger();  // "gone.k5d"
  QApplication::processEvents();
  ASSERT_EQ(c.Ui().messages.size(), 1u);
  EXPECT_EQ(c.Ui().messages[0].rfind("Cannot open", 0), 0u) << c.Ui().messages[0];
  EXPECT_EQ(c.Open(), nullptr);
  EXPECT_EQ(RecentTexts(c.frame), Strings{"&1 kept.k5d"});

  // The one left still opens.
  c.Ui().messages.clear();
  RecentMenu(c.frame)->actions().front()->trigger();
  ASSERT_NE(c.Open(), nullptr);
  EXPECT_EQ(c.Open()->Path(), kept);
  EXPECT_EQ(c.Ui().messages, Strings{});
}

TEST(RecentFiles, EntriesOfOneNameAreToldApartByTheirFolder) {
  Calcdbg c("recent-alike");
  fs::create_directories(c.Path("a"));
  fs::create_directories(c.Path("b"));
  SaveAndClose(c, 2, c.Path("a/c.k3d"));
  SaveAndClose(c, 2, c.Path("b/c.k3d"));
  SaveAndClose(c, 0, c.Path("a/other.k5d"));
  const Strings texts = RecentTexts(c.frame);
  EXPECT_EQ(texts, (Strings{"&1 other.k5d", "&2 " + c.Path("b/c.k3d"), "&3 " + c.Path("a/c.k3d")}));
  QMenu* menu = RecentMenu(c.frame);
  ASSERT_NE(menu, nullptr);
  menu->popup(c.frame->mapToGlobal(QPoint(0, 0)));
  testing::SaveScreenshot(*menu, "recent_files_alike.png");
  menu->hide();

  // Each opens its own file.
  RecentMenu(c.frame)->actions().at(2)->trigger();
  ASSERT_NE(c.Open(), nullptr);
  EXPECT_EQ(c.Open()->Path(), c.Path("a/c.k3d"));
}

}  // namespace
}  // namespace calcdbg
