// Load RAM File from the user's side, through Calcdbg's own simulations: the
// file dialog, the transfer on a worker thread behind a progress dialog that
// keeps the windows alive, Cancel, and the link module's text when the
// transfer fails. In the first tests the link module is a double and the
// stream the real simulator stream module over a link server double; the
// last ones take the real road into our firmware. The progress dialog leaves
// a screenshot in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/loading/send_file_command.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "idl/link.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "link/hostvar/link_var.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "sim/link/sim_link.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

// Writes `packets` packets of 100 bytes; each waits until the test lets it go.
struct Script {
  int32_t packets = 3;
  HRESULT result = S_OK;
  std::atomic<int32_t> allowed{1000};
  std::atomic<int32_t> written{0};
  std::atomic<bool> ran_on_ui_thread{false};
  int made = 0;
};

class ScriptedModule final : public SenderLinkModule {
 public:
  explicit ScriptedModule(Script& s) : s_(s) {}
  void AdviseModule() override {}
  HRESULT SetStream(ISeqStream* stream) override {
    stream_ = ComPtr<ISeqStream>(stream);
    return S_OK;
  }
  HRESULT GetInfoInsideFile(const std::string&, std::string* name, int32_t* type) override {
    *name = "PRGM";
    *type = QW_Program;
    return S_OK;
  }
  HRESULT SendVariable(IVar*) override {
    if (QThread::currentThread() == QApplication::instance()->thread()) s_.ran_on_ui_thread = true;
    uint8_t packet[100] = {};
    for (int32_t i = 0; i < s_.packets; ++i) {
      while (s_.written.load() >= s_.allowed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      int32_t n = 0;
      if (HRESULT hr = stream_->Write(packet, 100, &n); FAILED(hr)) return hr;
      ++s_.written;
    }
    if (FAILED(s_.result)) platform::SetErrorDescription("The calculator's memory is full.");
    return s_.result;
  }

 private:
  Script& s_;
  ComPtr<ISeqStream> stream_;
};


class SendFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Status(), S_OK);
    // Served before Calcdbg starts, so its creations find this double first.
    ASSERT_EQ(registry_.Serve(platform::ClassFactory<emulink_testing::SinkLink>::Create().Get()), S_OK);
    StartCalcdbg();
    dir_ = registry_.Dir();
    file_ = (dir_ / "PRGM.q5p").string();
    std::ofstream(file_) << std::string(300, 'x');
    calc_->ui.file_answer = file_;
    // A link module that follows the script.
    calc_->app->Commands().SetLinkModules([this](const std::string&, std::unique_ptr<SenderLinkModule>* out) {
      ++script_.made;
      *out = std::make_unique<ScriptedModule>(script_);
      return S_OK;
    });
    sim_ = &calc_->sims->Open()->Machine();
    sim_->SetCableLink(true);
  }
  void TearDown() override { calc_.reset(); }

  // Calcdbg with a QW-K5 Plus simulation open (File New).
  void StartCalcdbg() {
    calc_ = std::make_unique<testing::SimulationsApp>("send", std::initializer_list<const char*>{"QWK5Plus.clc"});
    ASSERT_TRUE(calc_->app->InitInstance({}));
    calc_->ui.model_answer = 0;
    ASSERT_TRUE(calc_->app->RunCommand(Cmd::kFileNew));
    ASSERT_NE(calc_->sims->Open(), nullptr);
  }
  bool Run(Cmd id) { return calc_->app->RunCommand(id); }

  QProgressDialog* Dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }

  emulink_testing::StreamRegistry registry_;
  std::unique_ptr<testing::SimulationsApp> calc_;
  sim::Simulator* sim_ = nullptr;
  fs::path dir_;
  std::string file_;
  Script script_;
};

TEST_F(SendFileTest, TheTransferRunsOffTheUiThreadBehindItsProgressDialog) {
  script_.allowed = 1;  // the first packet goes, then the module waits for the test
  bool seen = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    QProgressDialog* d = Dialog();
    if (!d || script_.written.load() < 1) return;
    // The event loop runs while the transfer waits: the dialog paints.
    if (!seen && d->value() == 33) {
      seen = true;
      EXPECT_EQ(d->windowTitle(), kSendProgressTitle);
      EXPECT_FALSE(sim_->IsCableLinkOn());  // the cable bridge is off meanwhile
      const QString shots = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
      QDir().mkpath(shots);
      EXPECT_TRUE(d->grab().toImage().save(shots + "/load_ram_file_progress.png"));
      script_.allowed = 1000;
    }
  });
  probe.start(10);
  ASSERT_TRUE(Run(Cmd::kLoadRamFile));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(script_.ran_on_ui_thread.load());
  EXPECT_EQ(script_.written.load(), 3);
  EXPECT_TRUE(calc_->ui.messages.empty());
  EXPECT_TRUE(sim_->IsCableLinkOn());
  EXPECT_FALSE(Dialog());
}

TEST_F(SendFileTest, AFailedTransferShowsTheLinkModulesText) {
  script_.result = static_cast<HRESULT>(0x8C020006);
  for (Cmd id : {Cmd::kLinkSendRamFile, Cmd::kLinkSendApplication}) {
    calc_->ui.messages.clear();
    ASSERT_TRUE(Run(id));
    EXPECT_EQ(calc_->ui.messages, std::vector<std::string>{"The calculator's memory is full. (0x8C020006)"});
  }
}

TEST_F(SendFileTest, CancelStopsTheTransferAndSaysNothing) {
  script_.packets = 1000;
  script_.allowed = 2;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    QProgressDialog* d = Dialog();
    if (!d || script_.written.load() < 2) return;
    if (auto* cancel = d->findChild<QPushButton*>(); cancel && cancel->isVisible()) {
      cancel->click();
      script_.allowed = 1000;  // the module goes on until the stream refuses
    }
  });
  probe.start(10);
  ASSERT_TRUE(Run(Cmd::kLoadRamFile));
  EXPECT_LT(script_.written.load(), 1000);
  EXPECT_TRUE(calc_->ui.messages.empty());
  EXPECT_TRUE(sim_->IsCableLinkOn());
}

TEST_F(SendFileTest, CancellingTheFileDialogMakesNothing) {
  calc_->ui.file_answer.reset();
  ASSERT_TRUE(Run(Cmd::kLoadRamFile));
  ASSERT_FALSE(calc_->ui.open_dialogs.empty());
  EXPECT_EQ(calc_->ui.open_dialogs.back().first, "Load File");
  EXPECT_EQ(script_.made, 0);
  // Without a document the command does nothing at all.
  ASSERT_TRUE(Run(Cmd::kFileClose));
  calc_->ui.open_dialogs.clear();
  EXPECT_FALSE(Run(Cmd::kLoadRamFile));
  EXPECT_TRUE(calc_->ui.open_dialogs.empty());
}

// The real road: our firmware in Calcdbg's own simulation, K5Xfer and
// Emulink from their libraries, Calcdbg's own link server.
class SendToMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Status(), S_OK);
    dir_ = registry_.Dir();
    calc_ = std::make_unique<testing::SimulationsApp>("sendfw", std::initializer_list<const char*>{"QWK5Plus.clc"});
    ASSERT_TRUE(calc_->app->InitInstance({}));
    calc_->ui.model_answer = 0;
    ASSERT_TRUE(calc_->app->RunCommand(Cmd::kFileNew));
    ASSERT_NE(calc_->sims->Open(), nullptr);
    sim_ = &calc_->sims->Open()->Machine();
    ASSERT_EQ(platform::CreateInstance(kK5XferProgId, &link_), S_OK);
  }
  void TearDown() override {
    link_.Reset();
    calc_.reset();
  }
  bool Run(Cmd id) { return calc_->app->RunCommand(id); }

  emulink_testing::StreamRegistry registry_;
  fs::path dir_;
  std::unique_ptr<testing::SimulationsApp> calc_;
  sim::Simulator* sim_ = nullptr;
  ComPtr<ILink> link_;
};

TEST_F(SendToMachineTest, LoadRamFilePutsTheFilesProgramIntoTheCalculator) {
  const fs::path file = dir_ / "GREET.q5p";
  {
    auto v = LinkVar::New();
    ASSERT_EQ(v->Create(platform::Bstr("QWK5Plus"), QW_Program, platform::Bstr("GREET"),
                        platform::Variant(platform::Bstr("Disp \"HI THERE\"")), 0, 0, 0),
              S_OK);
    v->SetFile(platform::Bstr(file.string()));
    ASSERT_EQ(link_->SaveVariable(v.Get()), S_OK);
  }
  calc_->ui.file_answer = file.string();
  ASSERT_TRUE(Run(Cmd::kLoadRamFile));
  EXPECT_TRUE(calc_->ui.messages.empty()) << calc_->ui.messages.front();

  // The calculator now holds it: asked for it by name, it gives it back.
  ComPtr<ISeqStream> stream;
  ASSERT_EQ(platform::CreateInstance("Emulink.EmulinkStream", &stream), S_OK);
  ASSERT_EQ(stream->AdvisePort("QWK5PlusSim.Link"), S_OK);
  ASSERT_EQ(link_->SetStream(stream.Get()), S_OK);
  auto back = LinkVar::New();
  back->SetType(QW_Program);
  back->SetName(platform::Bstr("GREET"));
  ASSERT_EQ(link_->GetVariable(back.Get()), S_OK);
  platform::Variant value;
  ASSERT_EQ(back->GetValue(&value), S_OK);
  ASSERT_TRUE(value.AsBstr());
  EXPECT_EQ(value.AsBstr()->Str(), "Disp \"HI THERE\"");
}

TEST_F(SendToMachineTest, AFileTheLinkModuleCannotReadShowsItsText) {
  const fs::path bad = dir_ / "BROKEN.q5p";
  std::ofstream(bad) << "**QW-K5**\x1a\x0a" << std::string(60, '\0');
  calc_->ui.file_answer = bad.string();
  const uint8_t cable = sim_->IsCableLinkOn();
  ASSERT_TRUE(Run(Cmd::kLoadRamFile));
  ASSERT_EQ(calc_->ui.messages.size(), 1u);
  EXPECT_NE(calc_->ui.messages[0].find("(0x"), std::string::npos) << calc_->ui.messages[0];
  EXPECT_EQ(sim_->IsCableLinkOn(), cable);
}

}  // namespace
}  // namespace calcdbg
