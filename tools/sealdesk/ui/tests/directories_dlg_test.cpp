// The Directories dialog against the real server's folder list, and against a
// stand-in that reports more folders than the dialog offers to hold.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "tools/sealdesk/sign_driver.h"
#include "tools/sealdesk/tests/sealdesk_fixtures.h"
#include "tools/sealdesk/ui/directories_dlg.h"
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
