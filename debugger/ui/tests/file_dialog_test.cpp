// The file dialogs as a user sees them: each filter lists the files it
// names. The RAM-program filters separate their patterns with ';'.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "debugger/core/loading/link_file_sender.h"
#include "debugger/ui/program/ui_service.h"
#include "debugger/ui/tests/ui_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

// The names the open dialog lists under `filter` in `folder`, as it shows
// them (the dialog is then cancelled).
QStringList Listed(const std::vector<std::string>& filters, const fs::path& folder, const char* shot) {
  QStringList names;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    auto* view = dlg->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    // The folder is read in the background: wait for its files.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      if (view->model()->rowCount(view->rootIndex()) > 0 && view->model()->canFetchMore(view->rootIndex()) == false)
        break;
      QTest::qWait(5);
    }
    QTest::qWait(100);  // the filter is applied to what was read
    QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
      if (!view->isRowHidden(r)) names << m->index(r, 0, view->rootIndex()).data().toString();
    if (shot) testing::SaveScreenshot(*dlg, shot);
    dlg->reject();
  });
  QtUiService ui;
  EXPECT_FALSE(ui.OpenFileNameIn(nullptr, "Load RAM File", filters, folder.string()));
  return names;
}

TEST(FileDialogs, EachFilterListsTheFilesItNames) {
  const fs::path dir = fs::path(testing::TempFilePath("dialog-files"));
  fs::create_directories(dir);
  for (const char* f : {"prog.q5p", "list.k5l", "other.q3p", "notes.txt"}) std::ofstream(dir / f) << "x";
  QStringList k5 = Listed(RamFileFilters("QWK5Plus"), dir, "load_ram_file_dialog.png");
  k5.sort();
  EXPECT_EQ(k5, (QStringList{"list.k5l", "prog.q5p"}));
  EXPECT_EQ(Listed(RamFileFilters("QWK3"), dir, nullptr), QStringList{"other.q3p"});
  EXPECT_EQ(Listed({"Text Files (*.txt)"}, dir, nullptr), QStringList{"notes.txt"});
}

// Save As opens in the proposed file's folder with its name filled in, even
// right after a dialog that was elsewhere.
TEST(FileDialogs, SaveAsStartsWithTheProposedName) {
  const fs::path dir = fs::path(testing::TempFilePath("dialog-save"));
  const fs::path elsewhere = fs::path(testing::TempFilePath("dialog-elsewhere"));
  fs::create_directories(dir);
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "notes.txt") << "x";
  Listed({"Text Files (*.txt)"}, elsewhere, nullptr);
  QString folder, name;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QTest::qWait(100);
    folder = dlg->directory().absolutePath();
    if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name = edit->text();
    testing::SaveScreenshot(*dlg, "save_as_dialog.png");
    dlg->reject();
  });
  QtUiService ui;
  EXPECT_FALSE(ui.SaveFileName(nullptr, "Save As", {"QW-K5 Plus Debugger File (*.k5d)", "All Files (*)"}, "k5d",
                               (dir / "QWK5Plus.k5d").string()));
  EXPECT_EQ(folder.toStdString(), fs::canonical(dir).string());
  EXPECT_EQ(name, QStringLiteral("QWK5Plus.k5d"));
}

}  // namespace
}  // namespace calcdbg
