#include "link/protocol/image_transactions.h"

#include "link/common/link_errors.h"
#include "link/vars/calc_var.h"
#include "platform/clock.h"

namespace qwlink {

namespace {

constexpr std::pair<HRESULT, int> On(HRESULT hr, int next) { return {hr, next}; }

// One block of an image; the refusal of a block is handled around the run.
constexpr StateRow kFlashStates[] = {
    {1, 2},  // send VAR
    {2, 3},  // expect ACK
    {3, 4},  // patient expect CTS
    {4, 6},  // send ACK
    {6, 7},  // send DATA
    {7, 0},  // patient expect ACK
};

// One block of a certificate, run from state 3.
constexpr StateRow kCertStates[] = {
    {3, 4, {On(LINK_E_READ_TIMEOUT, 5)}},  // expect CTS
    {4, 6},                                // send ACK
    {5, 0},                                // send ERR
    {6, 7},                                // send DATA
    {7, 0},                                // expect ACK
};

void Sleep(uint32_t ms) { platform::GetClock().SleepMs(ms); }

HRESULT PutBlockData(CPacketSender* data, const CCalcVar& image) {
  if (!data || !data->GetPacket()) return E_INVALIDARG;
  const std::span<const uint8_t> d = image.GetData();
  return data->GetPacket()->SetData(d.data(), d.size());
}


}  // namespace

// ---------------------------------------------------------------- flash image

HRESULT CSendFlashTransaction::Setup() {
  return AddEndpoints({S(CMD_VAR, var_), R(CMD_ACK, ack_), R(CMD_CTS, cts_), S(CMD_ACK, ack_out_),
                       S(CMD_ERR, err_), S(CMD_DATA, data_), R(CMD_ACK, ack2_), S(CMD_EOT, eot_),
                       R(CMD_ACK, last_)});
}

HRESULT CSendFlashTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(var_);
    case 2: return ExpectStep(ack_, CMD_ACK, Skip::IsCalcSkip);
    // The calculator may erase flash before it asks for the block. Only
    // silence is waited out: a refusal here is its answer.
    case 3: return PatientExpectStep(cts_, CMD_CTS, kPatienceS);
    case 4: return SendStep(ack_out_);
    case 6: return SendStep(data_);
    case 7: return PatientExpectStep(ack2_, CMD_ACK, kPatienceS);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CSendFlashTransaction::StateTable() const { return kFlashStates; }

HRESULT CSendFlashTransaction::PutHeader(CCalcVar& image, int& more) {
  if (!var_->GetPacket()) return E_INVALIDARG;
  const std::span<const uint8_t> header = image.GetNextHeader(more);
  return var_->GetPacket()->SetData(header.data(), image.GetHeaderLength());
}

// Reason 2: the calculator passes over this block (it has it already, or
// cannot take it) and waits to be acknowledged twice.
HRESULT CSendFlashTransaction::PassOverRefusedBlock() {
  HRESULT hr = SendStep(ack_out_);
  if (SUCCEEDED(hr)) hr = SendStep(ack_out_);
  if (FAILED(hr)) return hr;
  Sleep(kRefusedPauseMs);
  return RunStep(7);
}

// The answer to the EOT comes once the calculator has stored the image; its
// ERR says it could not.
HRESULT CSendFlashTransaction::FinalAnswer() {
  const HRESULT hr = PatientReceive(last_, kPatienceS);
  if (FAILED(hr)) return hr;
  return ReceivedCommand(last_) == CMD_ERR ? LINK_E_CALC_ERR : hr;
}

HRESULT CSendFlashTransaction::Execute() {
  std::shared_ptr<CCalcVar> image = GetVariable();
  if (!image) return LINK_E_NO_HEADER;
  int more = 1;
  Sleep(kBlockPauseMs);
  HRESULT hr = PutHeader(*image, more);
  if (FAILED(hr)) return hr;
  for (;;) {
    if (FAILED(hr = PutBlockData(data_, *image))) return hr;
    hr = RunSteps();
    if (hr == LINK_E_SKIP_REASON_2) {
      if (FAILED(hr = PassOverRefusedBlock())) return hr;
    } else if (FAILED(hr)) {
      return hr;
    }
    if (!more) break;
    Sleep(kBlockPauseMs);
    if (FAILED(hr = PutHeader(*image, more))) return hr;
  }
  if (FAILED(hr = SendStep(eot_))) return hr;
  return FinalAnswer();
}

// ---------------------------------------------------------------- certificate

HRESULT CSendCertTransaction::Setup() {
  return AddEndpoints({S(CMD_VAR, var_), R(CMD_ACK, answer_), R(CMD_CTS, cts_), S(CMD_ACK, ack_out_),
                       S(CMD_ERR, err_), S(CMD_DATA, data_), R(CMD_ACK, ack_), R(CMD_CTS, last_cts_),
                       S(CMD_ACK, ack_out2_), S(CMD_EOT, eot_), R(CMD_ACK, unused_)});
}

HRESULT CSendCertTransaction::RunStep(int state) {
  switch (state) {
    case 3: return ExpectStep(cts_, CMD_CTS);
    case 4: return SendStep(ack_out_);
    case 5: return SendStep(err_);
    case 6: return SendStep(data_);
    case 7: return ExpectStep(ack_, CMD_ACK);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CSendCertTransaction::StateTable() const { return kCertStates; }

// One packet whose command matters only when it is the calculator's ERR (a
// SKIP fails in its receive with its reason).
HRESULT CSendCertTransaction::Answer(CPacketReceiver* receiver) {
  receiver->SetPacket(nullptr);
  const HRESULT hr = receiver->Execute();
  if (FAILED(hr)) return hr;
  return ReceivedCommand(receiver) == CMD_ERR ? LINK_E_CALC_ERR : hr;
}

HRESULT CSendCertTransaction::Execute() {
  std::shared_ptr<CCalcVar> cert = GetVariable();
  if (!cert) return LINK_E_NO_HEADER;
  if (!var_->GetPacket()) return E_INVALIDARG;
  int more = 1;
  const std::span<const uint8_t> header = cert->GetNextHeader(more);
  HRESULT hr = var_->GetPacket()->SetData(header.data(), cert->GetHeaderLength());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = SendStep(var_))) return hr;
  if (FAILED(hr = Answer(answer_))) return hr;
  bool first = true;
  do {
    Sleep(kBlockPauseMs);
    if (!first) cert->GetNextHeader(more);
    first = false;
    if (FAILED(hr = PutBlockData(data_, *cert))) return hr;
    if (FAILED(hr = RunSteps(3))) return hr;
  } while (more);
  if (FAILED(hr = Answer(last_cts_))) return hr;
  if (FAILED(hr = SendStep(ack_out2_))) return hr;
  if (FAILED(hr = SendStep(eot_))) return hr;
  Sleep(kAfterEotMs);
  return hr;
}

}  // namespace qwlink
