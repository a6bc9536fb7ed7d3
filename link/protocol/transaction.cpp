/*
 * Runs exchanges with the calculator in two ways. A plain transaction follows a linked chain,
 * asking each step for its successor once it has executed; a step-machine transaction calls
 * RunStep by number and lets NextState pick the following number. Endpoints made through
 * AddEndpoints are owned by the transaction, so a kind's raw pointers to them stay valid as long
 * as it lives. The receive helpers turn the calculator's answer into an HRESULT, which the state
 * table then maps to the next state.
 */
#include "link/protocol/transaction.h"

#include "link/common/link_errors.h"
#include "platform/clock.h"

namespace qwlink {

HRESULT CLinkTransaction::Execute() {
  CLinkStep* step = first_;
  HRESULT hr = S_OK;
  while (step) {
    hr = step->Execute();
    if (FAILED(hr)) return hr;
    CLinkStep* next = nullptr;
    hr = step->GetNext(&next);
    if (FAILED(hr)) return hr;
    step = next;
  }
  // An empty chain gives S_OK; otherwise this is the last GetNext's result, which has overwritten
  // that of Execute.
  return hr;
}

HRESULT CLinkTransaction::GetNext(CLinkStep** next) {
  if (!next) return E_POINTER;
  *next = first_;
  return S_OK;
}

HRESULT CLinkTransaction::SetNext(uint8_t, uint8_t, CLinkStep* first) {
  first_ = first;
  return S_OK;
}

// The vector holds pointers, so the returned address stays valid when later steps make it grow.
CLinkStep* CLinkTransaction::Adopt(std::unique_ptr<CLinkStep> step) {
  steps_.push_back(std::move(step));
  return steps_.back().get();
}

HRESULT CLinkTransaction::AddSender(uint8_t command, CPacketSender** out) {
  std::unique_ptr<CLinkStep> step;
  const HRESULT hr = CreateEndpoint(profile_, ENDPOINT_SENDER, stream_, step);
  if (FAILED(hr)) return hr;
  // The cast is unchecked: it relies on CreateEndpoint making a CPacketSender for ENDPOINT_SENDER.
  auto* sender = static_cast<CPacketSender*>(Adopt(std::move(step)));
  // A packet the model lacks leaves the sender empty; running it then fails.
  sender->SetNext(profile_.calc_machine_id, command, nullptr);
  *out = sender;
  return S_OK;
}

HRESULT CLinkTransaction::AddReceiver(uint8_t command, CPacketReceiver** out) {
  std::unique_ptr<CLinkStep> step;
  const HRESULT hr = CreateEndpoint(profile_, ENDPOINT_RECEIVER, stream_, step);
  if (FAILED(hr)) return hr;
  auto* receiver = static_cast<CPacketReceiver*>(Adopt(std::move(step)));
  receiver->SetNext(profile_.calc_machine_id, command, nullptr);
  *out = receiver;
  return S_OK;
}

HRESULT CLinkTransaction::AddEndpoints(std::initializer_list<Endpoint> endpoints) {
  for (const Endpoint& e : endpoints) {
    // S and R each set one of the two pointers, so a null sender marks a receiver.
    const HRESULT hr = e.sender ? AddSender(e.command, e.sender) : AddReceiver(e.command, e.receiver);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CStepMachineTransaction::MapOutcome(HRESULT outcome) {
  if (outcome == S_OK) return S_OK;
  // A positive HRESULT passes SUCCEEDED, so without this mapping an unfinished run would look like
  // a success to the caller.
  return outcome > 0 ? LINK_E_FILE_WRITE : outcome;
}

HRESULT CStepMachineTransaction::RunSteps(int first) {
  int state = first;
  HRESULT first_failure = S_OK;
  HRESULT last = S_OK;
  while (state != 0) {
    const HRESULT result = RunStep(state);
    // The transition sees the raw result; CountedResult changes only what counts towards the
    // outcome.
    state = NextState(state, result);
    last = CountedResult(result);
    // Later steps cannot hide the first failure: when a read time-out leads to a state that sends
    // ERR, the run still returns the time-out although the send gave S_OK.
    if (FAILED(last) && first_failure == S_OK) first_failure = last;
  }
  return FAILED(first_failure) ? first_failure : last;
}

// Particular results are looked up before the success column. A result the row does not name ends
// the run, and so does a state without a row.
int CStepMachineTransaction::NextState(int state, HRESULT result) const {
  for (const StateRow& row : StateTable()) {
    if (row.state != state) continue;
    for (const auto& [hr, next] : row.on_result)
      if (next != 0 && hr == result) return next;
    return result == S_OK ? row.on_success : 0;
  }
  return 0;
}

HRESULT CStepMachineTransaction::SendStep(CPacketSender* sender) { return sender ? sender->Execute() : E_INVALIDARG; }

HRESULT CStepMachineTransaction::ExpectStep(CPacketReceiver* receiver, uint8_t expected, Skip skip) {
  if (!receiver) return E_INVALIDARG;
  const HRESULT hr = receiver->Execute();
  if (FAILED(hr)) return hr;
  const CLinkPacket* packet = receiver->GetPacket();
  if (!packet) return E_INVALIDARG;
  const uint8_t command = packet->GetCommand();
  if (command == CMD_ERR) return LINK_E_CALC_ERR;
  if (command == CMD_SKIP && skip == Skip::IsCalcSkip) return LINK_E_CALC_SKIP;
  // The packet's bytes belong to another exchange; never use them as the
  // expected one's.
  if (command != expected) return LINK_E_UNEXPECTED;
  return hr;
}

HRESULT CStepMachineTransaction::ReceiveDataStep(CPacketReceiver* receiver, std::span<const uint8_t>* data) {
  const HRESULT hr = ExpectStep(receiver, CMD_DATA);
  // ExpectStep has already refused a missing packet, so GetPacket needs no check here; on failure
  // `data` is left untouched.
  if (SUCCEEDED(hr) && data) *data = receiver->GetPacket()->Data();
  return hr;
}

HRESULT CStepMachineTransaction::PatientReceive(CPacketReceiver* receiver, uint32_t limit_s, bool any_failure) {
  if (!receiver) return E_INVALIDARG;
  platform::Clock& clock = platform::GetClock();
  // Both times are cut to whole seconds: with a limit of 3 and a start at 10.9, counting begins at
  // 10 and a new try may start until just before 14.0. The limit is checked only between tries, so
  // the last one can run past it.
  const int64_t start_s = static_cast<int64_t>(clock.MonotonicSeconds());
  receiver->SetPacket(nullptr);  // a packet of an earlier receive is no answer
  HRESULT hr = receiver->Execute();
  while ((any_failure ? FAILED(hr) : hr == LINK_E_READ_TIMEOUT) &&
         static_cast<int64_t>(clock.MonotonicSeconds()) - start_s <= static_cast<int64_t>(limit_s))
    hr = receiver->Execute();
  return hr;
}

HRESULT CStepMachineTransaction::PatientExpectStep(CPacketReceiver* receiver, uint8_t expected, uint32_t limit_s,
                                                   bool any_failure) {
  const HRESULT hr = PatientReceive(receiver, limit_s, any_failure);
  if (FAILED(hr)) return hr;
  // Without a packet this is -1, which equals no uint8_t command, so the answer becomes
  // LINK_E_UNEXPECTED.
  const int command = ReceivedCommand(receiver);
  if (command == CMD_ERR) return LINK_E_CALC_ERR;
  return command == expected ? hr : LINK_E_UNEXPECTED;
}

int CStepMachineTransaction::ReceivedCommand(const CPacketReceiver* receiver) {
  const CLinkPacket* p = receiver ? receiver->GetPacket() : nullptr;
  return p ? p->GetCommand() : -1;
}

}  // namespace qwlink
