#pragma once
// The link's transactions against our firmware on the real simulated machine,
// through the link server: the stream a stream module would give, and a
// fixture that boots a machine of the test's model and runs kinds on it.
#include <gtest/gtest.h>

#include <memory>

#include "link/protocol/transaction_factory.h"
#include "link/vars/calc_var.h"
#include "sim/link/sim_link.h"
#include "sim/testing/simulator_fixture.h"

namespace qwlink::testing {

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
    auto sim = simtest::MachineWithFirmware(GetParam());
    ASSERT_TRUE(sim);
    sim->m_cpu.m_bHaltFast = 1;
    ASSERT_TRUE(simtest::RunToIdle(*sim, fw_));
    Attach(std::move(sim));
  }
  // Makes `sim` the machine the link reaches (the one before goes).
  void Attach(std::unique_ptr<sim::Simulator> sim) {
    stream_.Reset();
    link_.Reset();
    sim::SetCurrentLinkMachine(nullptr);
    sim_ = std::move(sim);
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
  std::unique_ptr<sim::Simulator> sim_;
  platform::ComPtr<ISimLink> link_;
  platform::ComPtr<SimLinkStream> stream_;
};

}  // namespace qwlink::testing
