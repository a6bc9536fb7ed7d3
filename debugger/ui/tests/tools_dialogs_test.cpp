// The Tools commands through the main frame, on a real Simulator: their
// dialogs, the files they write and read, and the link settings as the link
// server sees them. Each dialog leaves a screenshot in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "io/cable/testing/pty_pair.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "sim/keys/calc_keys.h"
#include "sim/link/sim_link.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg {
namespace {

std::string TempPath(const std::string& name) { return testing::TempFilePath(name); }
// The file is read in binary mode, so its bytes come back unchanged. A file that cannot be opened
// gives an empty string, just as an empty file does, so a comparison with expected text fails
// instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests share one running application and drive it through Run. app_ and sim_ are borrowed
// pointers into what calc_ owns, so a test that replaces the document has to fetch sim_ again.
// TearDown destroys the application while registry_ still exists.
class ToolsCommandsTest : public ::testing::Test {
 protected:
  // Calcdbg with a QW-K5 Plus simulation (File New), the way a user has it:
  // its link server registered for the user ("calcdbg -RegServer").
  void SetUp() override {
    // The registration has to stand before File New, because a simulation gets its link server
    // object when it is created.
    ASSERT_EQ(registry_.Status(), S_OK);
    calc_ = std::make_unique<testing::SimulationsApp>("tools", std::initializer_list<const char*>{"QWK5Plus.clc"});
    app_ = calc_->app.get();
    ASSERT_TRUE(app_->InitInstance({}));
    // Answers File New's model question with the first entry. Without an answer the recording UI
    // returns no choice and no simulation would open.
    calc_->ui.model_answer = 0;
    app_->MainFrame()->OnCommand(Cmd::kFileNew);
    ASSERT_NE(calc_->sims->Open(), nullptr);
    sim_ = &calc_->sims->Open()->Machine();
    app_->MainFrame()->UpdateActions();
  }
  void TearDown() override { calc_.reset(); }

  // Runs the command; `fill` gets the modal dialog it opens (which it may
  // fill in), a screenshot is taken, and the dialog is closed with OK.
  QString Run(Cmd id, const std::function<void(QDialog&)>& fill = {}, const char* shot = nullptr) {
    // Stays empty when no modal dialog came up, which lets a test check that a command opened
    // nothing.
    QString seen;
    QObject scope;  // a command that opens no dialog leaves no timer behind
    // OnCommand blocks while a modal dialog is up, so the dialog has to be handled from inside its
    // own event loop. The zero timer is set before the command and fires once that loop runs, with
    // OnCommand still on the stack.
    QTimer::singleShot(0, &scope, [&] {
      if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        seen = dlg->windowTitle();
        // Filling comes before the screenshot, so the picture shows the values the test entered,
        // and before accept, so a filler can also check what the dialog started with.
        if (fill) fill(*dlg);
        if (shot) testing::SaveScreenshot(*dlg, shot);
        dlg->accept();
        if (dlg->isVisible()) dlg->reject();  // refused: closed by Cancel
      }
    });
    app_->MainFrame()->OnCommand(id);
    return seen;
  }

  emulink_testing::StreamRegistry registry_;
  std::unique_ptr<testing::SimulationsApp> calc_;
  CSimApp* app_ = nullptr;
  sim::Simulator* sim_ = nullptr;
};

TEST_F(ToolsCommandsTest, LinkSettingsStoreThePortAsRadioPlusOneAndTellTheLinkServer) {
  // The simulation's own link server object opens what the settings name.
  cable::testing::PtyPair com3;
  ASSERT_TRUE(com3.ok());
  // Port 3 is mapped to the pseudo terminal before any command runs, so choosing that port opens a
  // device the test owns and no real serial line.
  cable::testing::ScopedCableSettings settings("serial3 = " + com3.SlavePath() + "\n");
  // The port and the open state of the cable are read from the concrete link class, so the test
  // sees what reached the server and not only what the simulator stored.
  auto* link = dynamic_cast<sim::CSimLink*>(sim_->m_pLink.Get());
  ASSERT_NE(link, nullptr);
  // The returned filler holds port and on by value, since it runs after choose has returned. Its
  // static_cast is unchecked, so it may be used only with the command that opens the link
  // settings.
  auto choose = [](int port, bool on) {
    return [port, on](QDialog& d) {
      auto& dlg = static_cast<CLinkSettingsDlg&>(d);
      dlg.port_->button(port)->setChecked(true);
      dlg.link_->setChecked(on);
      dlg.cable_->button(1)->setChecked(true);
    };
  };
  EXPECT_EQ(Run(Cmd::kLinkSettings, choose(2, true), "link_settings.png"), "Link Settings");
  // Radio button ids count from 0 and ports from 1: button 2 is stored as port 3, and the link
  // object reports the same number.
  EXPECT_EQ(sim_->CablePort(), 3);
  EXPECT_EQ(sim_->CableType(), 1);
  EXPECT_TRUE(sim_->IsCableLinkOn());
  EXPECT_EQ(link->CablePort(), 3);
  EXPECT_TRUE(link->IsCableOpen());
  // Button 4 becomes port 5. The port is stored even though the link is switched off in the same
  // dialog.
  Run(Cmd::kLinkSettings, choose(4, false));
  EXPECT_EQ(sim_->CablePort(), 5) << "USB";
  EXPECT_FALSE(link->IsCableOpen()) << "link switch off: the cable is closed";
  // The dialog starts from what is stored.
  Run(Cmd::kLinkSettings, [](QDialog& d) {
    // The way back takes one off again: stored port 5 checks button 4. The filler runs before OK,
    // so this is the dialog's initial state.
    EXPECT_EQ(static_cast<CLinkSettingsDlg&>(d).port_->checkedId(), 4);
  });
  EXPECT_EQ(calc_->ui.messages, std::vector<std::string>{});
}

// The registry variable is changed only around File New. Its old value is copied into a string
// first, because setenv may invalidate the text getenv points to.
TEST_F(ToolsCommandsTest, WithoutItsLinkServerTheCableLinkStaysOffAndSaysWhy) {
  // Calcdbg run by hand, never registered: the next simulation has no link
  // server object of its own.
  const std::string registered = std::getenv("QW_CLASS_REGISTRY");
  ::setenv("QW_CLASS_REGISTRY", TempPath("never-registered.reg").c_str(), 1);
  calc_->ui.answers.push_back(Answer::kNo);  // the new document is not saved
  app_->MainFrame()->OnCommand(Cmd::kFileNew);
  ::setenv("QW_CLASS_REGISTRY", registered.c_str(), 1);
  // File New replaced the document from which SetUp took sim_, so the pointer is fetched again.
  sim_ = &calc_->sims->Open()->Machine();
  ASSERT_FALSE(sim_->m_pLink);
  // The recording UI notes questions as well as messages, so the list is emptied before the count
  // of one below.
  calc_->ui.messages.clear();
  Run(Cmd::kLinkSettings, [](QDialog& d) {
    auto& dlg = static_cast<CLinkSettingsDlg&>(d);
    dlg.link_->setChecked(true);
    dlg.cable_->button(1)->setChecked(true);
  });
  ASSERT_EQ(calc_->ui.messages.size(), 1u);
  // rfind with position 0 matches only at the start of the text, so this is a prefix test.
  EXPECT_EQ(calc_->ui.messages[0].rfind("The link to a calculator stays off", 0), 0u) << calc_->ui.messages[0];
  EXPECT_NE(calc_->ui.messages[0].find("calcdbg -RegServer"), std::string::npos);
  EXPECT_FALSE(sim_->IsCableLinkOn());
}

TEST_F(ToolsCommandsTest, MonitorSaveAndLoadThroughTheirDialogs) {
  // RAM offset 0x4010 is page 1 times 0x4000 plus 0x10, the byte the dialog below names as page
  // 01, address 8010.
  sim_->m_ram.SetFlagBits(0x4000 + 0x10, sim::MemStore::kAccessed | sim::MemStore::kProgrammed);
  const std::string path = TempPath("ram_monitor.txt");
  auto fill = [&](const char* page, const char* file) {
    // The filler copies the two pointers, not the text. Passing c_str() of a temporary works
    // because Run finishes within the same full expression; a filler kept for later would dangle.
    return [=](QDialog& d) {
      auto& dlg = static_cast<CSaveMonitorDlg&>(d);
      dlg.mem_type_->button(1)->setChecked(true);
      dlg.page_->setText(QString::fromUtf8(page));
      dlg.start_->setText(QStringLiteral("8010"));
      dlg.end_->setText(QStringLiteral("8011"));
      dlg.file_->setText(QString::fromUtf8(file));
    };
  };
  EXPECT_EQ(Run(Cmd::kMonitorSave, fill("01", path.c_str()), "save_memory_monitor.png"), "Save Memory Monitor");
  // The end address is included: 8010 to 8011 gives two values, ff for the flagged byte and 00 for
  // its untouched neighbour.
  EXPECT_EQ(ReadAll(path), "R:0x018010 ff 00 ");
  EXPECT_TRUE(calc_->ui.messages.empty());

  Run(Cmd::kMonitorSave, fill("01", ""));
  EXPECT_EQ(calc_->ui.messages.back(), "Can't save because no file is selected!");
  // Page 02 lies past the end of this RAM. The refusal must also leave no file behind, which is
  // checked below.
  Run(Cmd::kMonitorSave, fill("02", TempPath("other.txt").c_str()));
  EXPECT_EQ(calc_->ui.messages.back(), "Exceed memory size.");
  EXPECT_FALSE(std::filesystem::exists(TempPath("other.txt")));

  // The flags are cleared before loading, so those found afterwards can only have come from the
  // file.
  sim_->m_ram.ClearMonitor();
  calc_->ui.file_answer = path;
  Run(Cmd::kMonitorLoad);
  EXPECT_EQ(sim_->m_ram.GetFlags(0x4010) & 0x09, 0x09);
  // The temporary stream is destroyed at the end of the statement, so the text is written and the
  // file closed before the load reads it. The line starts with Q where the saved file had R.
  std::ofstream(TempPath("bad.txt")) << "Q:0x004000 ff ";
  calc_->ui.file_answer = TempPath("bad.txt");
  Run(Cmd::kMonitorLoad);
  EXPECT_EQ(calc_->ui.messages.back(), "Wrong file format. Loading terminated!");
}

TEST_F(ToolsCommandsTest, ScreensAreSavedShownAndCompared) {
  // Every third byte is set to the low eight bits of its index, for example 2 at index 258, so the
  // picture is neither blank nor uniform.
  for (int i = 0; i < 1024; i += 3) sim_->m_lcd.SetPictureByte(i, uint8_t(i));
  const std::string a = TempPath("a.dat"), b = TempPath("b.dat");
  calc_->ui.file_answer = a;
  Run(Cmd::kToolsSaveScreen);
  calc_->ui.file_answer = b;
  // The screen is not touched between the two saves, so both files must hold the same 1024 bytes.
  Run(Cmd::kToolsSaveScreen);
  EXPECT_EQ(std::filesystem::file_size(a), 1024u);
  const auto picture = sim_->m_lcd.Snapshot();
  EXPECT_EQ(ReadAll(a), std::string(picture.begin(), picture.end()));

  auto compare = [&](const std::string& first, const std::string& second) {
    // Capturing a reference by copy copies the string behind it, so this filler owns both paths.
    return [=](QDialog& d) {
      auto& dlg = static_cast<CCompareDlg&>(d);
      dlg.first_->setText(QString::fromStdString(first));
      dlg.second_->setText(QString::fromStdString(second));
    };
  };
  EXPECT_EQ(Run(Cmd::kToolsCompareScreens, compare(a, b), "compare_screens.png"), "Compare two calculator screens");
  EXPECT_EQ(calc_->ui.messages.back(), "File one and file two are identical.");
  // The first 1000 bytes still match, so only the length tells the files apart.
  std::filesystem::resize_file(b, 1000);
  Run(Cmd::kToolsCompareScreens, compare(a, b));
  EXPECT_EQ(calc_->ui.messages.back(), "File one and file two are different.");

  calc_->ui.file_answer = a;
  Run(Cmd::kToolsDisplayScreen);
  bool shown = false;
  // The picture window outlives the command and is not closed by Run, so it is looked up among the
  // top-level widgets by its title, which contains the full path.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QString::fromStdString("Display " + a)) shown = true;
  EXPECT_TRUE(shown);
  calc_->ui.file_answer = TempPath("missing.dat");
  Run(Cmd::kToolsDisplayScreen);
  EXPECT_EQ(calc_->ui.messages.back(), "Can not open calculator image file " + TempPath("missing.dat") + ".");
}

TEST_F(ToolsCommandsTest, KeypressSetupStartAndEnd) {
  EXPECT_EQ(Run(Cmd::kToolsPlaySetup,
                [](QDialog& d) {
                  auto& dlg = static_cast<CKeyPlayDlg&>(d);
                  EXPECT_EQ(dlg.seconds_->text(), "10");
                  // One above the upper limit. OK is refused, Run falls back to Cancel, and the
                  // earlier 10 seconds must remain.
                  dlg.seconds_->setText(QStringLiteral("2148"));
                },
                "keypress_playing_setup.png"),
            "Keypress Playing Setup");
  EXPECT_EQ(calc_->ui.messages.back(), "The Auto Play Timer takes 1 to 2147 seconds.");
  EXPECT_EQ(sim_->PlaySeconds(), 10) << "refused: nothing stored";
  const std::string script = TempPath("play.txt");
  std::ofstream(script) << "1\n";
  Run(Cmd::kToolsPlaySetup, [&](QDialog& d) {
    auto& dlg = static_cast<CKeyPlayDlg&>(d);
    dlg.seconds_->setText(QStringLiteral("2147"));
    // Setup accepts the name of a file that does not exist; the error comes only when playing
    // starts.
    dlg.file_->setText(QString::fromStdString(TempPath("none.txt")));
    dlg.mode_->button(1)->setChecked(true);
  });
  EXPECT_EQ(sim_->PlaySeconds(), 2147);
  EXPECT_EQ(sim_->PlayMode(), 1);

  Run(Cmd::kToolsPlayStart);
  EXPECT_EQ(calc_->ui.messages.back(), "Can't open Keypress Playing file!");
  EXPECT_FALSE(sim_->IsPlaying()) << "the flag is set only once the file was read";
  EXPECT_EQ(sim_->m_cpu.m_bHaltFast.load(), 0);

  sim_->SetPlayFile(script);
  Run(Cmd::kToolsPlayStart);
  EXPECT_TRUE(sim_->IsPlaying());
  Run(Cmd::kToolsPause);
  EXPECT_TRUE(sim_->Paused());
  // One command ends both playing and recording, and it also lifts the pause.
  Run(Cmd::kToolsPlayRecordEnd);
  EXPECT_FALSE(sim_->IsPlaying());
  EXPECT_FALSE(sim_->Paused());

  // The folder is missing, so the file cannot be created and recording must not be marked as
  // started.
  sim_->SetRecordFile(TempPath("no/such/folder/rec.txt"));
  Run(Cmd::kToolsRecordStart);
  EXPECT_EQ(calc_->ui.messages.back(), "Can't open Keypress Recording file!");
  EXPECT_FALSE(sim_->Recording());
  // Record Setup takes its path from this answer, replacing the unusable one set above.
  calc_->ui.file_answer = TempPath("rec.txt");
  Run(Cmd::kToolsRecordSetup);
  Run(Cmd::kToolsRecordStart);
  EXPECT_TRUE(sim_->Recording());
  Run(Cmd::kToolsPlayRecordEnd);
  EXPECT_FALSE(sim_->Recording());

  // The same command switches tracking on and off again.
  Run(Cmd::kToolsMouseTracking);
  EXPECT_TRUE(sim_->MouseTracking());
  Run(Cmd::kToolsMouseTracking);
  EXPECT_FALSE(sim_->MouseTracking());
}

TEST_F(ToolsCommandsTest, AddDelayStoresTheCount) {
  EXPECT_EQ(Run(Cmd::kToolsAddDelay,
                [](QDialog& d) { static_cast<CAddDelayDlg&>(d).count_->setValue(42); }, "add_delay.png"),
            "Add delay");
  EXPECT_EQ(sim_->m_cpu.m_delayCount, 42u);
}

TEST_F(ToolsCommandsTest, AfterFileCloseTheToolsActOnTheKeptMachine) {
  app_->MainFrame()->OnCommand(Cmd::kFileClose);
  ASSERT_EQ(calc_->sims->Open(), nullptr);
  calc_->ui.messages.clear();  // the save question
  // The machine of the closed simulation is kept, reset: its dialogs open
  // and its screen is blank.
  EXPECT_EQ(Run(Cmd::kLinkSettings), "Link Settings");
  EXPECT_EQ(Run(Cmd::kToolsAddDelay), "Add delay");
  EXPECT_EQ(Run(Cmd::kMonitorSave), "Save Memory Monitor");
  // (closed by OK without a file: refused, then cancelled)
  EXPECT_EQ(calc_->ui.messages, std::vector<std::string>{"Can't save because no file is selected!"});
  calc_->ui.messages.clear();
  calc_->ui.file_answer = TempPath("closed.dat");
  Run(Cmd::kToolsSaveScreen);
  EXPECT_EQ(ReadAll(TempPath("closed.dat")), std::string(1024, '\0'));
  // Keys are played and recorded into a running simulation only.
  for (Cmd id : {Cmd::kToolsPlayStart, Cmd::kToolsRecordStart}) {
    // An empty title means no dialog came up. The command's name is printed to tell which of the
    // two failed.
    EXPECT_TRUE(Run(id).isEmpty()) << FindCommand(id)->name;
    // The simulator flag stays true because the machine is kept, so it does not by itself mean
    // that a simulation is open.
    EXPECT_TRUE(app_->State().simulator && !app_->State().playing && !app_->State().recording);
  }
  EXPECT_EQ(calc_->ui.messages, std::vector<std::string>{});
}

}  // namespace
}  // namespace calcdbg
