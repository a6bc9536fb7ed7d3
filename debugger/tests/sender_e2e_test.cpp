// Load RAM File end to end: variable files made by the link module, sent by
// the sender through K5Xfer and Emulink (both from their libraries by ProgID)
// into our firmware on the simulated machine, and got back the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "debugger/core/loading/link_file_sender.h"
#include "debugger/tests/sample_var_files.h"
#include "idl/link.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "link/hostvar/link_var.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "sim/link/sim_link.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
using platform::Bstr;
using platform::Variant;

class SenderEndToEnd : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Status(), S_OK);
    fw_ = simtest::FirmwareFor(GetParam());
    sim_ = simtest::BootedMachine(GetParam(), fw_);
    ASSERT_TRUE(sim_);
    sim::SetCurrentLinkMachine(sim_.get());
    ASSERT_EQ(registry_.Serve(sim::CreateSimLinkClassObject().Get()), S_OK);
    // The test's own link object, to make the files and read the calculator.
    ASSERT_EQ(platform::CreateInstance(kK5XferProgId, &link_), S_OK);
    ComPtr<ISeqStream> stream;
    ASSERT_EQ(platform::CreateInstance(kEmulinkStreamProgId, &stream), S_OK);
    ASSERT_EQ(stream->AdvisePort(kSimLinkPort), S_OK);
    ASSERT_EQ(link_->SetStream(stream.Get()), S_OK);
  }
  void TearDown() override {
    link_.Reset();
    registry_.StopServing();
    sim::SetCurrentLinkMachine(nullptr);
    sim_.reset();
  }

  fs::path Save(int32_t type, const char* name, const Variant& value, const char* file) {
    auto v = LinkVar::New();
    EXPECT_EQ(v->Create(Bstr("QWK5Plus"), type, Bstr(name), value, 0, 0, 0), S_OK) << name;
    const fs::path path = dir_ / file;
    v->SetFile(Bstr(path.string()));
    EXPECT_EQ(link_->SaveVariable(v.Get()), S_OK) << name;
    return path;
  }
  // The calculator's copy of a variable as a file.
  fs::path Fetch(int32_t type, const char* name, const char* file) {
    auto v = LinkVar::New();
    v->SetType(type);
    v->SetName(Bstr(name));
    const fs::path path = dir_ / file;
    v->SetFile(Bstr(path.string()));
    const HRESULT hr = link_->GetVariable(v.Get());
    const auto info = platform::GetErrorInfo();
    EXPECT_EQ(hr, S_OK) << name << ": " << (info ? info->description : "");
    return path;
  }
  CLinkFileSender Sender() { return CLinkFileSender(GetParam(), MachineTransferSwitches(*sim_), MakeLinkModule); }

  emulink_testing::StreamRegistry registry_;
  const fs::path& dir_ = registry_.Dir();
  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
  ComPtr<ILink> link_;
};

TEST_P(SenderEndToEnd, AProgramAListAndARealGoInThroughTheLinkModule) {
  sim_->SetCableLink(true);  // the bridge was on before the command
  sim_->m_cpu.m_bHaltFast = 0;
  for (const testing::SampleVarFile& f : testing::SampleVarFiles()) {
    const fs::path path = Save(f.type, f.name, f.value, f.file);
    CLinkFileSender sender = Sender();
    ASSERT_TRUE(sender.SendRamProgram(path.string())) << f.name << ": " << sender.ErrorText();
    EXPECT_EQ(sender.Percent(), 100);
    EXPECT_TRUE(sim_->IsCableLinkOn());
    EXPECT_EQ(sim_->m_cpu.m_bHaltFast.load(), 0);
    sim_->SetCableLink(false);  // the test's own link object talks to the machine
    sim_->m_cpu.m_bHaltFast = 1;
    testing::ExpectSameVariableFile(path, Fetch(f.type, f.name, (std::string("back ") + f.file).c_str()));
    sim_->SetCableLink(true);
    sim_->m_cpu.m_bHaltFast = 0;
  }
}

TEST_P(SenderEndToEnd, AFileTheModuleCannotReadSendsNothingAndSaysWhy) {
  const fs::path bad = dir_ / "bad.q5p";
  std::ofstream(bad) << "not a variable file";
  CLinkFileSender sender = Sender();
  EXPECT_FALSE(sender.SendRamProgram(bad.string()));
  // The module's text, or the sender's own naming the file, with the code.
  char code[16];
  std::snprintf(code, sizeof code, "(0x%08X)", static_cast<uint32_t>(sender.Result()));
  EXPECT_TRUE(FAILED(sender.Result()));
  EXPECT_GT(sender.ErrorText().size(), std::string(code).size() + 1);
  EXPECT_TRUE(sender.ErrorText().ends_with(code)) << sender.ErrorText();
}

INSTANTIATE_TEST_SUITE_P(MainFamily, SenderEndToEnd, ::testing::Values("QWK5Plus", "QWK5pg"));

}  // namespace
}  // namespace calcdbg
