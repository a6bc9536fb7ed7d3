#include "link/protocol/chain_transactions.h"

#include "link/common/link_errors.h"
#include "link/files/var_file_format.h"
#include "link/protocol/timed_io.h"
#include "link/vars/calc_var.h"
#include "link/vars/var_factory.h"

namespace qwlink {

namespace {

// The entry header a VAR or RTS carries: from its length field on, without
// the sum (the packet's length field doubles as the header's).
std::span<const uint8_t> CarriedHeader(const std::vector<uint8_t>& packet) {
  if (packet.size() < kFrameSize) return {};
  return {packet.data() + 2, packet.size() - 4};
}

HRESULT ReadHeader(ISeqStream* stream, uint32_t* header) {
  if (!stream) return E_INVALIDARG;
  uint8_t h[kHeaderSize] = {};
  int32_t done = 0;
  const HRESULT hr = ReadWithTimeout(stream, h, kHeaderSize, &done, kHeaderLimitS);
  if (FAILED(hr)) return hr;
  *header = PackHeader(h[0], h[1], uint16_t(h[2] | h[3] << 8));
  return hr;
}

// The header a variable takes from a received VAR or RTS. A calculator
// announces a variable it sends by itself with 11 data bytes (size, type,
// name): the 13 bytes from the length field on are the second model's entry
// header, and for a model whose entry header has version and flag bytes they
// are widened with both 0, as an old file's header is, so that the variable
// gets its name (a header of another length would not be taken at all).
std::vector<uint8_t> HeaderForVariable(const ModelProfile& profile, const std::vector<uint8_t>& packet) {
  const std::span<const uint8_t> carried = CarriedHeader(packet);
  if (carried.size() == kOldEntryHeaderSize && profile.entry_header_size == kFullEntryHeaderSize)
    return WidenedEntryHeader(carried);
  return std::vector<uint8_t>(carried.begin(), carried.end());
}

// A variable for a received VAR or RTS, by its machine and type bytes, with
// the header it carries.
HRESULT VariableFor(const ModelProfile& profile, const std::vector<uint8_t>& packet,
                    std::shared_ptr<CCalcVar>& out) {
  out.reset();
  if (packet.size() < 7 + kSumSize) return LINK_E_NO_DATA;
  std::unique_ptr<CCalcVar> var;
  HRESULT hr = CreateVarForType(profile, packet[0], packet[6], var);
  if (FAILED(hr)) return hr;
  if (!var) return LINK_E_BAD_TYPE;
  if (FAILED(hr = var->SetHeader(HeaderForVariable(profile, packet)))) return hr;
  out = std::move(var);
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------- common

HRESULT CChainTransaction::Setup() {
  ready_ = SUCCEEDED(Build());
  return S_OK;
}

HRESULT CChainTransaction::Sender(uint8_t command, CLinkStep* next, CPacketSender** out) {
  std::unique_ptr<CLinkStep> step;
  HRESULT hr = CreateEndpoint(profile_, ENDPOINT_SENDER, stream_, step);
  if (FAILED(hr)) return hr;
  auto* s = static_cast<CPacketSender*>(Adopt(std::move(step)));
  if (FAILED(hr = s->SetNext(profile_.calc_machine_id, command, next))) return hr;
  *out = s;
  return S_OK;
}

HRESULT CChainTransaction::Receiver(CPacketReceiver** out) {
  std::unique_ptr<CLinkStep> step;
  const HRESULT hr = CreateEndpoint(profile_, ENDPOINT_RECEIVER, stream_, step);
  if (FAILED(hr)) return hr;
  *out = static_cast<CPacketReceiver*>(Adopt(std::move(step)));
  return S_OK;
}

HRESULT CChainTransaction::StepTo(CLinkStep* step, CLinkStep* want) {
  HRESULT hr = step->Execute();
  if (FAILED(hr)) return hr;
  CLinkStep* next = nullptr;
  if (FAILED(hr = step->GetNext(&next))) return hr;
  return next == want ? S_OK : LINK_E_UNEXPECTED;
}

// ---------------------------------------------------------------- kind 7

HRESULT CRtsSendTransaction::Build() {
  // Built back to front so that every step knows its successor.
  CPacketSender *ack_last, *ack_data, *cts;
  CPacketReceiver *eot, *ack;
  HRESULT hr = Sender(CMD_ACK, nullptr, &ack_last);
  if (SUCCEEDED(hr)) hr = Receiver(&eot);
  if (FAILED(hr)) return hr;
  Branch(eot, CMD_EOT, ack_last);
  if (FAILED(hr = Sender(CMD_ACK, eot, &ack_data))) return hr;
  if (FAILED(hr = Receiver(&data_))) return hr;
  Branch(data_, CMD_DATA, ack_data);
  if (FAILED(hr = Receiver(&ack))) return hr;
  Branch(ack, CMD_ACK, data_);
  if (FAILED(hr = Sender(CMD_CTS, ack, &cts))) return hr;
  if (FAILED(hr = Sender(CMD_ACK, cts, &first_))) return hr;
  if (FAILED(hr = Receiver(&lead_))) return hr;
  Branch(lead_, CMD_RTS, nullptr);
  SetNext(0, 0, first_);
  return S_OK;
}

HRESULT CRtsSendTransaction::Execute() {
  if (!IsReady()) return LINK_E_NOT_READY;
  uint32_t header = 0;
  const HRESULT hr = ReadHeader(stream_, &header);
  if (FAILED(hr)) return hr;
  return OnHeader(header);
}

HRESULT CRtsSendTransaction::OnHeader(uint32_t header) {
  if (!IsReady()) return LINK_E_NOT_READY;
  HRESULT hr = lead_->OnHeader(header);
  if (FAILED(hr)) return hr;
  CLinkStep* next = nullptr;
  // Anything but an RTS has no branch: LINK_E_UNEXPECTED, nothing is sent.
  if (FAILED(hr = lead_->GetNext(&next)) || next) return hr;
  const std::vector<uint8_t> rts = lead_->GetPacket()->GetBuffer();
  if (FAILED(hr = CLinkTransaction::Execute())) return hr;
  std::shared_ptr<CCalcVar> var;
  if (FAILED(hr = VariableFor(profile_, rts, var))) return hr;
  std::span<const uint8_t> data = data_->GetPacket()->Data();
  if (FAILED(hr = var->SetData(data))) return hr;
  SetVariable(std::move(var));
  return S_OK;
}

// ---------------------------------------------------------------- kind 8

HRESULT CPassiveReceiveTransaction::Build() {
  CPacketReceiver *ack_last, *cts, *ack;
  CPacketSender* ack_out;
  HRESULT hr = Receiver(&ack_last);
  if (FAILED(hr)) return hr;
  Branch(ack_last, CMD_ACK, nullptr);
  if (FAILED(hr = Sender(CMD_DATA, ack_last, &data_))) return hr;
  if (FAILED(hr = Sender(CMD_ACK, data_, &ack_out))) return hr;
  if (FAILED(hr = Receiver(&cts))) return hr;
  Branch(cts, CMD_CTS, ack_out);
  if (FAILED(hr = Receiver(&ack))) return hr;
  Branch(ack, CMD_ACK, cts);
  if (FAILED(hr = Sender(CMD_VAR, ack, &var_))) return hr;
  if (FAILED(hr = Sender(CMD_ACK, var_, &first_))) return hr;
  if (FAILED(hr = Receiver(&lead_))) return hr;
  SetNext(0, 0, first_);
  return S_OK;
}

// Both entries hand the VAR the variable's whole entry header (the form the
// VAR packet accepts).
HRESULT CPassiveReceiveTransaction::Answer(bool with_lead, uint32_t header) {
  if (!IsReady()) return LINK_E_NOT_READY;
  std::shared_ptr<CCalcVar> var = GetVariable();
  if (!var) return LINK_E_NO_HEADER;
  std::span<const uint8_t> h = var->GetEntryHeader();
  HRESULT hr = var_->GetPacket()->SetData(h.data(), h.size());
  if (FAILED(hr)) return hr;
  std::span<const uint8_t> d = var->GetEntryData();
  if (FAILED(hr = data_->GetPacket()->SetData(d.data(), d.size()))) return hr;
  if (with_lead && FAILED(hr = lead_->OnHeader(header))) return hr;
  hr = CLinkTransaction::Execute();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CPassiveReceiveTransaction::Execute() { return Answer(false, 0); }
HRESULT CPassiveReceiveTransaction::OnHeader(uint32_t header) { return Answer(true, header); }

// ---------------------------------------------------------------- kind 4

CCallbackReceiveTransaction::~CCallbackReceiveTransaction() { JoinWorkers(S_OK); }

HRESULT CCallbackReceiveTransaction::Build() {
  // Chain steps 0-7: 0 R VAR, 1 S ACK, 2 S CTS, 3 R ACK, 4 R DATA, 5 S ACK,
  // 6 R EOT or VAR, 7 S ACK.
  HRESULT hr = S_OK;
  for (int i : {0, 3, 4, 6})
    if (FAILED(hr = Receiver(&steps_recv_[i]))) return hr;
  if (FAILED(hr = Sender(CMD_ACK, nullptr, &steps_send_[7]))) return hr;
  if (FAILED(hr = Sender(CMD_ACK, steps_recv_[6], &steps_send_[5]))) return hr;
  if (FAILED(hr = Sender(CMD_CTS, steps_recv_[3], &steps_send_[2]))) return hr;
  if (FAILED(hr = Sender(CMD_ACK, steps_send_[2], &steps_send_[1]))) return hr;
  Branch(steps_recv_[0], CMD_VAR, steps_send_[1]);
  Branch(steps_recv_[3], CMD_ACK, steps_recv_[4]);
  Branch(steps_recv_[4], CMD_DATA, steps_send_[5]);
  Branch(steps_recv_[6], CMD_EOT, steps_send_[7]);
  Branch(steps_recv_[6], CMD_VAR, steps_send_[1]);
  SetNext(0, 0, steps_recv_[0]);
  return S_OK;
}

HRESULT CCallbackReceiveTransaction::JoinWorkers(HRESULT outcome) {
  for (auto& w : workers_) {
    const HRESULT stored = w.get();
    if (SUCCEEDED(outcome) && FAILED(stored)) outcome = stored;
  }
  workers_.clear();
  return outcome;
}

HRESULT CCallbackReceiveTransaction::Execute() {
  if (!IsReady() || !list_) return LINK_E_NOT_READY;
  return Run(steps_recv_[0]->Execute());
}

HRESULT CCallbackReceiveTransaction::OnHeader(uint32_t header) {
  if (!IsReady() || !list_) return LINK_E_NOT_READY;
  return Run(steps_recv_[0]->OnHeader(header));
}

HRESULT CCallbackReceiveTransaction::Run(HRESULT first) {
  if (FAILED(first)) return first;
  CLinkStep* next = nullptr;
  HRESULT hr = steps_recv_[0]->GetNext(&next);
  if (FAILED(hr) || next != steps_send_[1]) return FAILED(hr) ? hr : LINK_E_UNEXPECTED;
  // Every worker is joined before the run returns, also after a failure.
  return JoinWorkers(HandleVariable(steps_recv_[0]->GetPacket()->GetBuffer()));
}

HRESULT CCallbackReceiveTransaction::HandleVariable(const std::vector<uint8_t>& var_packet) {
  std::shared_ptr<CCalcVar> var;
  HRESULT hr = VariableFor(profile_, var_packet, var);
  if (FAILED(hr)) return hr;
  SetVariable(var);
  if (FAILED(hr = StepTo(steps_send_[1], steps_send_[2]))) return hr;
  if (FAILED(hr = StepTo(steps_send_[2], steps_recv_[3]))) return hr;
  if (FAILED(hr = StepTo(steps_recv_[3], steps_recv_[4]))) return hr;
  if (FAILED(hr = StepTo(steps_recv_[4], steps_send_[5]))) return hr;

  list_->vars.push_back(var);
  std::span<const uint8_t> d = steps_recv_[4]->GetPacket()->Data();
  std::vector<uint8_t> buffer(d.begin(), d.end());
  SetVariable(nullptr);
  // The worker touches only its own variable and buffer.
  workers_.push_back(std::async(std::launch::async, [var, buffer = std::move(buffer)] { return var->SetData(buffer); }));

  if (FAILED(hr = StepTo(steps_send_[5], steps_recv_[6]))) return hr;
  if (FAILED(hr = steps_recv_[6]->Execute())) return hr;
  CLinkStep* next = nullptr;
  if (FAILED(hr = steps_recv_[6]->GetNext(&next))) return hr;
  if (next == steps_send_[7]) {
    if (FAILED(hr = StepTo(steps_send_[7], nullptr))) return hr;
    return S_OK;
  }
  if (next == steps_send_[1]) return HandleVariable(steps_recv_[6]->GetPacket()->GetBuffer());
  return LINK_E_UNEXPECTED;
}

}  // namespace qwlink
