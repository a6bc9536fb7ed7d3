// The transactions end to end against our firmware on the real simulated
// machine, through the link server: variables sent, got back byte for byte
// and deleted, the version and the screen.
#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/everyday_transactions.h"
#include "link/vars/categorical_list_var.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/number_vars.h"
#include "link/vars/text_vars.h"
#include "link/vars/var_factory.h"
#include "sim/link/sim_link.h"
#include "sim/testing/simulator_fixture.h"

namespace qwlink {
namespace {

// The link module's stream over the link server, as a stream module gives
// it: every read or write moves what the simulated calculator takes or gives
// now; the rest stays pending for the caller's timed retry.
class SimLinkStream final : public platform::ComObject<SimLinkStream, ISeqStream> {
 public:
  explicit SimLinkStream(ISimLink* link) : link_(link) {}
  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcb) override {
    if (!pv || !pcb || *pcb < 0 || *pcb > cb) return E_INVALIDARG;
    int32_t n = cb - *pcb;
    const HRESULT hr = link_->ReceiveBytes(pv + *pcb, &n);
    *pcb += n;
    if (*pcb == cb) return S_OK;
    return SUCCEEDED(hr) || hr == E_FAIL ? E_PENDING : hr;
  }
  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcb) override {
    if (!pv || !pcb) return E_INVALIDARG;
    const HRESULT hr = link_->SendBytes(pv + *pcb, cb - *pcb);
    if (FAILED(hr)) return hr;
    *pcb = cb;
    return S_OK;
  }
  HRESULT AdvisePort(const std::string&) override { return S_OK; }
  HRESULT Close() override { return S_OK; }

 private:
  ISimLink* link_;
};

class FirmwareLink : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    fw_ = simtest::FirmwareFor(GetParam());
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::MachineWithFirmware(GetParam());
    ASSERT_TRUE(sim_);
    sim_->m_cpu.m_bHaltFast = 1;
    ASSERT_TRUE(simtest::RunToIdle(*sim_, fw_));
    sim::SetCurrentLinkMachine(sim_.get());
    ASSERT_EQ(sim::CreateSimLinkClassObject()->CreateInstance(nullptr, ISimLink::iid, link_.PutVoid()), S_OK);
    stream_ = SimLinkStream::Create(link_.Get());
  }
  void TearDown() override {
    stream_.Reset();
    link_.Reset();
    sim::SetCurrentLinkMachine(nullptr);
  }

  HRESULT RunKind(int32_t kind, CCalcVar* lend, std::unique_ptr<CLinkTransaction>* keep = nullptr) {
    std::unique_ptr<CLinkTransaction> t;
    HRESULT hr = CreateTransaction(Profile(), Profile().calc_machine_id, kind, stream_.Get(), t);
    if (FAILED(hr)) return hr;
    if (lend) t->SetVariable(CLinkTransaction::Lend(*lend));
    hr = t->Execute();
    if (lend) t->SetVariable(nullptr);
    if (keep) *keep = std::move(t);
    return hr;
  }

  const ModelProfile& Profile() const {
    return std::string_view(GetParam()) == "QWK3" ? SecondModel() : MainModel();
  }

  // The screen's picture is the LCD's: 96 columns of each row (12 of its 16
  // bytes). Text lines 1-3 show counters (ticks; on the Gilt Edition its
  // crystal timer and speed) that move on while the closing ACK is taken; the
  // title and the text area are compared.
  void ExpectScreenIsTheLcd(const CCalcVar& picture) {
    VarBitmap bitmap;
    ASSERT_GT(picture.GetPicture(bitmap), 0u);
    EXPECT_NE(bitmap.bits, std::vector<uint8_t>(768, 0));
    std::vector<uint8_t> lcd;
    for (int row = 0; row < 64; ++row)
      for (int col = 0; col < 12; ++col) lcd.push_back(sim_->m_lcd.PictureByte(row * 16 + col));
    std::vector<int> rows;
    for (int row = 0; row < 64; ++row)
      if ((row < 8 || row >= 32) &&
          !std::equal(lcd.begin() + row * 12, lcd.begin() + row * 12 + 12, bitmap.bits.begin() + row * 12))
        rows.push_back(row);
    EXPECT_TRUE(rows.empty()) << ::testing::PrintToString(rows);
  }

  simtest::Firmware fw_;
  std::unique_ptr<Simulator> sim_;
  platform::ComPtr<ISimLink> link_;
  platform::ComPtr<SimLinkStream> stream_;
};

std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

template <class T>
std::unique_ptr<T> Named(const char* name) {
  auto v = std::make_unique<T>(MainModel());
  EXPECT_EQ(v->SetNameText(name), S_OK);
  return v;
}

TEST_P(FirmwareLink, VariablesGoInComeBackAndAreDeleted) {
  CRealVar real(MainModel());
  ASSERT_EQ(real.Init("A", -2.718281828459), S_OK);
  CRealListVar list(MainModel());
  ASSERT_EQ(list.Init("L2", std::vector<double>{1, 2, 3, 4.5}), S_OK);
  CProgramVar program(MainModel());
  ASSERT_EQ(program.InitText("HELLO", "Disp \"HI\""), S_OK);
  for (CCalcVar* v : std::initializer_list<CCalcVar*>{&real, &list, &program})
    ASSERT_EQ(RunKind(KIND_SEND_VAR, v), S_OK) << v->GetNameText();

  auto real_back = Named<CRealVar>("A");
  auto list_back = Named<CRealListVar>("L2");
  auto program_back = Named<CProgramVar>("HELLO");
  const std::pair<CCalcVar*, CCalcVar*> pairs[] = {
      {&real, real_back.get()}, {&list, list_back.get()}, {&program, program_back.get()}};
  for (auto [sent, back] : pairs) {
    ASSERT_EQ(RunKind(KIND_GET_VAR, back), S_OK) << sent->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryData()), Bytes(sent->GetEntryData())) << sent->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryHeader()), Bytes(sent->GetEntryHeader())) << sent->GetNameText();
  }

  // The list in the middle goes; the program after it keeps its data.
  ASSERT_EQ(RunKind(KIND_DELETE, &list), S_OK);
  auto gone = Named<CRealListVar>("L2");
  EXPECT_EQ(RunKind(KIND_GET_VAR, gone.get()), LINK_E_GET_REFUSED);
  auto program_again = Named<CProgramVar>("HELLO");
  ASSERT_EQ(RunKind(KIND_GET_VAR, program_again.get()), S_OK);
  EXPECT_EQ(Bytes(program_again->GetEntryData()), Bytes(program.GetEntryData()));
  EXPECT_EQ(RunKind(KIND_DELETE, &list), LINK_E_CALC_ERR);
}

TEST_P(FirmwareLink, VersionAndScreen) {
  std::unique_ptr<CLinkTransaction> t;
  ASSERT_EQ(RunKind(KIND_VERSION, nullptr, &t), S_OK);
  EXPECT_GT(static_cast<CVersionTransaction*>(t.get())->OSVersion, 0.0);
  ASSERT_EQ(RunKind(KIND_SCREEN, nullptr, &t), S_OK);
  auto picture = t->GetVariable();
  ASSERT_TRUE(picture);
  ExpectScreenIsTheLcd(*picture);
}

INSTANTIATE_TEST_SUITE_P(MainFamily, FirmwareLink, ::testing::Values("QWK5Plus", "QWK5pg"));

// The QW-K3: its own packets (machine id 0x74, 13-byte entry headers, one-write
// RTS) and its own variable classes.
class SecondModelFirmwareLink : public FirmwareLink {};

TEST_P(SecondModelFirmwareLink, VariablesOfItsOwnGoInAndComeBack) {
  const ModelProfile& k3 = SecondModel();
  CProgramVar program(k3);
  ASSERT_EQ(program.InitText("HELLO", "Disp \"HI\""), S_OK);
  CRealListVar list(k3);
  ASSERT_EQ(list.Init("L_2_", std::vector<double>{1, 2, 3, 4.5}), S_OK);
  CFractionVar fraction(k3, 0x15);
  ASSERT_EQ(fraction.SetNameText("Q"), S_OK);
  ASSERT_EQ(fraction.SetData(std::vector<uint8_t>{0x15, 0x80, 0x00, 0x20, 0x00, 0x70, 0x00, 0x09, 0x00}), S_OK);
  CCategoricalListVar categories(k3);
  const std::vector<std::string> texts = {"A", "BC", "SEVENCH"};
  ASSERT_EQ(categories.Init("L_3_", std::span<const std::string>(texts)), S_OK);
  CCalcVar* sent[] = {&program, &list, &fraction, &categories};
  for (CCalcVar* v : sent) {
    ASSERT_EQ(v->GetEntryHeader().size(), 13u);
    ASSERT_EQ(RunKind(KIND_SEND_VAR, v), S_OK) << v->GetNameText();
  }

  for (CCalcVar* v : sent) {
    std::unique_ptr<CCalcVar> back;
    ASSERT_EQ(CreateVarForType(k3, 0x74, v->GetEntryHeader()[kEntryTypeOffset], back), S_OK);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->SetNameText(v->GetNameText()), S_OK) << v->GetNameText();
    ASSERT_EQ(RunKind(KIND_GET_VAR, back.get()), S_OK) << v->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryData()), Bytes(v->GetEntryData())) << v->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryHeader()), Bytes(v->GetEntryHeader())) << v->GetNameText();
  }
  std::unique_ptr<CCalcVar> fraction_back;
  ASSERT_EQ(CreateVarForType(k3, 0x74, 0x15, fraction_back), S_OK);
  ASSERT_EQ(fraction_back->SetNameText("Q"), S_OK);
  ASSERT_EQ(RunKind(KIND_GET_VAR, fraction_back.get()), S_OK);
  std::string text;
  fraction_back->GetText(text);
  EXPECT_EQ(text, "2 7/9");
  std::vector<std::string> texts_back;
  std::unique_ptr<CCalcVar> categories_back;
  ASSERT_EQ(CreateVarForType(k3, 0x74, 0x0D, categories_back), S_OK);
  ASSERT_EQ(categories_back->SetNameText("L_3_"), S_OK);
  ASSERT_EQ(RunKind(KIND_GET_VAR, categories_back.get()), S_OK);
  static_cast<CCategoricalListVar&>(*categories_back).GetTextArray(texts_back);
  EXPECT_EQ(texts_back, texts);

  // A variable it does not hold: the calculator's refusal comes back as it is.
  CProgramVar missing(k3);
  ASSERT_EQ(missing.SetNameText("NOPE"), S_OK);
  EXPECT_EQ(RunKind(KIND_GET_VAR, &missing), LINK_E_SKIP);
}

TEST_P(SecondModelFirmwareLink, ScreenKeysAndReadyCheck) {
  std::unique_ptr<CLinkTransaction> t;
  ASSERT_EQ(RunKind(KIND_READY_CHECK, nullptr), S_OK);
  ASSERT_EQ(RunKind(KIND_VERSION, nullptr, &t), S_OK);
  EXPECT_GT(static_cast<CVersionTransaction*>(t.get())->OSVersion, 0.0);
  ASSERT_EQ(CreateTransaction(SecondModel(), 0x74, KIND_KEYS, stream_.Get(), t), S_OK);
  static_cast<CKeyTransaction*>(t.get())->SetKeys("_clear");
  EXPECT_EQ(t->Execute(), S_OK);
  ASSERT_EQ(RunKind(KIND_SCREEN, nullptr, &t), S_OK);
  auto picture = t->GetVariable();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetNameText(), "Pic1");
  ExpectScreenIsTheLcd(*picture);
}

INSTANTIATE_TEST_SUITE_P(SecondModel, SecondModelFirmwareLink, ::testing::Values("QWK3"));

}  // namespace
}  // namespace qwlink
