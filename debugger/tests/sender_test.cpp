// The link-file sender's road with a link module double: the order of its
// calls, what the variable object carries, the machine switches put back
// whatever happens, the failure texts, progress and cancel. The stream is the
// real simulator stream module over a link server double.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "debugger/core/loading/link_file_sender.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

struct Seen {
  std::vector<std::string> calls;
  int32_t type = -1;
  std::string name, file;
  uint8_t memory = 0xFF;
  uint8_t cable_during = 0xFF, halt_fast_during = 0xFF;
  std::vector<int32_t> percents;
};

class FakeModule final : public SenderLinkModule {
 public:
  FakeModule(Seen& seen, CLinkFileSender*& sender, TransferSwitches sw) : seen_(seen), sender_(sender), sw_(sw) {}
  HRESULT info_result = S_OK, send_result = S_OK;
  int32_t packets = 4, packet_size = 256, cancel_after = -1;

  void AdviseModule() override { seen_.calls.push_back("AdviseModule"); }
  HRESULT SetStream(ISeqStream* stream) override {
    seen_.calls.push_back(stream ? "SetStream" : "SetStream(null)");
    stream_ = ComPtr<ISeqStream>(stream);
    return S_OK;
  }
  HRESULT GetInfoInsideFile(const std::string& path, std::string* name, int32_t* type) override {
    seen_.calls.push_back("GetInfoInsideFile " + fs::path(path).filename().string());
    if (FAILED(info_result)) {
      platform::SetErrorDescription("The file is not a variable file of this calculator.");
      return info_result;
    }
    *name = "PRGM";
    *type = QW_Program;
    return S_OK;
  }
  HRESULT SendVariable(IVar* var) override {
    seen_.calls.push_back("SendVariable");
    var->GetType(&seen_.type);
    platform::Bstr s;
    var->GetName(&s);
    seen_.name = s.Str();
    var->GetFile(&s);
    seen_.file = s.Str();
    var->GetMemoryType(&seen_.memory);
    seen_.cable_during = sw_.cable_link->load();
    seen_.halt_fast_during = sw_.halt_fast->load();
    std::vector<uint8_t> packet(static_cast<size_t>(packet_size));
    for (int32_t i = 0; i < packets; ++i) {
      if (i == cancel_after) sender_->Cancel();
      int32_t n = 0;
      if (HRESULT hr = stream_->Write(packet.data(), packet_size, &n); FAILED(hr)) return hr;
      seen_.percents.push_back(sender_->Percent());
    }
    if (FAILED(send_result)) platform::SetErrorDescription("The calculator refused the variable.");
    return send_result;
  }

 private:
  Seen& seen_;
  CLinkFileSender*& sender_;
  TransferSwitches sw_;
  ComPtr<ISeqStream> stream_;
};

class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Status(), S_OK);
    ASSERT_EQ(registry_.Serve(platform::ClassFactory<emulink_testing::SinkLink>::Create().Get()), S_OK);
    file_ = (registry_.Dir() / "PRGM.q5p").string();
    std::ofstream(file_) << std::string(1024, 'x');  // the module double never reads it
  }
  // A sender over a fresh module double that `setup` may script.
  std::unique_ptr<CLinkFileSender> Sender(std::function<void(FakeModule&)> setup = {}, HRESULT make = S_OK) {
    auto sender = std::make_unique<CLinkFileSender>(
        "QWK5Plus", switches_, [this, setup, make](const std::string& key, std::unique_ptr<SenderLinkModule>* out) {
          seen_.calls.push_back("make " + key);
          if (FAILED(make)) return make;
          auto m = std::make_unique<FakeModule>(seen_, current_, switches_);
          if (setup) setup(*m);
          *out = std::move(m);
          return S_OK;
        });
    current_ = sender.get();
    return sender;
  }
  void ExpectSwitchesBack() {
    EXPECT_EQ(cable_.load(), 1);
    EXPECT_EQ(halt_fast_.load(), 0);
  }

  emulink_testing::StreamRegistry registry_;
  std::string file_;
  std::atomic<uint8_t> cable_{1}, halt_fast_{0};
  TransferSwitches switches_{&cable_, &halt_fast_};
  Seen seen_;
  CLinkFileSender* current_ = nullptr;
};

TEST_F(SenderTest, ARamProgramGoesThroughTheModuleWithTheCableOffAndFastHalt) {
  auto sender = Sender();
  ASSERT_TRUE(sender->SendRamProgram(file_)) << sender->ErrorText();
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"make QWK5Plus", "AdviseModule", "SetStream",
                                                   "GetInfoInsideFile PRGM.q5p", "SendVariable"}));
  EXPECT_EQ(seen_.type, QW_Program);
  EXPECT_EQ(seen_.name, "PRGM");
  EXPECT_EQ(seen_.file, file_);
  EXPECT_EQ(seen_.memory, 0);
  EXPECT_EQ(seen_.cable_during, 0);
  EXPECT_EQ(seen_.halt_fast_during, 1);
  ExpectSwitchesBack();
  // Progress over the file's 1024 bytes, 256 at a time.
  EXPECT_EQ(seen_.percents, (std::vector<int32_t>{25, 50, 75, 100}));
  EXPECT_EQ(sender->Percent(), 100);
}

TEST_F(SenderTest, AnApplicationIsMarkedArchived) {
  auto sender = Sender();
  ASSERT_TRUE(sender->SendApplication(file_));
  EXPECT_EQ(seen_.memory, 0x80);
}

TEST_F(SenderTest, TheModelKeyChoosesTheModule) {
  for (const char* key : {"QWK3", "QWK5pg"}) {
    seen_.calls.clear();
    CLinkFileSender sender(key, switches_, [this](const std::string& k, std::unique_ptr<SenderLinkModule>* out) {
      seen_.calls.push_back("make " + k);
      *out = std::make_unique<FakeModule>(seen_, current_, switches_);
      return S_OK;
    });
    current_ = &sender;
    ASSERT_TRUE(sender.SendRamProgram(file_));
    EXPECT_EQ(seen_.calls.front(), std::string("make ") + key);
  }
}

TEST_F(SenderTest, EveryFailureEndsTheTransferWithItsTextAndTheSwitchesBack) {
  struct Case {
    const char* what;
    std::function<void(FakeModule&)> setup;
    HRESULT make;
    bool unregister_link_server;
    HRESULT result;
    const char* text;
    std::vector<std::string> calls;
  } cases[] = {
      {"module cannot be made", {}, REGDB_E_CLASSNOTREG, false, REGDB_E_CLASSNOTREG,
       "The link module for this calculator could not be created (0x80040154)", {"make QWK5Plus"}},
      {"link server unreachable", {}, S_OK, true, REGDB_E_CLASSNOTREG,
       "The simulator's link server could not be reached (0x80040154)", {"make QWK5Plus", "AdviseModule"}},
      {"file unreadable", [](FakeModule& m) { m.info_result = E_INVALIDARG; }, S_OK, false, E_INVALIDARG,
       "The file is not a variable file of this calculator. (0x80070057)",
       {"make QWK5Plus", "AdviseModule", "SetStream", "GetInfoInsideFile PRGM.q5p"}},
      {"calculator refuses", [](FakeModule& m) { m.send_result = static_cast<HRESULT>(0x8C020005); }, S_OK, false,
       static_cast<HRESULT>(0x8C020005), "The calculator refused the variable. (0x8C020005)",
       {"make QWK5Plus", "AdviseModule", "SetStream", "GetInfoInsideFile PRGM.q5p", "SendVariable"}},
  };
  for (const Case& c : cases) {
    seen_ = {};
    if (c.unregister_link_server) registry_.StopServing();
    auto sender = Sender(c.setup, c.make);
    EXPECT_FALSE(sender->SendRamProgram(file_)) << c.what;
    EXPECT_EQ(sender->Result(), c.result) << c.what;
    EXPECT_EQ(sender->ErrorText(), c.text) << c.what;
    EXPECT_EQ(seen_.calls, c.calls) << c.what;
    ExpectSwitchesBack();
    if (c.unregister_link_server)
      ASSERT_EQ(registry_.Serve(platform::ClassFactory<emulink_testing::SinkLink>::Create().Get()), S_OK);
  }
}

TEST_F(SenderTest, CancelStopsTheModuleAtItsNextStreamCall) {
  auto sender = Sender([](FakeModule& m) {
    m.packets = 10;
    m.cancel_after = 2;
  });
  EXPECT_FALSE(sender->SendRamProgram(file_));
  EXPECT_TRUE(sender->Cancelled());
  EXPECT_EQ(sender->Result(), E_ABORT);
  EXPECT_EQ(sender->ErrorText(), kCancelledText);
  EXPECT_EQ(seen_.percents.size(), 2u);  // the third write was refused
  ExpectSwitchesBack();
}

TEST(RamFileFilters, TheModelsOwnFilesComeFirst) {
  EXPECT_EQ(RamFileFilters("QWK3"), (std::vector<std::string>{"Ram Program (*.q3?;*.k3?)", "Ram Program (*.q5?;*.k5?)",
                                                              "All Files (*.*)"}));
  for (const char* key : {"QWK5Plus", "QWK5pg"})
    EXPECT_EQ(RamFileFilters(key), (std::vector<std::string>{"Ram Program (*.q5?;*.k5?)", "Ram Program (*.q3?;*.k3?)",
                                                             "All Files (*.*)"}));
}

TEST(LinkModuleProgId, EachModelTalksThroughItsOwnModule) {
  EXPECT_STREQ(LinkModuleProgId("QWK5Plus"), "K5Xfer.K5Xfer");
  EXPECT_STREQ(LinkModuleProgId("QWK5pg"), "K5Xfer.K5Xfer");
  EXPECT_STREQ(LinkModuleProgId("QWK3"), "K3Xfer.K3Xfer");
  EXPECT_STREQ(LinkModuleProgId("qwk3"), "K5Xfer.K5Xfer") << "a key that names no model";
}

}  // namespace
}  // namespace calcdbg
