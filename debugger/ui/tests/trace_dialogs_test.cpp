// The trace dialogs over a real trace ring and store: what they show, what
// their buttons do, the saved files, and the main frame's commands that open
// them. Each dialog leaves a screenshot in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "debugger/ui/tools/trace_dialogs.h"
#include "sim/hardware/mem_store.h"

namespace calcdbg {
namespace {

void Shot(QWidget& w, const char* name) { testing::SaveScreenshot(w, name); }

std::string TempPath(const std::string& name) { return testing::TempFilePath(name); }

// Binary mode keeps the \r\n line ends that the saved log is compared with.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes one log entry. The trace is handed a five-byte buffer, so shorter instructions are padded
// with zeros, and bytes may hold five values at most.
void Record(CTraceOptions& t, uint16_t address, std::initializer_list<uint8_t> bytes) {
  uint8_t b[5] = {};
  std::copy(bytes.begin(), bytes.end(), b);
  t.Record(address, b);
  t.Advance();
}

// The dialog works on the trace object it is given: it shows that object's settings when built and
// writes them back on accept, so no event loop is needed.
TEST(TraceOptionsDlg, ShowsAndTakesTheSettings) {
  CTraceOptions trace;
  CTraceOptionsDlg dlg(trace);
  EXPECT_EQ(dlg.findChild<QLineEdit*>("page")->text(), "0x15");
  EXPECT_EQ(dlg.findChild<QLineEdit*>("start")->text(), "0x4000");
  EXPECT_EQ(dlg.findChild<QLineEdit*>("end")->text(), "0x7fff");
  EXPECT_FALSE(dlg.findChild<QCheckBox*>("enable")->isChecked());
  Shot(dlg, "trace_options.png");
  // The fields are read as hexadecimal with or without the 0x prefix: 1ff below is stored as
  // 0x01FF.
  dlg.findChild<QLineEdit*>("page")->setText("3");
  dlg.findChild<QLineEdit*>("start")->setText("0x0100");
  dlg.findChild<QLineEdit*>("end")->setText("1ff");
  dlg.findChild<QCheckBox*>("enable")->setChecked(true);
  dlg.accept();
  EXPECT_EQ(trace.Settings(), (TraceSettings{true, 3, 0x0100, 0x01FF}));
}

TEST(TraceLogDlg, ListsClearsAndSaves) {
  CTraceOptions trace;
  // Z80 operands are stored low byte first, so EF 34 12 is listed as B_CALL 1234. The next entry,
  // C3 00 40, jumps to 4000, which the symbol below names start.
  Record(trace, 0x4000, {0xEF, 0x34, 0x12});
  Record(trace, 0x4003, {0xC3, 0x00, 0x40});
  auto disasm = std::make_unique<CZ80Disasm>();
  // Symbols are set before the disassembler is moved into the dialog, which owns it from then on.
  disasm->SetAppSymbols({{0x4000, "start"}});
  testing::RecordingUi ui;
  CTraceLogDlg dlg(trace, std::move(disasm), ui);
  ASSERT_EQ(dlg.List()->count(), 2);
  // Five bytes were recorded, but only the three that belong to the instruction are listed.
  EXPECT_EQ(dlg.List()->item(1)->text().toStdString(),
            "0x4003  C30040          \tJP  start                     ");
  Shot(dlg, "trace_log.png");

  ui.file_answer = TempPath("trace.txt");
  // With no queued save name the recording UI returns file_answer. The saved lines are the list's
  // lines, each ended by \r\n.
  dlg.OnSaveAs();
  EXPECT_EQ(ReadAll(*ui.file_answer),
            "0x4000  EF3412          \tB_CALL 1234                   \r\n"
            "0x4003  C30040          \tJP  start                     \r\n");
  EXPECT_TRUE(ui.messages.empty());

  ui.file_answer = "/nonexistent/folder/trace.txt";
  dlg.OnSaveAs();
  ASSERT_EQ(ui.messages.size(), 1u);  // reported, not lost quietly

  // Clearing empties the trace itself as well as the list, so the entries are gone for other
  // readers too.
  dlg.OnClear();
  EXPECT_EQ(dlg.List()->count(), 0);
  EXPECT_TRUE(trace.Snapshot().empty());
}

TEST(AnalyseMemoryDlg, AnalysesAndReportsBadInput) {
  // Both stores have pages of 0x4000 bytes: 0x80000 over 32 pages and 0x8000 over 2.
  sim::MemStore flash(0x80000, 32, false), ram(0x8000, 2, true);
  flash.Erase();
  // Three instructions: LD A,41h at 4000, B_CALL 450A at 4002 and RET at 4005.
  const uint8_t code[] = {0x3E, 0x41, 0xEF, 0x0A, 0x45, 0xC9};
  for (uint32_t i = 0; i < sizeof code; ++i) flash.WriteRaw(5 * 0x4000 + i, code[i]);
  // Only the two bytes of the first instruction are marked as accessed, so the list of unaccessed
  // code has to begin at 4002.
  flash.SetFlagBits(5 * 0x4000, sim::MemStore::kAccessed);
  flash.SetFlagBits(5 * 0x4000 + 1, sim::MemStore::kAccessed);
  testing::RecordingUi ui;
  auto disasm = std::make_unique<CZ80Disasm>();
  // This gives address 450A the name PutS, which the listing shows in place of the number.
  disasm->OsSymbols().LoadOsSymbolsFromText(";SYMBOLIC_DEBUG_START\nPutS equ 450Ah\n;SYMBOLIC_DEBUG_END\n");
  CAnalyseMemoryDlg dlg(&flash, &ram, std::move(disasm), ui);
  EXPECT_EQ(dlg.findChild<QLineEdit*>("page")->text(), "00");

  // Both ends count, so 4000 to 400F is 16 bytes. The last value selects the memory: 0 is flash, 1
  // is RAM.
  dlg.SetRequest({"05", "4000", "400F", 0});
  dlg.OnAnalyse();
  ASSERT_TRUE(ui.messages.empty());
  ASSERT_GE(dlg.List()->count(), 2);
  // The leading 05 is the page, followed by the address. The first 36 characters end right after
  // PutS, which leaves the padding out of the comparison.
  EXPECT_EQ(dlg.List()->item(0)->text().toStdString().substr(0, 36), "054002  EF0A45          \tB_CALL PutS");
  EXPECT_EQ(dlg.AccessedText(), "2");
  EXPECT_EQ(dlg.UnaccessedText(), "14");
  // 2 of 16 bytes is 12.5 percent, shown as 12.
  EXPECT_EQ(dlg.PercentText(), "12");
  Shot(dlg, "analyse_memory.png");

  const int before = dlg.List()->count();
  // 1G is not a hexadecimal number, while 40 is well formed but beyond the 32 flash pages, so the
  // two get different messages.
  for (const auto& [page, message] : {std::pair{"1G", "Invalid page."}, std::pair{"40", "Page value out of range."}}) {
    ui.messages.clear();
    dlg.SetRequest({page, "4000", "400F", 0});
    dlg.OnAnalyse();
    EXPECT_EQ(ui.messages, std::vector<std::string>{message});
    EXPECT_EQ(dlg.List()->count(), before);  // list and results stay
    EXPECT_EQ(dlg.AccessedText(), "2");
  }
  ui.messages.clear();
  dlg.SetRequest({"05", "4000", "40G0", 0});
  dlg.OnAnalyse();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Invalid address."});

  // RAM: 2 pages.
  dlg.SetRequest({"01", "C000", "C003", 1});
  ui.messages.clear();
  dlg.OnAnalyse();
  EXPECT_TRUE(ui.messages.empty());
  // No RAM byte was marked, so all four from C000 to C003 count as unaccessed.
  EXPECT_EQ(dlg.UnaccessedText(), "4");
}

class TraceCommandsTest : public ::testing::Test {
 protected:
  // Calcdbg with a QW-K5 Plus simulation (File New).
  void SetUp() override {
    calc_ = std::make_unique<testing::SimulationsApp>("trace", std::initializer_list<const char*>{"QWK5Plus.clc"});
    ASSERT_TRUE(calc_->app->InitInstance({}));
    calc_->ui.model_answer = 0;
    calc_->app->MainFrame()->OnCommand(Cmd::kFileNew);
    ASSERT_NE(calc_->sims->Open(), nullptr);
  }
  void TearDown() override { calc_.reset(); }

  // Runs the command; the modal dialog it opens is noted and closed with OK.
  QString RunAndClose(Cmd id) {
    // Stays empty when the command opens no modal dialog, which the last check of the test below
    // relies on.
    QString seen;
    QObject scope;
    // The timer fires inside the dialog's own event loop while OnCommand is still blocked. If no
    // dialog opens, scope removes the timer on return, so it cannot close a later one.
    QTimer::singleShot(0, &scope, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        seen = w->windowTitle();
        static_cast<QDialog*>(w)->accept();
      }
    });
    calc_->app->MainFrame()->OnCommand(id);
    return seen;
  }

  std::unique_ptr<testing::SimulationsApp> calc_;
};

TEST_F(TraceCommandsTest, OpenTheDialogsOverTheDocumentsTrace) {
  CSimDoc& doc = calc_->sims->Open()->Doc();
  // File New may leave the document modified. With the flag cleared, the check below shows that OK
  // in Trace Options sets it, even with no value changed.
  doc.SetModifiedFlag(false);
  EXPECT_EQ(RunAndClose(Cmd::kDebugTraceOptions), "Trace Options");
  EXPECT_TRUE(doc.IsModified()) << "the settings are kept in the debugger file";
  EXPECT_EQ(RunAndClose(Cmd::kViewTraceLog), "Trace Log");
  EXPECT_EQ(RunAndClose(Cmd::kMonitorAnalyse), "Analyse unaccessed memory");
  // Without a document they open nothing.
  calc_->app->MainFrame()->OnCommand(Cmd::kFileClose);
  EXPECT_EQ(RunAndClose(Cmd::kViewTraceLog), "");
}

}  // namespace
}  // namespace calcdbg
