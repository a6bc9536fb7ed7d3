// The main dialog driven headless against the real signing server (and, for
// the result texts, a scripted one).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include "tools/sealdesk/result_text.h"
#include "tools/sealdesk/sign_codes.h"
#include "tools/sealdesk/tests/sealdesk_fixtures.h"
#include "tools/sealdesk/ui/file_edit.h"
#include "tools/sealdesk/ui/sealdesk_dlg.h"
#include "tools/sealdesk/ui/tests/ui_fixture.h"

namespace sealdesk {
namespace {

using namespace sealdesk::testing;
using namespace sealdesk_test;
namespace fs = std::filesystem;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Each test starts from empty settings, an empty search-folder list and a reachable server.
// Dialogs get prompts_ in place of real boxes, so nothing waits for a user and a question with no
// queued answer counts as No. Tests hold their dialogs as locals, which are destroyed before
// prompts_ and the temporary folder.
class SealdeskDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshStart();
    // The folder must exist before the key is written into it. It is not put on the search path
    // here; a test that wants it listed has to add it or answer Yes.
    fs::create_directory(keys_);
    WriteFile(app_, DemoApp());
    WriteFile(key_, KeyText(1));
  }
  std::unique_ptr<CSealdeskDlg> Open() { return std::make_unique<CSealdeskDlg>(prompts_); }
  // Closing and dropping act on a dialog on the screen.
  std::unique_ptr<CSealdeskDlg> Show() {
    auto dlg = Open();
    dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    return dlg;
  }
  // Asks a driver of its own, not the dialog's, so a hit shows that the list is kept outside the
  // dialog. The comparison is on exact text: another spelling of the same folder counts as not
  // listed.
  bool Listed(const fs::path& dir) {
    SignDriver d;
    d.Create();
    for (int16_t i = 0; i < 16; ++i)
      if (d.GetSearchDir(i) == dir.string()) return true;
    return false;
  }

  RecordingPrompts prompts_;
  TempDir dir_;
  // The order of declaration matters: members are initialised top to bottom, so dir_ must come
  // before all three paths and keys_ before key_.
  fs::path app_ = dir_ / "demo.hex", keys_ = dir_ / "keys", key_ = keys_ / "0104.key";
};

TEST_F(SealdeskDlgTest, OpensAsDesigned) {
  auto dlg = Open();
  EXPECT_TRUE(prompts_.boxes.empty());
  EXPECT_EQ(dlg->windowTitle(), "Quellwyn Sealdesk");
  EXPECT_EQ(dlg->SignButton()->text(), "&Sign");
  // With both fields empty there is nothing to sign, and sign on drop stays disabled until
  // auto-detect is ticked.
  EXPECT_FALSE(dlg->SignButton()->isEnabled());
  EXPECT_FALSE(dlg->SignOnDropBox()->isEnabled());
  EXPECT_EQ(dlg->SignButton()->toolTip(), "Sign the application");
  EXPECT_EQ(dlg->SignOnDropBox()->toolTip(), "Automatically signs application when one is dropped on to Sealdesk");
  EXPECT_TRUE(dlg->MessageLines().isEmpty());
  EXPECT_EQ(QSettings().value("Settings/FirstRun").toInt(), 0);
}

// Drop an application and its key, Sign, and the signature verifies with the
// checker the Appseal tests use. The screenshot shows the dialog afterwards.
TEST_F(SealdeskDlgTest, DropAndSignGivesASignatureThatVerifies) {
  auto dlg = Show();
  // One queued Yes for the search path question that the key's folder will raise; the server then
  // lists keys_.
  prompts_.answers = {true};
  dlg->OnDropFiles({Q(app_), Q(key_)});
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].title, "Sealdesk");
  EXPECT_EQ(prompts_.boxes[0].text, "This directory is not in your search path. Add it now?");
  EXPECT_TRUE(Listed(keys_));
  // Only the key leaves a line; the application just fills its field.
  EXPECT_EQ(dlg->MessageLines(), QStringList{"0104.key dropped"});
  EXPECT_EQ(dlg->AppField()->text(), Q(app_));
  EXPECT_EQ(dlg->KeyField()->text(), Q(key_));
  ASSERT_TRUE(dlg->SignButton()->isEnabled());

  QTest::mouseClick(dlg->SignButton(), Qt::LeftButton);
  // Signing starts a new list, so the line about the dropped key is gone.
  EXPECT_EQ(dlg->MessageLines(), (QStringList{"Signing application...", "demo.sig successfully generated."}));
  EXPECT_EQ(VerifySignature(key_, app_, dir_ / "demo.sig", dir_ / "report.txt"), "ok\n");

  const QString shots = QStringLiteral(QW_BINARY_DIR "/tools/sealdesk/screenshots");
  QDir().mkpath(shots);
  ASSERT_TRUE(dlg->grab().toImage().save(shots + "/sealdesk_signed.png"));

  // Dropping the key again asks nothing: its folder is now listed.
  dlg->OnDropFiles({Q(keys_ / ".." / "keys" / "0104.key")});
  EXPECT_EQ(prompts_.boxes.size(), 1u);
}

TEST_F(SealdeskDlgTest, OnlyRunPadhexFillsWithoutAKeyAndWritesNoSignature) {
  // Filling rewrites demo.hex in place, so the original is copied first for CheckPadded to compare
  // against.
  WriteFile(dir_ / "before.hex", ReadFile(app_));
  auto dlg = Open();
  QTest::mouseClick(dlg->OnlyPadhexBox(), Qt::LeftButton);
  EXPECT_EQ(dlg->SignButton()->text(), "&Fill");
  EXPECT_EQ(dlg->SignButton()->toolTip(), "Only fill the hex file");
  // Ticking the box drops the need for a key but not for an application; the button stays disabled
  // until a path is set.
  EXPECT_FALSE(dlg->SignButton()->isEnabled());
  dlg->AppField()->setText(Q(app_));
  ASSERT_TRUE(dlg->SignButton()->isEnabled());
  dlg->SignButton()->click();
  EXPECT_EQ(dlg->MessageLines(), (QStringList{"Filling hex file...", "demo.hex successfully generated."}));
  EXPECT_FALSE(fs::exists(dir_ / "demo.sig"));
  EXPECT_EQ(CheckPadded(app_, dir_ / "before.hex", dir_ / "pad.txt"), "ok\n");
}

TEST_F(SealdeskDlgTest, EveryResultCodeShowsItsExactText) {
  auto dlg = Open();
  auto fake = FakeSign::Create();
  // From here on the dialog talks to the fake, which the test still holds, so it can change the
  // code between runs and read the recorded modes.
  dlg->Signer().Attach(ComPtr<IDispatch>(static_cast<IDispatch*>(fake.Get())));
  // The fake opens no files, so these paths need not exist.
  dlg->AppField()->setText("/x/app.hex");
  dlg->KeyField()->setText("/x/k.key");
  // Exact equality with two lines also shows that each run clears the result of the one before.
  for (const auto& [code, text] : kExpectedTexts) {
    fake->code = code;
    dlg->OnSign();
    EXPECT_EQ(dlg->MessageLines(), (QStringList{"Signing application...", QString::fromUtf8(text)}));
  }
  // Code 0 is success. The name in the message is then the server's answer, out.sig from the fake,
  // and is not derived from app.hex. The modes are cleared because the loop above recorded one or
  // more per run.
  fake->code = 0;
  fake->modes.clear();
  dlg->OnSign();
  EXPECT_EQ(dlg->MessageLines(), (QStringList{"Signing application...", "out.sig successfully generated."}));
  EXPECT_EQ(fake->modes, (std::vector<int32_t>{1}));
  dlg->OnlyPadhexBox()->click();
  fake->modes.clear();
  dlg->OnSign();
  // A plain run sets mode 1 once; with the box ticked the same command sets 1 and then 9. The
  // comparison is ordered, so 9 must come last.
  EXPECT_EQ(fake->modes, (std::vector<int32_t>{1, 9}));
}

TEST_F(SealdeskDlgTest, SettingsPersistAcrossRuns) {
  {
    auto dlg = Show();
    // Auto-detect has to be ticked first: sign on drop is disabled until then, and a click on a
    // disabled box does nothing.
    dlg->AutoDetectBox()->click();
    dlg->SignOnDropBox()->click();
    dlg->SaveSettingsBox()->click();
    dlg->OnlyPadhexBox()->click();
    dlg->AppField()->setText(Q(app_));
    dlg->KeyField()->setText("/k/other.key");  // read-only for the user, not for the program
    dlg->CloseButton()->click();
  }
  // The first dialog is closed and destroyed by now, so these values come from the store and not
  // from a live window.
  QSettings s;
  s.beginGroup("Settings");
  EXPECT_EQ(s.value("AutoDetect").toInt(), 1);
  EXPECT_EQ(s.value("SignOnDrop").toInt(), 1);
  EXPECT_EQ(s.value("SaveSettings").toInt(), 1);
  EXPECT_EQ(s.value("OnlyPadhex").toInt(), 1);
  EXPECT_EQ(s.value("LastApp").toString(), Q(app_));
  {
    auto dlg = Show();
    EXPECT_TRUE(dlg->AutoDetectBox()->isChecked());
    EXPECT_TRUE(dlg->SignOnDropBox()->isChecked());
    EXPECT_TRUE(dlg->SignOnDropBox()->isEnabled());
    EXPECT_TRUE(dlg->OnlyPadhexBox()->isChecked());
    EXPECT_TRUE(dlg->KeyField()->isReadOnly());
    EXPECT_EQ(dlg->AppField()->text(), Q(app_));
    // Auto-detect ran at start: no search folder holds the key.
    EXPECT_EQ(dlg->MessageLines(), QStringList{"SEAL1005: Key file cannot be successfully detected"});
    // The /k/other.key of the first run does not come back: a detection that finds nothing leaves
    // the field empty.
    EXPECT_EQ(dlg->KeyField()->text(), "");
    dlg->SaveSettingsBox()->click();  // off: the last paths stay as they were saved
    // This path must not reach LastApp, which is checked after the dialog has closed.
    dlg->AppField()->setText("/elsewhere/b.hex");
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
  }
  EXPECT_EQ(QSettings().value("Settings/SaveSettings").toInt(), 0) << "Escape saves the options";
  EXPECT_EQ(QSettings().value("Settings/LastApp").toString(), Q(app_));
  auto dlg = Open();
  EXPECT_EQ(dlg->AppField()->text(), "") << "LastApp is read only when SaveSettings is set";
}

TEST_F(SealdeskDlgTest, TheFirstRunAddsTheInstallationsUtilitiesFolderOnce) {
  fs::create_directories(dir_ / "install" / "utils");
  ::setenv("QWK5PLUSDIR", (dir_ / "install").c_str(), 1);
  // The variable and the folder must be in place before this line. The dialog is a temporary, gone
  // at the end of the statement, so opening alone is what adds the folder.
  Open();
  EXPECT_TRUE(Listed(dir_ / "install" / "utils"));
  EXPECT_EQ(QSettings().value("Settings/FirstRun").toInt(), 0);
  SignDriver d;
  d.Create();
  // Removing the folder makes the second opening meaningful: a repeated first-run step would put
  // it back.
  ASSERT_TRUE(d.RemoveSearchDir((dir_ / "install" / "utils").string()));
  Open();
  EXPECT_FALSE(Listed(dir_ / "install" / "utils")) << "only on the first run";
  ::unsetenv("QWK5PLUSDIR");
}

TEST_F(SealdeskDlgTest, DropsAreClassifiedByTheirNames) {
  auto dlg = Show();
  // Three files are refused as a whole before any is used, so both fields stay empty although each
  // name is acceptable by itself.
  dlg->OnDropFiles({"/a/x.hex", "/b/y.key", "/c/z.key"});
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].title, "Drop Error");
  EXPECT_EQ(prompts_.boxes[0].text, "A maximum of two files may be dropped - an unsigned application and a key file.");
  EXPECT_EQ(dlg->AppField()->text(), "");
  EXPECT_EQ(dlg->KeyField()->text(), "");

  prompts_.boxes.clear();
  dlg->OnDropFiles({"/a/notes.txt", "/a/letter.doc"});
  ASSERT_EQ(prompts_.boxes.size(), 1u) << "one box per drop";
  EXPECT_EQ(prompts_.boxes[0].title, "Drop File Error");
  EXPECT_EQ(prompts_.boxes[0].text, "The dropped files must have a *.hex or *.key file extension.");

  prompts_.boxes.clear();
  // The match ignores case and is not limited to the end of the name: .HEX in the middle wins over
  // the final .key.
  dlg->OnDropFiles({"/a/APP.HEX.key"});
  EXPECT_EQ(dlg->AppField()->text(), "/a/APP.HEX.key") << ".hex is tested first";
  EXPECT_TRUE(prompts_.boxes.empty());

  // No answer is queued, so the question about /k gets No; the key is taken all the same.
  dlg->OnDropFiles({"/k/K1.KEY"});
  EXPECT_EQ(dlg->KeyField()->text(), "/k/K1.KEY");
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].title, "Sealdesk");
  EXPECT_EQ(dlg->MessageLines(), QStringList{"K1.KEY dropped"});

  // A real drag and drop reaches the same handler; a drop onto a field is the field's.
  auto dragAndDrop = [](QWidget* target, const QString& path) {
    // The events only point to the mime data, so it must outlive both. sendEvent delivers at once,
    // which lets the caller check the fields right after.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  };
  dragAndDrop(dlg.get(), Q(app_));
  EXPECT_EQ(dlg->AppField()->text(), Q(app_));
  // This name has neither extension, yet the field takes it: the extension rule belongs to the
  // dialog's own drop handler.
  dragAndDrop(dlg->KeyField()->Edit(), "/q/any.name");
  EXPECT_EQ(dlg->KeyField()->text(), "/q/any.name");
}

TEST_F(SealdeskDlgTest, AutoDetectFindsTheKeyAndSignOnDropSignsOnlyADroppedApplication) {
  SignDriver d;
  ASSERT_EQ(d.Create(), S_OK);
  // Listed before the detection below runs, so the key in keys_ can be found.
  ASSERT_TRUE(d.AddSearchDir(keys_.string()));
  auto dlg = Open();
  dlg->AppField()->setText(Q(app_));
  // Ticking the box runs a detection at once for the application already in the field.
  QTest::mouseClick(dlg->AutoDetectBox(), Qt::LeftButton);
  EXPECT_TRUE(dlg->KeyField()->isReadOnly());
  EXPECT_TRUE(dlg->SignOnDropBox()->isEnabled());
  EXPECT_EQ(dlg->MessageLines(), QStringList{"0104.key successfully detected"});
  EXPECT_EQ(dlg->KeyField()->text(), Q(key_));
  EXPECT_EQ(dlg->m_strDetectedKey, Q(key_));

  dlg->SignOnDropBox()->click();
  // A key alone: the application already there is not signed.
  dlg->OnDropFiles({Q(key_)});
  EXPECT_FALSE(fs::exists(dir_ / "demo.sig"));
  // The application dropped: detected and signed.
  dlg->OnDropFiles({Q(app_)});
  EXPECT_EQ(dlg->MessageLines(), (QStringList{"Signing application...", "demo.sig successfully generated."}));
  EXPECT_EQ(VerifySignature(key_, app_, dir_ / "demo.sig", dir_ / "report.txt"), "ok\n");

  // Auto-detect off: sign on drop is cleared and disabled, the key writable.
  dlg->AutoDetectBox()->click();
  EXPECT_FALSE(dlg->SignOnDropBox()->isChecked());
  EXPECT_FALSE(dlg->SignOnDropBox()->isEnabled());
  EXPECT_FALSE(dlg->KeyField()->isReadOnly());
}

TEST_F(SealdeskDlgTest, ABrowsedKeyIsCheckedAgainstTheSearchPath) {
  fs::create_directories(dir_ / "many");
  SignDriver d;
  ASSERT_EQ(d.Create(), S_OK);
  // Fills the list to its limit with folders other than keys_, so that the next addition must
  // fail.
  for (int i = 0; i < kMaxSearchDirs; ++i) {
    fs::create_directories(dir_ / "many" / std::to_string(i));
    ASSERT_TRUE(d.AddSearchDir((dir_ / "many" / std::to_string(i)).string()));
  }
  auto dlg = Open();
  prompts_.file = Q(key_);
  prompts_.answers = {true};
  dlg->KeyField()->Browse();
  EXPECT_EQ(dlg->KeyField()->text(), Q(key_));
  // The first box is the question, answered Yes; the second reports that the full list refused the
  // folder. The browsed key stays in its field even so.
  ASSERT_EQ(prompts_.boxes.size(), 2u);
  EXPECT_EQ(prompts_.boxes[1].title, "Error");
  EXPECT_EQ(prompts_.boxes[1].text, "Too many directories in directory listing. Please remove some and try again!");
  // A listed folder, spelled another way, asks nothing.
  prompts_.boxes.clear();
  // Q keeps the "." in the path, so the folder differs as text from the listed many/3. Only the
  // folder counts here; x.key is never created.
  prompts_.file = Q(dir_ / "many" / "3" / "." / "x.key");
  dlg->KeyField()->Browse();
  EXPECT_TRUE(prompts_.boxes.empty());
}

TEST_F(SealdeskDlgTest, WithoutAServerEveryCommandReportsItAndNothingCrashes) {
  // Must come before Open, because the dialog tries to create the server while it is being opened.
  HideServer(true);
  auto dlg = Open();
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].title, "Fatal Error");
  EXPECT_EQ(prompts_.boxes[0].text,
            "There was a problem initiating Sealdesk. Please ensure you installed Sealdesk correctly.");
  EXPECT_EQ(prompts_.boxes[0].icon, BoxIcon::Critical);
  const QString notLoaded = "SEAL9000: Sealdesk.dll not loaded. Please reinstall Sealdesk.";
  dlg->AppField()->setText(Q(app_));
  dlg->KeyField()->setText(Q(key_));
  dlg->SignButton()->click();
  EXPECT_EQ(dlg->MessageLines(), (QStringList{"Signing application...", notLoaded}));
  dlg->DetectButton()->click();
  EXPECT_EQ(dlg->MessageLines(), QStringList{notLoaded});
  // A missing server leaves the key alone, unlike a detection that ran and found nothing, which
  // empties the field.
  EXPECT_EQ(dlg->KeyField()->text(), Q(key_));
  dlg->DirectoriesButton()->click();
  EXPECT_EQ(dlg->MessageLines(), QStringList{notLoaded});
  EXPECT_TRUE(prompts_.executed.empty());
  dlg->OnDropFiles({Q(key_)});
  // A drop appends to the lines already shown, where the commands above replaced them.
  EXPECT_EQ(dlg->MessageLines(), (QStringList{notLoaded, "0104.key dropped"}));
  EXPECT_EQ(prompts_.boxes.size(), 1u) << "no question about a search path it cannot keep";
  EXPECT_FALSE(fs::exists(dir_ / "demo.sig"));
  // FreshStart does this too, so a test that stops early at a failed ASSERT does not hide the
  // server from the next one.
  HideServer(false);
}

TEST_F(SealdeskDlgTest, TheAboutBoxAndTheDirectoriesDialogOpenModally) {
  auto dlg = Open();
  const QList<QAction*> actions = dlg->actions();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text(), "&About Sealdesk...");
  actions[0]->trigger();
  dlg->DirectoriesButton()->click();
  // The recording prompts note each title and return at once, so no modal loop blocks the test.
  EXPECT_EQ(prompts_.executed, (std::vector<QString>{"About Sealdesk", "Directories"}));
}

}  // namespace
}  // namespace sealdesk
