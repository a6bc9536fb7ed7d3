// Load Application over a live simulation: our demo application, padded by
// Padhex, lands on free pages (downward on the K5 family, upward on the
// QW-K3), a second application goes on the next page, loading one again
// replaces it, and an image without an application header is refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "debugger/core/loading/flash_loader.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/tests/load_fixtures.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/document/simulation_lifecycle.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "sim/testing/simulator_fixture.h"
#include "tools/padhex/padhex.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
const fs::path kDemoApp = QW_BINARY_DIR "/link/demo_app.bin";

// The demo application as Intel HEX of its one page, its name's last letter
// set to `last`, padded by Padhex.
std::string PaddedDemo(char last) {
  std::ifstream in(kDemoApp, std::ios::binary);
  std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), {});
  const std::string name = "QWDEMO";
  auto at = std::search(code.begin(), code.end(), name.begin(), name.end());
  EXPECT_NE(at, code.end());
  if (at != code.end()) at[5] = static_cast<uint8_t>(last);
  std::string hex = ":020000020000FC\n";
  for (size_t i = 0; i < code.size(); i += 16)
    hex += testing_fixtures::HexRecord(0, static_cast<uint16_t>(0x4000 + i),
                               {code.begin() + static_cast<std::ptrdiff_t>(i),
                                code.begin() + static_cast<std::ptrdiff_t>(std::min(code.size(), i + 16))}) +
           "\n";
  hex += ":00000001FF\n";
  padhex::PadResult padded;
  EXPECT_TRUE(padhex::PadHexText(std::span(reinterpret_cast<const uint8_t*>(hex.data()), hex.size()), padded).ok());
  return padded.text;
}

std::string NameAt(sim::Simulator& sim, int32_t page) {
  std::vector<uint8_t> head(64);
  for (size_t i = 0; i < head.size(); ++i) head[i] = sim.m_flash.Peek(static_cast<uint32_t>(page) * 0x4000 + i);
  std::string name;
  int32_t pages = 0;
  if (!sim::Simulator::ParseAppHeader(head, name, pages)) return {};
  return name.substr(0, name.find('\0'));  // the name field is padded with zeros
}

class AppLoad : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!fs::exists(kDemoApp)) GTEST_SKIP() << "the demo application is built with the link tests";
    calc_ = std::make_unique<testing::SimulationsApp>("appload-" + std::to_string(GetParam()),
                                                      std::initializer_list<const char*>{"QWK5Plus.clc", "QWK5pg.clc", "QWK3.clc"});
    ASSERT_TRUE(calc_->app->InitInstance({}));
    app_ = calc_->app.get();
    sims_ = calc_->sims;
    dir_ = calc_->dir;
  }
  std::string Write(const char* name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  void LoadApp(const std::string& path) {
    Ui().file_answer = path;
    app_->MainFrame()->OnCommand(Cmd::kLoadApplication);
  }

  testing::RecordingUi& Ui() { return calc_->ui; }
  std::unique_ptr<testing::SimulationsApp> calc_;
  CSimApp* app_ = nullptr;
  SimulationLifecycle* sims_ = nullptr;
  fs::path dir_;
};

TEST_P(AppLoad, DemoApplicationLandsOnFreePagesAndIsFoundAgain) {
  const sim::ModelInfo& model = Models()[GetParam()];
  Ui().model_answer = GetParam();
  app_->OnFileNew();
  ASSERT_TRUE(sims_->State().document);
  sim::Simulator& sim = sims_->Open()->Machine();
  const int32_t first = model.appFirst, next = model.appFirst + model.appStep;
  // Our firmware's system is marked loaded on the K5 family only.
  if (model.systemMark) EXPECT_EQ(sim.m_flash.Peek(0x20000), 0xFE);

  const std::string a = Write("demo.hex", PaddedDemo('O')), b = Write("demp.hex", PaddedDemo('P'));
  LoadApp(a);
  EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0];
  ASSERT_FALSE(Ui().open_dialogs.empty());
  EXPECT_EQ(Ui().open_dialogs.back().first, "Load Application");
  EXPECT_EQ(Ui().open_dialogs.back().second.front(),
            "Flash Application (.app;.hex;.q5k;.k3k;.sld) (*.app *.hex *.q5k *.k3k *.sld)");
  EXPECT_EQ(NameAt(sim, first), "QWDEMO");
  EXPECT_EQ(sims_->Open()->Doc().AppPath(), (dir_ / "demo").string());
  // The status bar says where it went.
  char where[64];
  std::snprintf(where, sizeof where, "Application demo.hex loaded on flash page 0x%02X", first);
  EXPECT_EQ(app_->MainFrame()->MessagePane()->text().toStdString(), where);
  LoadApp(b);
  EXPECT_EQ(NameAt(sim, next), "QWDEMP") << "the next free page, " << (model.appStep < 0 ? "downward" : "upward");
  // The page search finds QWDEMO again: loading it replaces it (the other
  // application closes the gap) instead of adding a copy.
  LoadApp(a);
  EXPECT_EQ(NameAt(sim, first), "QWDEMP");
  EXPECT_EQ(NameAt(sim, next), "QWDEMO");
  EXPECT_EQ(sim.m_flash.Peek(static_cast<uint32_t>(next + model.appStep) * 0x4000), 0xFF);
  EXPECT_TRUE(Ui().messages.empty());

  // An operating-system image is no application: refused, flash unchanged.
  const uint8_t page0 = sim.m_flash.Peek(0);
  LoadApp(std::string(simtest::FirmwareFor(model.key).files->hexPath));
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0], kNoAppHeaderText);
  EXPECT_EQ(sim.m_flash.Peek(0), page0);
  EXPECT_EQ(NameAt(sim, first), "QWDEMP");
}

// The debugger file ends its application path at a line end, so a file whose
// path holds one cannot be its application: the user is told, the path kept.
TEST_P(AppLoad, AnApplicationPathWithALineBreakIsRefusedWithAMessage) {
  Ui().model_answer = GetParam();
  app_->OnFileNew();
  ASSERT_TRUE(sims_->State().document);
  const std::string good = Write("demo.hex", PaddedDemo('O'));
  LoadApp(good);
  ASSERT_TRUE(Ui().messages.empty());
  const std::string odd = Write("de\nmp.hex", PaddedDemo('P'));
  LoadApp(odd);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0], std::string(kPathLineBreakText) + "\n" + odd);
  EXPECT_EQ(sims_->Open()->Doc().AppPath(), (dir_ / "demo").string());
}

INSTANTIATE_TEST_SUITE_P(Models, AppLoad, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace calcdbg
