// The road a user takes to debug their own code, through Calcdbg itself on
// our firmware: Load Application of the example application, a breakpoint on
// one of its labels from the Breakpoints dialog, Go, the application started
// from the firmware's APPS menu with clicks on the calculator's face, the
// stop at the label with the Disassembly view naming the application's
// labels; and the same for the example RAM program (Load RAM File, PRGM).
// Screenshots of both stops go to the build folder.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "debugger/core/document/debugger_file.h"
#include "debugger/core/views/disasm_rows.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/views/disasm_view.h"
#include "debugger/ui/tools/record_dialogs.h"
#include "debugger/ui/tests/calcdbg_fixture.h"
#include "firmware/firmware_paths.h"
#include "sim/keys/face_keys.h"
#include "sim/model/machine_model.h"

namespace calcdbg {
namespace {

using testing::Calcdbg;
using testing::Via;
using testing::WaitFor;

constexpr uint16_t kAppsKey = 0x1040, kPrgmKey = 0x0840, kEnterKey = 0x0201;

// The labels of a symbol file ("name Xhhhh" a line).
std::map<std::string, uint16_t> Labels(const std::string& path) {
  std::map<std::string, uint16_t> labels;
  std::ifstream in(path);
  std::string name, at;
  while (in >> name >> at)
    if (at.size() == 5 && at[0] == 'X') labels[name] = static_cast<uint16_t>(std::stoul(at.substr(1), nullptr, 16));
  return labels;
}

// A point on the face that presses `code`.
QPoint FacePointOf(uint16_t code) {
  for (int y = 170; y < keys::kFaceHeight; y += 2)
    for (int x = 10; x < keys::kFaceWidth; x += 2)
      if (keys::KeyAtFacePoint(x, y) == code) return {x + 4, y + 4};
  ADD_FAILURE() << "no key " << code;
  return {};
}

class Examples : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    c_ = std::make_unique<Calcdbg>(std::string("examples-") + std::to_string(GetParam()), GetParam());
    ASSERT_NE(c_->Open(), nullptr);
    model_ = &Models()[GetParam()];
    fw_ = firmware::FindDefaultFirmware(model_->key);
    ASSERT_NE(fw_, nullptr);
  }
  void TearDown() override { c_.reset(); }

  // A breakpoint from Debug, Breakpoints, as a user types it.
  void AddBreakpoint(bool ram, int page, uint16_t address) {
    char page_text[8], address_text[8];
    std::snprintf(page_text, sizeof page_text, "%02X", page);
    std::snprintf(address_text, sizeof address_text, "%04X", address);
    EXPECT_EQ(c_->WithDialog([&] { c_->Trigger(Cmd::kDebugBreakpoints, Via::kKey); },
                             [&](QDialog& d) {
                               auto& dlg = static_cast<CBreakpointDlg&>(d);
                               dlg.SetMemoryType(ram ? 1 : 0);
                               dlg.PageEdit()->setText(QString::fromLatin1(page_text));
                               dlg.AddressEdit()->setText(QString::fromLatin1(address_text));
                               QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
                             })
                  .toStdString(),
              "Edit Breakpoints");
    ASSERT_EQ(c_->Doc().Breakpoints().size(), 1u);
  }
  // A click on the calculator's face while it runs.
  void Click(uint16_t code) {
    CCalcWnd* w = c_->Open()->CalcWnd();
    const QPoint p = FacePointOf(code);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    QTest::qWait(40);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
    QTest::qWait(120);
  }
  // Runs until the breakpoint stops the machine at `address`.
  void ExpectStopAt(uint16_t address, bool ram, int page) {
    ASSERT_TRUE(WaitFor([&] { return !c_->Running(); }, 30000)) << "never stopped";
    ASSERT_TRUE(WaitFor([&] { return c_->FrameShown("Disassembly"); }));
    const sim::StopRecord stop = c_->Open()->Session().LastStop();
    EXPECT_EQ(stop.reason, sim::StopReason::kBreakpoint);
    EXPECT_EQ(stop.pc, address);
    EXPECT_EQ(stop.ram, ram ? 1 : 0);
    EXPECT_EQ(stop.page, page);
  }
  // The loaded example application, started from the APPS menu, stops at a
  // breakpoint on its label `start`, and the Disassembly view names its
  // labels there.
  void StopAtTheApplicationsStart(uint16_t start) {
    const int page = model_->appFirst;
    AddBreakpoint(false, page, start);
    c_->Go();
    Click(kAppsKey);
    Click(kEnterKey);
    ExpectStopAt(start, false, page);
    const std::string shown = DisassemblyText();
    EXPECT_NE(shown.find("draw_screen"), std::string::npos) << shown;
  }
  // What the Disassembly view shows around the PC.
  std::string DisassemblyText() {
    auto* view = qobject_cast<CDisasmble*>(c_->frame->ViewFrame("Disassembly")->widget());
    if (!view) return {};
    std::string texts;
    for (const DisasmRow& row : view->Model().VisibleRows(c_->Open()->Session().LastStop().pc, nullptr))
      texts += row.text + "\n";
    return texts;
  }

  std::unique_ptr<Calcdbg> c_;
  const sim::ModelInfo* model_ = nullptr;
  const firmware::DefaultFirmware* fw_ = nullptr;
};

TEST_P(Examples, TheApplicationStopsAtItsLabelWithItsNamesShown) {
  const std::string stem(firmware::kExampleAppStem);
  const auto labels = Labels(stem + ".sym");
  ASSERT_TRUE(labels.count("start"));
  c_->Ui().file_answer = std::string(fw_->exampleApp);
  c_->Trigger(Cmd::kLoadApplication, Via::kKey);
  EXPECT_TRUE(c_->Ui().messages.empty()) << c_->Ui().messages.front();
  StopAtTheApplicationsStart(labels.at("start"));
  testing::SaveScreenshot(*c_->frame, (std::string("example_app_stop_") + std::string(model_->key) + ".png").c_str());
  testing::SaveScreenshot(*c_->Open()->CalcWnd(),
                          (std::string("example_app_stop_calculator_") + std::string(model_->key) + ".png").c_str());
}

// A file the loader refuses after the example application (empty, or text
// with no record) leaves the flash, the application's path (what File Save
// stores) and its names in the Disassembly view as they were.
TEST_P(Examples, ARefusedApplicationKeepsThePathAndNamesOfTheOneBefore) {
  const std::string stem(firmware::kExampleAppStem);
  const auto labels = Labels(stem + ".sym");
  c_->Ui().file_answer = std::string(fw_->exampleApp);
  c_->Trigger(Cmd::kLoadApplication, Via::kKey);
  ASSERT_TRUE(c_->Ui().messages.empty()) << c_->Ui().messages.front();
  for (const char* name : {"empty.hex", "notes.hex"}) {
    std::ofstream(c_->Path(name)) << (name[0] == 'e' ? "" : "just some text\n");
    c_->Ui().file_answer = c_->Path(name);
    c_->Trigger(Cmd::kLoadApplication, Via::kKey);
  }
  EXPECT_EQ(c_->Ui().messages.size(), 2u) << "each refusal is told";
  EXPECT_EQ(c_->Doc().AppPath(), stem);

  // Saved with the model's own extension (another model's name is refused).
  const std::string kept = "kept" + std::string(DebuggerFacts(*model_).extension);
  c_->Ui().file_answer = c_->Path(kept);
  c_->Trigger(Cmd::kFileSaveAs, Via::kMenu);
  DebuggerFileData saved;
  const std::string bytes = testing::ReadAll(c_->Path(kept));
  ASSERT_EQ(ReadDebuggerFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &saved),
            DebuggerFileRead::kOk);
  EXPECT_EQ(saved.appPath, stem);

  StopAtTheApplicationsStart(labels.at("start"));
}

TEST_P(Examples, TheProgramStopsInsideItselfWhenRunFromThePrgmMenu) {
  const auto labels = Labels(std::string(firmware::kExampleProgramStem) + ".sym");
  ASSERT_TRUE(labels.count("wait_key"));
  c_->Ui().file_answer = std::string(fw_->exampleProgram);
  c_->Trigger(Cmd::kLoadRamFile, Via::kKey);
  EXPECT_TRUE(c_->Ui().messages.empty()) << c_->Ui().messages.front();
  const auto listed = c_->Listed();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "HELLO"), listed.end());
  // RAM page 1 is the upper half of the Z80's address space the program runs in.
  AddBreakpoint(true, 1, labels.at("wait_key"));

  c_->Go();
  Click(kPrgmKey);
  Click(kEnterKey);
  ExpectStopAt(labels.at("wait_key"), true, 1);
  testing::SaveScreenshot(*c_->frame, (std::string("example_program_stop_") + std::string(model_->key) + ".png").c_str());
  testing::SaveScreenshot(*c_->Open()->CalcWnd(),
                          (std::string("example_program_stop_calculator_") + std::string(model_->key) + ".png").c_str());
}

// The QW-K5 Plus and the QW-K3.
INSTANTIATE_TEST_SUITE_P(Models, Examples, ::testing::Values(0, 2));

}  // namespace
}  // namespace calcdbg
