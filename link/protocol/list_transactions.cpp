#include "link/protocol/list_transactions.h"

#include "link/common/link_errors.h"
#include "link/vars/calc_var.h"
#include "link/vars/var_factory.h"

namespace qwlink {

namespace {

constexpr std::pair<HRESULT, int> On(HRESULT hr, int next) { return {hr, next}; }

constexpr StateRow kDirectoryStates[] = {
    {1, 2},                                                                                  // send REQ
    {2, 3},                                                                                  // expect ACK
    {3, 4, {On(LINK_E_READ_TIMEOUT, 5), On(LINK_E_CHECKSUM, 5)}},                            // receive DATA (free memory)
    {4, 6},                                                                                  // send ACK
    {5, 0},                                                                                  // send ERR
    {6, 0, {On(CDirectoryTransaction::kEntryTaken, 4), On(CDirectoryTransaction::kListEnd, 7),
            On(LINK_E_READ_TIMEOUT, 8)}},  // receive VAR entry (a bad sum also leads to 8: NextState)
    {7, 0},                                                                                  // send ACK
    {8, 0},                                                                                  // send ERR
};

constexpr StateRow kAppListStates[] = {
    {1, 2},                                                                                  // send REQ
    {2, 3},                                                                                  // expect ACK
    {3, 4, {On(LINK_E_READ_TIMEOUT, 5), On(LINK_E_CHECKSUM, 5), On(LINK_E_CALC_SKIP, 11)}},  // expect VAR
    {4, 6},                                                                                  // send ACK
    {5, 0},                                                                                  // send ERR
    {6, 7},                                                                                  // send CTS
    {7, 8},                                                                                  // patient expect ACK
    {8, 4, {On(LINK_E_READ_TIMEOUT, 10), On(LINK_E_CHECKSUM, 10)}},                          // receive DATA or EOT
    {9, 0},                                                                                  // send ACK
    {10, 0},                                                                                 // send ERR
    {11, 0},                                                                                 // send ACK
};

constexpr size_t kTypeOffset = 6;  // in a VAR as on the wire
constexpr size_t kShortRequest = 3;

// The request's block: data size 0, the type byte, and an empty name unless
// the request is a short one.
HRESULT PutRequest(CPacketSender* req, uint8_t type, size_t size = 11) {
  if (!req || !req->GetPacket()) return E_INVALIDARG;
  uint8_t block[11] = {0, 0, type};
  return req->GetPacket()->SetData(block, size);
}

}  // namespace

// ---------------------------------------------------------------- directory

HRESULT CDirectoryTransaction::Setup() {
  return AddEndpoints({S(CMD_REQ, req_), R(CMD_ACK, ack_), R(CMD_DATA, data_), S(CMD_ACK, ack_out_),
                       S(CMD_ERR, err_), R(CMD_VAR, var_), S(CMD_ACK, ack_out2_), S(CMD_ERR, err2_)});
}

HRESULT CDirectoryTransaction::ReceiveFreeMemory() {
  std::span<const uint8_t> d;
  const HRESULT hr = ReceiveDataStep(data_, &d);
  if (FAILED(hr)) return hr;
  // Little-endian, as many bytes as the calculator sends; the low 32 bits count.
  uint32_t value = 0;
  for (size_t i = d.size(); i-- > 0;) value = value << 8 | d[i];
  if (directory_) directory_->freeMemory = value;
  return hr;
}

HRESULT CDirectoryTransaction::ReceiveEntry() {
  var_->SetPacket(nullptr);
  const HRESULT hr = var_->Execute();
  if (FAILED(hr)) return hr;
  CLinkPacket* p = var_->GetPacket();
  if (!p) return E_INVALIDARG;
  if (p->GetCommand() != CMD_VAR) return kListEnd;  // the calculator's EOT closes the list
  std::vector<uint8_t> bytes = p->GetBuffer();
  if (bytes.size() <= kTypeOffset) return kEntryTaken;  // too short to be an entry: passed over
  if (bytes[kTypeOffset] > profile_.listed_type_max) bytes[kTypeOffset] &= profile_.listed_type_mask;
  // What the factory or the header refuses is passed over, or ends the list
  // where the model says so; a type that has no class here is passed over.
  const auto refused = [this](HRESULT hr) { return profile_.listed_entry_failure_ends ? hr : kEntryTaken; };
  std::unique_ptr<CCalcVar> var;
  if (HRESULT hr = CreateVarForType(profile_, bytes[0], bytes[kTypeOffset], var); FAILED(hr)) return refused(hr);
  if (!var) return kEntryTaken;
  // The entry header is the VAR from its length field on, without the sum.
  const size_t length = p->GetLengthField();
  if (length + kHeaderSize > bytes.size()) return kEntryTaken;
  if (HRESULT hr = var->SetHeader(std::span<const uint8_t>(bytes.data() + 2, length + 2)); FAILED(hr))
    return refused(hr);
  // A header of a length the class does not take leaves the class's empty
  // one: such an entry names nothing and is refused like a bad header.
  if (var->GetHeaderLength() != length + 2) return refused(E_INVALIDARG);
  if (directory_) directory_->entries.push_back(std::move(var));
  return kEntryTaken;
}

HRESULT CDirectoryTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(req_);
    case 2: return ExpectStep(ack_, CMD_ACK);
    case 3: return ReceiveFreeMemory();
    case 4: return SendStep(ack_out_);
    case 5: return SendStep(err_);
    case 6: return ReceiveEntry();
    case 7: return SendStep(ack_out2_);
    case 8: return SendStep(err2_);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CDirectoryTransaction::StateTable() const { return kDirectoryStates; }

int CDirectoryTransaction::NextState(int state, HRESULT result) const {
  if (state == 6 && result == LINK_E_CHECKSUM) return 8;
  return CStepMachineTransaction::NextState(state, result);
}

HRESULT CDirectoryTransaction::Execute() {
  HRESULT hr = PutRequest(req_, kDirectoryType);
  if (FAILED(hr)) return hr;
  return RunSteps();
}

// ---------------------------------------------------------------- application list

HRESULT CAppListTransaction::Setup() {
  return AddEndpoints({S(CMD_REQ, req_), R(CMD_ACK, ack_), R(CMD_VAR, var_), S(CMD_ACK, ack_out_),
                       S(CMD_ERR, err_), S(CMD_CTS, cts_), R(CMD_ACK, ack2_), R(CMD_DATA, data_),
                       S(CMD_ACK, ack_out2_), S(CMD_ERR, err2_), S(CMD_ACK, ack_out3_)});
}

// The VAR that announces the list; a SKIP (no applications) is remembered so
// that it is acknowledged whatever reason it gives.
HRESULT CAppListTransaction::ReceiveVar() {
  var_->SetPacket(nullptr);
  const HRESULT hr = ExpectStep(var_, CMD_VAR, Skip::IsCalcSkip);
  skipped_ = ReceivedCommand(var_) == CMD_SKIP;
  return hr;
}

HRESULT CAppListTransaction::ReceivePart() {
  data_->SetPacket(nullptr);
  const HRESULT hr = data_->Execute();
  const CLinkPacket* p = data_->GetPacket();
  if (p && p->GetCommand() == CMD_EOT) end_ = true;
  if (FAILED(hr)) return hr;
  if (!p) return E_INVALIDARG;
  if (p->GetCommand() == CMD_ERR) return LINK_E_CALC_ERR;
  if (p->GetCommand() == CMD_DATA) {
    const std::span<const uint8_t> d = p->Data();
    collected_.insert(collected_.end(), d.begin(), d.end());
  } else if (!end_) {
    return LINK_E_UNEXPECTED;
  }
  return hr;
}

HRESULT CAppListTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(req_);
    case 2: return ExpectStep(ack_, CMD_ACK);
    case 3: return ReceiveVar();
    case 4: return SendStep(ack_out_);
    case 5: return SendStep(err_);
    case 6: return SendStep(cts_);
    case 7: return PatientExpectStep(ack2_, CMD_ACK, kPatienceS, true);
    case 8: return ReceivePart();
    case 9: return SendStep(ack_out2_);
    case 10: return SendStep(err2_);
    case 11: return SendStep(ack_out3_);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CAppListTransaction::StateTable() const { return kAppListStates; }

int CAppListTransaction::NextState(int state, HRESULT result) const {
  // A SKIP to the request gets its ACK, whatever its reason.
  if (state == 3 && skipped_) return 11;
  if (state == 8 && result == S_OK && end_) return 9;
  return CStepMachineTransaction::NextState(state, result);
}

HRESULT CAppListTransaction::Execute() {
  entries_.clear();
  collected_.clear();
  skipped_ = end_ = false;
  HRESULT hr = profile_.req_short_packet ? PutRequest(req_, kAppListType, kShortRequest)
                                         : PutRequest(req_, kAppListType);
  if (FAILED(hr)) return hr;
  const HRESULT outcome = RunSteps();
  if (outcome > 0) return LINK_E_FILE_WRITE;
  if (FAILED(outcome)) return outcome;
  DecodeAppList(collected_, entries_);
  collected_.clear();
  return S_OK;
}

}  // namespace qwlink
