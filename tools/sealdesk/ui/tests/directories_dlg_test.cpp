// The Directories dialog against the real server's folder list, and against a
// stand-in that reports more folders than the dialog offers to hold.
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "tools/sealdesk/sign_driver.h"
#include "tools/sealdesk/tests/sealdesk_fixtures.h"
#include "tools/sealdesk/ui/directories_dlg.h"
#include "tools/sealdesk/ui/sealdesk_dlg.h"
#include "tools/sealdesk/ui/tests/ui_fixture.h"

namespace sealdesk {
namespace {

using namespace sealdesk::testing;
namespace fs = std::filesystem;

class DirectoriesDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshStart();
    ASSERT_EQ(signer_.Create(), S_OK);
    for (int i = 0; i < 11; ++i) fs::create_directories(D(i));
  }
  std::string D(int i) const { return (dir_ / ("d" + std::to_string(i))).string(); }

  RecordingPrompts prompts_;
  sealdesk_test::TempDir dir_;
  SignDriver signer_;
};

TEST_F(DirectoriesDlgTest, AddAndDeleteChangeTheServersList) {
  ASSERT_TRUE(signer_.AddSearchDir(D(0)));
  CDirectoriesDlg dlg(&signer_, prompts_);
  EXPECT_EQ(dlg.windowTitle(), "Directories");
  ASSERT_EQ(dlg.List()->count(), 1);
  EXPECT_EQ(dlg.List()->item(0)->text().toStdString(), D(0));
  EXPECT_TRUE(dlg.AddButton()->isEnabled());
  EXPECT_TRUE(dlg.DeleteButton()->isEnabled());

  prompts_.folder = QString::fromStdString(D(1));
  dlg.AddButton()->click();
  ASSERT_EQ(dlg.List()->count(), 2);
  EXPECT_EQ(signer_.GetSearchDir(1), D(1));

  // The same folder again: the server refuses.
  dlg.AddButton()->click();
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].title, "Error");
  EXPECT_EQ(prompts_.boxes[0].text, "Couldn't add directory!");
  EXPECT_EQ(prompts_.boxes[0].icon, BoxIcon::Critical);

  // Delete without a selection asks nothing; with one removes that folder.
  dlg.List()->setCurrentRow(-1);
  dlg.DeleteButton()->click();
  EXPECT_EQ(dlg.List()->count(), 2);
  dlg.List()->setCurrentRow(1);
  dlg.DeleteButton()->click();
  ASSERT_EQ(dlg.List()->count(), 1);
  EXPECT_EQ(signer_.GetSearchDir(1), "");
  dlg.List()->setCurrentRow(0);
  dlg.DeleteButton()->click();
  EXPECT_EQ(signer_.GetSearchDir(0), "");
  EXPECT_FALSE(dlg.DeleteButton()->isEnabled());
  EXPECT_TRUE(dlg.AddButton()->isEnabled());
}

// Opened from the main dialog and used with the mouse: a Ctrl+click takes
// the selection off a row but leaves it the list's current row, and Delete
// Directory then removes nothing. The screenshot shows the dialog at that
// moment: no row marked as selected.
TEST_F(DirectoriesDlgTest, DeleteWithTheSelectionTakenAwayRemovesNothing) {
  ASSERT_TRUE(signer_.AddSearchDir(D(0)));
  ASSERT_TRUE(signer_.AddSearchDir(D(1)));
  CSealdeskDlg main(prompts_);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

  bool ran = false;
  prompts_.onExec = [&](QDialog& dialog) {
    ran = true;
    auto& dlg = dynamic_cast<CDirectoriesDlg&>(dialog);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QListWidget* list = dlg.List();
    ASSERT_EQ(list->count(), 2);
    auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
    };
    clickRow(1, Qt::NoModifier);
    ASSERT_EQ(list->selectedItems().size(), 1);
    clickRow(1, Qt::ControlModifier);
    ASSERT_EQ(list->currentRow(), 1);
    ASSERT_TRUE(list->selectedItems().isEmpty());

    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(dlg.Dirs().size(), 2u);
    EXPECT_EQ(signer_.GetSearchDir(0), D(0));
    EXPECT_EQ(signer_.GetSearchDir(1), D(1));
    EXPECT_TRUE(prompts_.boxes.empty()) << "nothing is asked";

    const QString shots = QStringLiteral(QW_BINARY_DIR "/tools/sealdesk/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(dlg.grab().toImage().save(shots + "/sealdesk_directories_unselected.png"));

    // Selected again, the row goes. The list does not hand the selection on
    // to a neighbour: a second press removes nothing the user did not pick.
    clickRow(1, Qt::NoModifier);
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(signer_.GetSearchDir(0), D(0));
    EXPECT_EQ(signer_.GetSearchDir(1), "");
    EXPECT_TRUE(list->selectedItems().isEmpty());
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(signer_.GetSearchDir(0), D(0));
  };
  QTest::mouseClick(main.DirectoriesButton(), Qt::LeftButton);
  EXPECT_TRUE(ran);
  EXPECT_EQ(prompts_.executed, std::vector<QString>{"Directories"});
}

TEST_F(DirectoriesDlgTest, WithTenFoldersAddIsDisabled) {
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(signer_.AddSearchDir(D(i)));
  CDirectoriesDlg dlg(&signer_, prompts_);
  prompts_.folder = QString::fromStdString(D(9));
  dlg.AddButton()->click();
  EXPECT_EQ(dlg.List()->count(), 10);
  EXPECT_FALSE(dlg.AddButton()->isEnabled());
  EXPECT_TRUE(dlg.DeleteButton()->isEnabled());
}

TEST_F(DirectoriesDlgTest, AServerReportingMoreThanTenHasThemAllShown) {
  auto fake = FakeSign::Create();
  for (int i = 0; i < 12; ++i) fake->dirs.push_back("/f/" + std::to_string(i));
  SignDriver driver;
  driver.Attach(ComPtr<IDispatch>(static_cast<IDispatch*>(fake.Get())));
  CDirectoriesDlg dlg(&driver, prompts_);
  EXPECT_EQ(dlg.List()->count(), 12);
  EXPECT_FALSE(dlg.AddButton()->isEnabled());
  dlg.List()->setCurrentRow(11);
  dlg.DeleteButton()->click();
  EXPECT_EQ(dlg.List()->count(), 11);
  EXPECT_EQ(dlg.Dirs().back(), "/f/10");
  // A server that never says "no more" is cut off.
  for (int i = 12; i < 100; ++i) fake->dirs.push_back("/f/" + std::to_string(i));
  EXPECT_EQ(ReadSearchDirs(driver).size(), size_t(kMaxListedDirs));
}

}  // namespace
}  // namespace sealdesk
