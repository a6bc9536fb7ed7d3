// Every command of Calcdbg that writes a file, through the program's own
// simulation on our firmware: each writes its own file without a question,
// asks before it replaces another that stands (No writes nothing), and never
// writes the open simulation's debugger file or its state file. One row per
// command and target; the target's bytes are compared before and after.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/file_writes.h"
#include "debugger/ui/program/qt_settings_store.h"
#include "debugger/ui/tests/calcdbg_fixture.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "debugger/ui/views/memory_views.h"
#include "debugger/ui/views/text_rows_view.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
using testing::Calcdbg;
using testing::ReadAll;
using Strings = std::vector<std::string>;

// How the command came by its target.
enum class How {
  kDialog,  // a save dialog, which asked before it returned a name that stands
  kTyped,   // typed into a dialog's file name field
  kNamed,   // the command's own name: "memdump.txt", the settings file
};
// What stands at the target.
enum class Target {
  kOwn,           // the command's own file: its earlier output
  kOther,         // another file the user keeps
  kDebuggerFile,  // the open simulation's debugger file
  kStateFile,     // ... and its state file
  // The state files of the simulation's own writers:
  kStateAlone,    // a state file kept with no debugger file of its name
  kStateAppeared, // the state file, made by another since the simulation started
  kStateRefused,  // the state file, standing but damaged when the simulation started
  kRecordingFile, // the file a key recording is appending to
};

struct Row {
  const char* name;
  FileCommand command;
  How how;
  Target target;
  std::deque<bool> answers;  // to the questions asked, in order
  bool written;              // the target's bytes were replaced
};

const std::vector<Row>& Rows() {
  using C = FileCommand;
  using T = Target;
  static const std::vector<Row> rows = {
      {"KeyRecordingOverItsOwn", C::kKeyRecording, How::kDialog, T::kOwn, {}, true},
      {"KeyRecordingOverAnotherTheDialogAskedAbout", C::kKeyRecording, How::kDialog, T::kOther, {}, true},
      {"KeyRecordingOverTheDebuggerFile", C::kKeyRecording, How::kDialog, T::kDebuggerFile, {true}, false},
      {"KeyRecordingOverTheStateFile", C::kKeyRecording, How::kDialog, T::kStateFile, {true}, false},

      {"ScreenImageOverItsOwn", C::kScreenImage, How::kDialog, T::kOwn, {}, true},
      {"ScreenImageOverAnotherTheDialogAskedAbout", C::kScreenImage, How::kDialog, T::kOther, {}, true},
      {"ScreenImageOverTheDebuggerFile", C::kScreenImage, How::kDialog, T::kDebuggerFile, {true}, false},
      {"ScreenImageOverTheStateFile", C::kScreenImage, How::kDialog, T::kStateFile, {true}, false},

      {"MemoryMonitorBrowsedOverItsOwn", C::kMemoryMonitor, How::kDialog, T::kOwn, {}, true},
      {"MemoryMonitorBrowsedOverAnother", C::kMemoryMonitor, How::kDialog, T::kOther, {}, true},
      {"MemoryMonitorTypedOverAnotherNo", C::kMemoryMonitor, How::kTyped, T::kOther, {false}, false},
      {"MemoryMonitorTypedOverAnotherYes", C::kMemoryMonitor, How::kTyped, T::kOther, {true}, true},
      {"MemoryMonitorTypedOverTheDebuggerFile", C::kMemoryMonitor, How::kTyped, T::kDebuggerFile, {true}, false},
      {"MemoryMonitorTypedOverTheStateFile", C::kMemoryMonitor, How::kTyped, T::kStateFile, {true}, false},
      {"MemoryMonitorBrowsedOverTheDebuggerFile", C::kMemoryMonitor, How::kDialog, T::kDebuggerFile, {true}, false},

      {"MemoryDumpOverItsOwn", C::kMemoryDump, How::kNamed, T::kOwn, {}, true},
      {"MemoryDumpOverTheDebuggerFile", C::kMemoryDump, How::kNamed, T::kDebuggerFile, {true}, false},

      {"TraceLogOverItsOwn", C::kTraceLog, How::kDialog, T::kOwn, {}, true},
      {"TraceLogOverAnotherTheDialogAskedAbout", C::kTraceLog, How::kDialog, T::kOther, {}, true},
      {"TraceLogOverTheDebuggerFile", C::kTraceLog, How::kDialog, T::kDebuggerFile, {true}, false},
      {"TraceLogOverTheStateFile", C::kTraceLog, How::kDialog, T::kStateFile, {true}, false},

      {"AnalysisOverItsOwn", C::kAnalysis, How::kDialog, T::kOwn, {}, true},
      {"AnalysisOverAnotherTheDialogAskedAbout", C::kAnalysis, How::kDialog, T::kOther, {}, true},
      {"AnalysisOverTheDebuggerFile", C::kAnalysis, How::kDialog, T::kDebuggerFile, {true}, false},
      {"AnalysisOverTheStateFile", C::kAnalysis, How::kDialog, T::kStateFile, {true}, false},

      {"IoBufferOverItsOwn", C::kIoBuffer, How::kDialog, T::kOwn, {}, true},
      {"IoBufferOverAnotherTheDialogAskedAbout", C::kIoBuffer, How::kDialog, T::kOther, {}, true},
      {"IoBufferOverTheDebuggerFile", C::kIoBuffer, How::kDialog, T::kDebuggerFile, {true}, false},
      {"IoBufferOverTheStateFile", C::kIoBuffer, How::kDialog, T::kStateFile, {true}, false},

      {"LayoutOverItsOwn", C::kLayout, How::kNamed, T::kOwn, {}, true},
      {"LayoutOverTheDebuggerFile", C::kLayout, How::kNamed, T::kDebuggerFile, {true}, false},

      // The simulation's own writers. The debugger file: File Save over
      // itself; Save As over a file the dialog asked about, over the name of
      // a state file kept alone (asked: the end would replace it), over the
      // open state file (its state file would be itself).
      {"DebuggerFileSaveOverItsOwn", C::kDebuggerFile, How::kNamed, T::kOwn, {}, true},
      {"DebuggerFileSaveAsOverAnotherTheDialogAskedAbout", C::kDebuggerFile, How::kDialog, T::kOther, {}, true},
      {"DebuggerFileSaveAsBesideAStateKeptAloneNo", C::kDebuggerFile, How::kDialog, T::kStateAlone, {false}, false},
      {"DebuggerFileSaveAsBesideAStateKeptAloneYes", C::kDebuggerFile, How::kDialog, T::kStateAlone, {true}, true},
      {"DebuggerFileSaveAsOverTheStateFile", C::kDebuggerFile, How::kDialog, T::kStateFile, {true}, false},

      // The state file at the end: the one it loaded; one another wrote
      // since, or one it could not read (asked); the open debugger file
      // itself (a debugger file named x.clc keeps its state nowhere).
      {"StateAtEndOverItsOwn", C::kStateAtEnd, How::kNamed, T::kOwn, {}, true},
      {"StateAtEndOverOneMadeSinceNo", C::kStateAtEnd, How::kNamed, T::kStateAppeared, {false}, false},
      {"StateAtEndOverOneMadeSinceYes", C::kStateAtEnd, How::kNamed, T::kStateAppeared, {true}, true},
      {"StateAtEndOverOneItCouldNotReadNo", C::kStateAtEnd, How::kNamed, T::kStateRefused, {false}, false},
      {"StateAtEndOverTheDebuggerFile", C::kStateAtEnd, How::kNamed, T::kDebuggerFile, {true}, false},

      // The default state file after Load OS's boot: its own; the open
      // debugger file named like it; the state file of a debugger file
      // named for it, which keeps its state nowhere, so the boot's state
      // goes to the default as for any simulation.
      {"DefaultStateOverItsOwn", C::kDefaultState, How::kNamed, T::kOwn, {}, true},
      {"DefaultStateOverTheDebuggerFile", C::kDefaultState, How::kNamed, T::kDebuggerFile, {true}, false},
      // The file a key recording appends to, as another command's target
      // and as the state file of a name saved as (the end would replace it).
      {"ScreenImageOverTheRecordingFile", C::kScreenImage, How::kDialog, T::kRecordingFile, {true}, false},
      {"DebuggerFileSaveAsBesideTheRecordingFile", C::kDebuggerFile, How::kDialog, T::kRecordingFile, {true},
       false},

      {"DefaultStateOverTheStateFileOfADebuggerFileNamedForIt", C::kDefaultState, How::kNamed, T::kStateFile, {},
       true},
  };
  return rows;
}

// The current folder for the length of a scope.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

// The file the settings (window layout, recent files) are kept in.
std::string SettingsFile() {
  return QSettings(CalcdbgSettingsFormat(), QSettings::UserScope, QStringLiteral("Quellwyn"),
                   QStringLiteral("ORVELL Debugger"))
      .fileName()
      .toStdString();
}

// The button of `dlg` with this text.
QAbstractButton* ButtonOf(QDialog& dlg, const QString& text) {
  for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class FileWrites : public ::testing::TestWithParam<size_t> {
 protected:
  // The open simulation's debugger file, and its state file beside it, both
  // standing: saved, closed (the state is written) and opened again.
  void OpenSaved(Calcdbg& c, const std::string& debuggerFile) {
    c.SaveAs(debuggerFile);
    ASSERT_EQ(c.Open()->Path(), debuggerFile);
    c.Trigger(Cmd::kFileClose, testing::Via::kSent);
    ASSERT_EQ(c.Open(), nullptr);
    c.calc->app->OpenRecentFile(QString::fromStdString(debuggerFile));
    ASSERT_NE(c.Open(), nullptr);
    ASSERT_EQ(c.Open()->Path(), debuggerFile);
    ASSERT_TRUE(fs::exists(StateFilePathFor(debuggerFile)));
  }

  // Opens a debugger file that stands, as a recent file; what it says on
  // the way is not this test's.
  void OpenAgain(Calcdbg& c, const std::string& debuggerFile) {
    c.calc->app->OpenRecentFile(QString::fromStdString(debuggerFile));
    ASSERT_NE(c.Open(), nullptr);
    ASSERT_EQ(c.Open()->Path(), debuggerFile);
  }

  // Gives the command its target the way `how` says. *stayedOpen: the
  // dialog was still open after OK (a question answered No, a refusal).
  void Write(Calcdbg& c, const Row& row, const std::string& target, bool* stayedOpen) {
    using C = FileCommand;
    // Gives the command; `inside` works the modal dialog it opens, which is
    // then closed with Cancel if still open.
    auto withDialog = [&](Cmd id, const std::function<void(QDialog&)>& inside) {
      bool seen = false;
      QObject scope;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &scope, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || seen) return;
        seen = true;
        inside(*dlg);
        if (dlg->isVisible()) dlg->reject();
      });
      poll.start(5);
      c.Trigger(id, testing::Via::kSent);
      EXPECT_TRUE(seen) << "no dialog opened";
    };
    switch (row.command) {
      case C::kKeyRecording:
        c.Ui().file_answer = target;
        c.Trigger(Cmd::kToolsRecordSetup, testing::Via::kSent);
        c.Ui().file_answer.reset();
        c.Trigger(Cmd::kToolsRecordStart, testing::Via::kSent);
        if (c.Machine().Recording()) c.Trigger(Cmd::kToolsPlayRecordEnd, testing::Via::kSent);
        break;
      case C::kScreenImage:
        c.Ui().file_answer = target;
        c.Trigger(Cmd::kToolsSaveScreen, testing::Via::kSent);
        c.Ui().file_answer.reset();
        break;
      case C::kMemoryMonitor:
        withDialog(Cmd::kMonitorSave, [&](QDialog& d) {
          auto& dlg = static_cast<CSaveMonitorDlg&>(d);
          if (row.how == How::kTyped) {
            dlg.file_->setText(QString::fromStdString(target));
          } else {
            c.Ui().save_names.push_back(target);
            QAbstractButton* browse = ButtonOf(dlg, QStringLiteral("Browse..."));
            ASSERT_NE(browse, nullptr);
            browse->click();
            ASSERT_EQ(dlg.file_->text().toStdString(), target);
          }
          dlg.accept();
          *stayedOpen = dlg.isVisible();
        });
        break;
      case C::kMemoryDump: {
        // The key of any memory view; the main window is clicked first.
        c.Trigger(Cmd::kViewRam, testing::Via::kKey);
        CChildFrame* f = c.frame->ViewFrame("Ram");
        ASSERT_NE(f, nullptr);
        auto* view = f->findChild<CMemView*>();
        ASSERT_NE(view, nullptr);
        view->Rows()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->Rows()->hasFocus(); }));
        QTest::keyClick(view->Rows(), Qt::Key_D, Qt::ControlModifier);
        break;
      }
      case C::kTraceLog:
      case C::kAnalysis:
      case C::kIoBuffer: {
        const Cmd id = row.command == C::kTraceLog ? Cmd::kViewTraceLog
                       : row.command == C::kAnalysis ? Cmd::kMonitorAnalyse
                                                      : Cmd::kViewIoBuffer;
        withDialog(id, [&](QDialog& d) {
          c.Ui().save_names.push_back(target);
          QAbstractButton* save = ButtonOf(d, QStringLiteral("&Save As..."));
          ASSERT_NE(save, nullptr);
          save->click();
        });
        break;
      }
      case C::kLayout:
        // Exit with the simulation still open (the session ends under it).
        c.calc->app->ExitInstance();
        break;
      case C::kDebuggerFile:
        if (row.target == Target::kOwn) {
          c.Doc().AddBreakpoint(0, 0, 0x0038);
          c.Trigger(Cmd::kFileSave, testing::Via::kSent);
          break;
        }
        c.SaveAs(row.target == Target::kStateAlone     ? c.Path("kept.k5d")
                 : row.target == Target::kRecordingFile ? c.Path("keys.k5d")
                                                        : target);
        // The state goes beside the name saved at the end.
        if (row.target == Target::kStateAlone || row.target == Target::kRecordingFile)
          c.Trigger(Cmd::kFileClose, testing::Via::kSent);
        break;
      case C::kStateAtEnd:
        // A step, so the machine is not the state it started from.
        if (c.Open()) c.Trigger(Cmd::kDebugStep, testing::Via::kSent);
        c.Trigger(Cmd::kFileClose, testing::Via::kSent);
        break;
      case C::kDefaultState:
        c.Ui().file_answer = std::string(simtest::FirmwareFor("QWK5Plus").files->hexPath);
        c.Trigger(Cmd::kLoadOs, testing::Via::kSent);
        c.Ui().file_answer.reset();
        break;
    }
  }
};

TEST_P(FileWrites, ACommandWritesItsOwnAsksAboutAnotherAndNeverTheSimulations) {
  const Row& row = Rows()[GetParam()];
  Calcdbg c("fw-" + std::to_string(GetParam()));
  ASSERT_NE(c.Open(), nullptr);
  InFolder here(c.calc->dir);  // where "memdump.txt" goes

  // The debugger file of the simulation, named so that a command's own name
  // can be it.
  std::string debuggerFile = c.Path("t.k5d");
  if (row.target == Target::kDebuggerFile && row.command == FileCommand::kMemoryDump)
    debuggerFile = c.Path("memdump.txt");  // ".txt" opens as a QW-K5 Plus
  if (row.target == Target::kDebuggerFile && row.command == FileCommand::kLayout) {
    debuggerFile = SettingsFile();
    fs::create_directories(fs::path(debuggerFile).parent_path());  // before the first settings are written
  }
  const std::string defaultState = c.Path("QWK5Plus.clc");
  if (row.command == FileCommand::kDefaultState && row.target == Target::kStateFile)
    debuggerFile = c.Path("QWK5Plus.k5d");  // its state file is the default
  if (row.command == FileCommand::kDefaultState && row.target == Target::kDebuggerFile) {
    // A debugger file copied over the default state file's name, opened.
    OpenSaved(c, debuggerFile);
    c.Trigger(Cmd::kFileClose, testing::Via::kSent);
    fs::copy_file(debuggerFile, defaultState, fs::copy_options::overwrite_existing);
    debuggerFile = defaultState;
    OpenAgain(c, debuggerFile);
  } else if (row.command == FileCommand::kStateAtEnd && row.target == Target::kDebuggerFile) {
    OpenSaved(c, debuggerFile);
    c.Trigger(Cmd::kFileClose, testing::Via::kSent);
    debuggerFile = c.Path("x.clc");  // a debugger file whose state file would be itself
    fs::copy_file(c.Path("t.k5d"), debuggerFile);
    OpenAgain(c, debuggerFile);
  } else if (row.command == FileCommand::kDefaultState && row.target == Target::kStateFile) {
    // Saved elsewhere, copied in under the default's name, opened.
    OpenSaved(c, c.Path("t.k5d"));
    c.Trigger(Cmd::kFileClose, testing::Via::kSent);
    fs::copy_file(c.Path("t.k5d"), debuggerFile);
    OpenAgain(c, debuggerFile);
  } else {
    OpenSaved(c, debuggerFile);
  }
  if (row.target == Target::kStateAppeared || row.target == Target::kStateRefused) {
    // The state file gone, or damaged, when the simulation starts again.
    c.Trigger(Cmd::kFileClose, testing::Via::kSent);
    if (row.target == Target::kStateAppeared) fs::remove(StateFilePathFor(debuggerFile));
    else std::ofstream(StateFilePathFor(debuggerFile)) << "damaged";
    OpenAgain(c, debuggerFile);
    // Made by another while it runs.
    if (row.target == Target::kStateAppeared) std::ofstream(StateFilePathFor(debuggerFile)) << "another's state";
  }

  std::string target;
  switch (row.target) {
    case Target::kOwn:
      switch (row.command) {
        case FileCommand::kMemoryDump: target = c.Path("memdump.txt"); break;
        case FileCommand::kLayout: target = SettingsFile(); break;
        case FileCommand::kDebuggerFile: target = debuggerFile; break;
        case FileCommand::kStateAtEnd: target = StateFilePathFor(debuggerFile); break;
        case FileCommand::kDefaultState: target = defaultState; break;
        default: target = c.Path("earlier.out"); break;
      }
      // An earlier output; the simulation's own files stand already.
      if (!fs::exists(target) && row.command != FileCommand::kLayout) std::ofstream(target) << "an earlier output";
      break;
    case Target::kOther:
      target = c.Path("hello.sym");
      std::ofstream(target) << "the user's own file";
      break;
    case Target::kDebuggerFile: target = debuggerFile; break;
    case Target::kStateFile: target = StateFilePathFor(debuggerFile); break;
    case Target::kStateAlone:
      target = c.Path("kept.clc");
      fs::copy_file(c.Path("QWK3.clc"), target);  // a state the user keeps
      break;
    case Target::kStateAppeared:
    case Target::kStateRefused: target = StateFilePathFor(debuggerFile); break;
    case Target::kRecordingFile:
      // Recording Setup's dialog chose it; Start empties it.
      target = c.Path(row.command == FileCommand::kDebuggerFile ? "keys.clc" : "keys.dat");
      c.Ui().file_answer = target;
      c.Trigger(Cmd::kToolsRecordSetup, testing::Via::kSent);
      c.Ui().file_answer.reset();
      c.Trigger(Cmd::kToolsRecordStart, testing::Via::kSent);
      ASSERT_TRUE(c.Machine().Recording());
      break;
  }
  // A boot of our firmware makes the default it replaces byte for byte: an
  // earlier default of other bytes shows the write.
  if (row.command == FileCommand::kDefaultState && row.target != Target::kDebuggerFile)
    std::ofstream(target) << "an earlier default";
  const std::string before = ReadAll(target);
  ASSERT_FALSE(row.command != FileCommand::kLayout && row.target != Target::kRecordingFile && before.empty());

  c.Ui().messages.clear();
  c.Ui().yes_no = row.answers;
  bool stayedOpen = false;
  Write(c, row, target, &stayedOpen);
  QApplication::processEvents();
  const std::string after = ReadAll(target);

  // Sizes only: the files run to megabytes.
  EXPECT_EQ(after != before, row.written)
      << (row.written ? "not written" : "written") << ": " << before.size() << " bytes before, " << after.size()
      << " after";
  Strings told;
  if (row.target == Target::kRecordingFile) {
    told = {RecordingFileText(target)};
  } else if (row.command == FileCommand::kDebuggerFile) {
    if (row.target == Target::kStateAlone) told = {StandingStateText(target)};
    if (row.target == Target::kStateFile) told = {StateClashText(target, c.calc->dir.string())};
  } else if (row.command == FileCommand::kStateAtEnd) {
    if (row.target == Target::kStateAppeared) told = {ReplaceAppearedStateText(target)};
    if (row.target == Target::kStateRefused) told = {ReplaceRefusedStateText(target)};
  } else if (row.command == FileCommand::kDefaultState) {
    if (row.target == Target::kDebuggerFile) told = {OpenDebuggerFileText(target)};
  } else if (row.target == Target::kDebuggerFile) {
    told = {OpenDebuggerFileText(target)};
  } else if (row.target == Target::kStateFile) {
    told = {OpenStateFileText(target)};
  } else if (row.how == How::kTyped) {
    told = {ReplaceFileText(target)};
  }
  EXPECT_EQ(c.Ui().messages, told);
  // The monitor's dialog stays open for another name after a No or a refusal.
  if (row.command == FileCommand::kMemoryMonitor) {
    EXPECT_EQ(stayedOpen, !row.written);
  }
  if (row.command == FileCommand::kKeyRecording) {
    EXPECT_FALSE(c.Machine().Recording());
  }

  if (row.command == FileCommand::kLayout) {
    // The settings folder is every test's: leave a first start behind.
    fs::remove(SettingsFile());
    fs::remove(StateFilePathFor(SettingsFile()));
    testing::ClearSettings();
  }
}

std::string RowName(const ::testing::TestParamInfo<size_t>& info) { return Rows()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(EveryCommandThatWritesAFile, FileWrites, ::testing::Range<size_t>(0, Rows().size()),
                         RowName);

}  // namespace
}  // namespace calcdbg
