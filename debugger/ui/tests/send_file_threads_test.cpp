// Load RAM File from the user's side: the file dialog, the transfer on a
// worker thread behind a progress dialog that keeps the windows alive, Cancel,
// and the link module's text when the transfer fails. The link module is a
// double; the stream is the real simulator stream module over a link server
// double. The progress dialog leaves a screenshot in the build folder.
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

#include "debugger/ui/send_file_command.h"
#include "debugger/ui/tests/ui_fixture.h"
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
using testing::RecordingUi;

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


// A QW-K5 Plus document as far as these commands look: its model key and
// what LinkSend gives.
class QWK5PlusSession : public SimSession {
 public:
  AppState State() const override { return {}; }
  std::string ModelKey() const override { return "QWK5Plus"; }
  bool NewSimulation(const ModelInfo&) override { return false; }
  bool OpenDocument(const std::string&) override { return false; }
  void CloseDocument() override {}
  void EndSimulation() override {}
  void Execute(Cmd) override {}
  LcdImageSource* Lcd() override { return nullptr; }
  void OnKey(int, bool, bool) override {}
  void SetDisplayShown(bool) override {}
};

class SendFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Status(), S_OK);
    ASSERT_EQ(registry_.Serve(platform::ClassFactory<emulink_testing::SinkLink>::Create().Get()), S_OK);
    dir_ = registry_.Dir();
    file_ = (dir_ / "PRGM.q5p").string();
    std::ofstream(file_) << std::string(300, 'x');
    ui_.file_answer = file_;
  }

  // A session whose link modules follow the script.
  class Session final : public QWK5PlusSession {
   public:
    Session(Script& s, std::atomic<uint8_t>* cable) : s_(s), cable_(cable) {}
    LinkSendSources LinkSend() override {
      LinkSendSources src;
      src.switches.cable_link = cable_;
      src.modules = [this](const std::string&, std::unique_ptr<SenderLinkModule>* out) {
        ++s_.made;
        *out = std::make_unique<ScriptedModule>(s_);
        return S_OK;
      };
      return src;
    }

   private:
    Script& s_;
    std::atomic<uint8_t>* cable_;
  };

  QProgressDialog* Dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }

  emulink_testing::StreamRegistry registry_;
  fs::path dir_;
  std::string file_;
  RecordingUi ui_;
  Script script_;
  std::atomic<uint8_t> cable_{1};
  Session session_{script_, &cable_};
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
      EXPECT_EQ(cable_.load(), 0);  // the cable bridge is off meanwhile
      const QString shots = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
      QDir().mkpath(shots);
      EXPECT_TRUE(d->grab().toImage().save(shots + "/load_ram_file_progress.png"));
      script_.allowed = 1000;
    }
  });
  probe.start(10);
  ASSERT_TRUE(RunSendCommand(Cmd::kLoadRamFile, session_, ui_, nullptr));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(script_.ran_on_ui_thread.load());
  EXPECT_EQ(script_.written.load(), 3);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(cable_.load(), 1);
  EXPECT_FALSE(Dialog());
}

TEST_F(SendFileTest, AFailedTransferShowsTheLinkModulesText) {
  script_.result = static_cast<HRESULT>(0x8C020006);
  for (Cmd id : {Cmd::kLinkSendRamFile, Cmd::kLinkSendApplication}) {
    ui_.messages.clear();
    ASSERT_TRUE(RunSendCommand(id, session_, ui_, nullptr));
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"The calculator's memory is full. (0x8C020006)"});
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
  ASSERT_TRUE(RunSendCommand(Cmd::kLoadRamFile, session_, ui_, nullptr));
  EXPECT_LT(script_.written.load(), 1000);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(cable_.load(), 1);
}

TEST_F(SendFileTest, CancellingTheFileDialogMakesNothing) {
  ui_.file_answer.reset();
  ASSERT_TRUE(RunSendCommand(Cmd::kLoadRamFile, session_, ui_, nullptr));
  EXPECT_EQ(script_.made, 0);
  // Other commands, and sessions without a machine, are not this command's.
  EXPECT_FALSE(RunSendCommand(Cmd::kLoadOs, session_, ui_, nullptr));
  NoSimulation none;
  EXPECT_FALSE(RunSendCommand(Cmd::kLoadRamFile, none, ui_, nullptr));
}

// The real road: our firmware on a simulated machine, K5Xfer and Emulink from
// their libraries.
class SendToMachineTest : public SendFileTest {
 protected:
  class MachineSession final : public QWK5PlusSession {
   public:
    explicit MachineSession(Simulator& sim) : sim_(sim) {}
    LinkSendSources LinkSend() override { return {MachineTransferSwitches(sim_), MakeLinkModule}; }

   private:
    Simulator& sim_;
  };

  void SetUp() override {
    SendFileTest::SetUp();
    ASSERT_EQ(registry_.Library(QW_K5XFER_LIBRARY).Status(), S_OK);
    fw_ = simtest::FirmwareFor("QWK5Plus");
    auto booted = simtest::BootedMachine("QWK5Plus", fw_);
    ASSERT_TRUE(booted);
    // As in Calcdbg: the machine session owns the machine, makes it the link
    // server's current one and steps it on its run thread only.
    machine_ = std::make_unique<sim::MachineSession>(std::move(booted), host_);
    sim_ = machine_->Machine();
    machine_->MakeCurrentLinkMachine();
    ASSERT_EQ(registry_.Serve(sim::CreateSimLinkClassObject().Get()), S_OK);
    ASSERT_EQ(platform::CreateInstance(kK5XferProgId, &link_), S_OK);
    machine_session_ = std::make_unique<MachineSession>(*sim_);
  }
  void TearDown() override {
    link_.Reset();
    machine_session_.reset();
    registry_.StopServing();
    machine_.reset();
  }
  MachineSession& session_of_machine() { return *machine_session_; }

  class QuietHost final : public sim::SessionHost {
    void ShowRunMessage(const std::string&) override {}
    void PostStopped(const sim::StopRecord&) override {}
  } host_;
  simtest::Firmware fw_;
  std::unique_ptr<sim::MachineSession> machine_;
  Simulator* sim_ = nullptr;
  std::unique_ptr<MachineSession> machine_session_;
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
  ui_.file_answer = file.string();
  ASSERT_TRUE(RunSendCommand(Cmd::kLoadRamFile, session_of_machine(), ui_, nullptr));
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();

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
  ui_.file_answer = bad.string();
  const uint8_t cable = sim_->m_bCableLink.load();
  ASSERT_TRUE(RunSendCommand(Cmd::kLoadRamFile, session_of_machine(), ui_, nullptr));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].find("(0x"), std::string::npos) << ui_.messages[0];
  EXPECT_EQ(sim_->m_bCableLink.load(), cable);
}

}  // namespace
}  // namespace calcdbg
