// The simulator stream end to end: the stream module loaded by ProgID from
// its library, Calcdbg's link server over our firmware on the simulated
// machine, and the link protocol's send and get transactions through the
// stream. Once with the link server in this process (as inside Calcdbg), once
// from this process to a machine served by another program through the
// local socket.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/common/link_errors.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/number_vars.h"
#include "link/vars/text_vars.h"
#include "platform/classes.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "platform/errorinfo.h"
#include "sim/link/sim_link.h"
#include "sim/testing/simulator_fixture.h"

namespace {

using namespace qwlink;
using Bytes = std::vector<uint8_t>;

struct Where {
  const char* model;
  bool other_process;
};

std::string Name(const ::testing::TestParamInfo<Where>& info) {
  return std::string(info.param.model) + (info.param.other_process ? "_OtherProcess" : "_InProcess");
}

class EmulinkEndToEnd : public ::testing::TestWithParam<Where> {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Status(), S_OK);
    fw_ = simtest::FirmwareFor(GetParam().model);
    ASSERT_TRUE(fw_.files);
    if (GetParam().other_process) {
      ::setenv("QW_EMULINK_TEST_MODEL", GetParam().model, 1);
    } else {
      // Inside Calcdbg: the current machine and the registered class object.
      sim_ = simtest::BootedMachine(GetParam().model, fw_);
      ASSERT_TRUE(sim_);
      sim::SetCurrentLinkMachine(sim_.get());
      ASSERT_EQ(registry_.Serve(sim::CreateSimLinkClassObject().Get()), S_OK);
    }
    ASSERT_EQ(platform::CreateInstance("Emulink.EmulinkStream", &stream_), S_OK);
    const HRESULT hr = stream_->AdvisePort("QWK5PlusSim.Link");
    const auto info = platform::GetErrorInfo();
    ASSERT_EQ(hr, S_OK) << (info ? info->description : "");
  }
  void TearDown() override {
    if (stream_) stream_->Close();
    stream_.Reset();
    registry_.StopServing();
    sim::SetCurrentLinkMachine(nullptr);
    sim_.reset();
    ::unsetenv("QW_EMULINK_TEST_MODEL");
  }

  HRESULT Run(int32_t kind, CCalcVar& var) {
    std::unique_ptr<CLinkTransaction> t;
    HRESULT hr = CreateTransaction(MainModel(), 0x73, kind, stream_.Get(), t);
    if (FAILED(hr)) return hr;
    t->SetVariable(CLinkTransaction::Lend(var));
    hr = t->Execute();
    t->SetVariable(nullptr);
    return hr;
  }

  emulink_testing::StreamRegistry registry_{QW_EMULINK_SIM_SERVER};
  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
  ComPtr<ISeqStream> stream_;
};

template <class T>
std::unique_ptr<T> Named(const char* name) {
  auto v = std::make_unique<T>(MainModel());
  EXPECT_EQ(v->SetNameText(name), S_OK);
  return v;
}

Bytes Of(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST_P(EmulinkEndToEnd, AProgramAListAndARealGoInAndComeBackByteForByte) {
  CProgramVar program(MainModel());
  std::string text;
  for (int i = 0; i < 40; ++i) text += (i ? ":Disp \"LINE " : "Disp \"LINE ") + std::to_string(i) + "\"";
  ASSERT_EQ(program.InitText("EMUTEST", text), S_OK);
  CRealListVar list(MainModel());
  ASSERT_EQ(list.Init("L1", std::vector<double>{3.25, -1, 1e99, 0}), S_OK);
  CRealVar real(MainModel());
  ASSERT_EQ(real.Init("B", 6.02214076e23), S_OK);
  for (CCalcVar* v : std::initializer_list<CCalcVar*>{&program, &list, &real})
    ASSERT_EQ(Run(KIND_SEND_VAR, *v), S_OK) << v->GetNameText();

  auto program_back = Named<CProgramVar>("EMUTEST");
  auto list_back = Named<CRealListVar>("L1");
  auto real_back = Named<CRealVar>("B");
  const std::pair<CCalcVar*, CCalcVar*> pairs[] = {
      {&program, program_back.get()}, {&list, list_back.get()}, {&real, real_back.get()}};
  for (auto [sent, back] : pairs) {
    ASSERT_EQ(Run(KIND_GET_VAR, *back), S_OK) << sent->GetNameText();
    EXPECT_EQ(Of(back->GetEntryData()), Of(sent->GetEntryData())) << sent->GetNameText();
    EXPECT_EQ(Of(back->GetEntryHeader()), Of(sent->GetEntryHeader())) << sent->GetNameText();
  }
  // A variable the calculator does not hold is refused, not hung on.
  auto missing = Named<CRealVar>("Z");
  EXPECT_EQ(Run(KIND_GET_VAR, *missing), LINK_E_GET_REFUSED);
}

INSTANTIATE_TEST_SUITE_P(Models, EmulinkEndToEnd,
                         ::testing::Values(Where{"QWK5Plus", false}, Where{"QWK5pg", false},
                                           Where{"QWK5Plus", true}, Where{"QWK5pg", true}),
                         Name);

}  // namespace
