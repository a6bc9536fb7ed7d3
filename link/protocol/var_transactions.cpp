/*
 * Moves one variable, or a flash application, between the caller and the calculator. Execute loads
 * the outgoing packets from the variable lent through SetVariable, runs the state table, and on a
 * get stores what arrived back into that variable. The receive steps of a get only gather bytes in
 * members; nothing is written to the variable until the whole run has succeeded. An application
 * loops through the VAR and DATA states, filling pages that are turned into a file at the end.
 * Setup must have succeeded before Execute, which uses the endpoint pointers unchecked.
 */
#include "link/protocol/var_transactions.h"

#include "link/common/link_errors.h"
#include "link/vars/calc_var.h"
#include "platform/clock.h"

namespace qwlink {

namespace {

// `next` must not be 0, since NextState takes such an entry for an unused one.
constexpr std::pair<HRESULT, int> On(HRESULT hr, int next) { return {hr, next}; }

// Each row gives the state, the next state after S_OK, and exceptions. A normal run goes 1, 2, 3,
// 4, 6, 7, 8; state 5 is reached only when the CTS times out, and the run then still returns that
// time-out.
constexpr StateRow kSendStates[] = {
    {1, 2},                                  // send RTS
    {2, 3},                                  // expect ACK
    {3, 4, {On(LINK_E_READ_TIMEOUT, 5)}},    // expect CTS (SKIP: the reason's failure)
    {4, 6},                                  // send ACK
    {5, 0},                                  // send ERR
    {6, 7},                                  // send DATA
    {7, 8},                                  // expect ACK
    {8, 0},                                  // send EOT
};

// State 3's EOT marker and state 9's loop back for applications are decided
// in NextState; the rest is the table.
constexpr StateRow kGetStates[] = {
    {1, 2},                                                                                  // send REQ
    {2, 3},                                                                                  // expect ACK
    {3, 4, {On(LINK_E_READ_TIMEOUT, 5), On(LINK_E_CHECKSUM, 5), On(LINK_E_CALC_SKIP, 11)}},  // receive VAR
    {4, 6},                                                                                  // send ACK
    {5, 0},                                                                                  // send ERR
    {6, 7},                                                                                  // send CTS
    {7, 8},                                                                                  // expect ACK
    {8, 9, {On(LINK_E_READ_TIMEOUT, 10), On(LINK_E_CHECKSUM, 10)}},                          // receive DATA
    {9, 0},                                                                                  // send ACK
    {10, 0},                                                                                 // send ERR
    {11, 0},                                                                                 // send ACK
};

// Little-endian read; the caller must make sure that `at` + 3 is inside the span. The casts keep
// the shifts unsigned, so a top byte of 0x80 or more does not reach a sign bit.
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------- send

HRESULT CSendVarTransaction::Setup() {
  // One endpoint per state, in state order; the two expected ACKs have separate receivers.
  return AddEndpoints({S(CMD_RTS, rts_), R(CMD_ACK, ack1_), R(CMD_CTS, cts_), S(CMD_ACK, ack_out_),
                       S(CMD_ERR, err_), S(CMD_DATA, data_), R(CMD_ACK, ack2_), S(CMD_EOT, eot_)});
}

HRESULT CSendVarTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(rts_);
    case 2: return ExpectStep(ack1_, CMD_ACK);
    // A received SKIP becomes LINK_E_CALC_SKIP, which row 3 does not name, so the run ends there
    // without sending ERR.
    case 3: return ExpectStep(cts_, CMD_CTS, Skip::IsCalcSkip);
    case 4: return SendStep(ack_out_);
    case 5: return SendStep(err_);
    case 6: return SendStep(data_);
    case 7: return ExpectStep(ack2_, CMD_ACK);
    case 8: return SendStep(eot_);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CSendVarTransaction::StateTable() const { return kSendStates; }

HRESULT CSendVarTransaction::Execute() {
  std::shared_ptr<CCalcVar> var = GetVariable();
  if (!var) return LINK_E_NO_HEADER;
  // Both packets are checked before either is filled, so a model that lacks one fails before
  // anything is sent.
  if (!rts_->GetPacket() || !data_->GetPacket()) return E_INVALIDARG;
  std::span<const uint8_t> header = var->GetEntryHeader();
  HRESULT hr = rts_->GetPacket()->SetData(header.data(), header.size());
  if (FAILED(hr)) return hr;
  std::span<const uint8_t> data = var->GetEntryData();
  if (FAILED(hr = data_->GetPacket()->SetData(data.data(), data.size()))) return hr;
  return MapOutcome(RunSteps());
}

// ---------------------------------------------------------------- get

HRESULT CGetVarTransaction::Setup() {
  return AddEndpoints({S(CMD_REQ, req_), R(CMD_ACK, ack1_), R(CMD_VAR, var_), S(CMD_ACK, ack_out_),
                       S(CMD_ERR, err_), S(CMD_CTS, cts_), R(CMD_ACK, ack2_), R(CMD_DATA, data_),
                       S(CMD_ACK, ack_out2_), S(CMD_ERR, err2_), S(CMD_ACK, ack_out3_), R(CMD_ACK, ack3_)});
}

// The VAR of the requested variable (or of the next application block); an
// EOT where it is due ends the list.
HRESULT CGetVarTransaction::ReceiveVar() {
  HRESULT hr = var_->Execute();
  // The profile chooses the error for a refusal. If it is LINK_E_CALC_SKIP, the table goes on to
  // state 11 and acknowledges the SKIP; the run still returns the error.
  if (hr == LINK_E_SKIP) return profile_.get_refused_error;
  if (FAILED(hr)) return hr;
  const CLinkPacket* p = var_->GetPacket();
  if (!p) return E_INVALIDARG;
  if (p->GetCommand() == CMD_EOT) return kEotMarker;
  if (p->GetCommand() == CMD_ERR) return LINK_E_CALC_ERR;
  if (p->GetCommand() != CMD_VAR) return LINK_E_UNEXPECTED;
  const std::vector<uint8_t>& buffer = p->GetBuffer();
  // Copied, because the packet belongs to the receiver and CompleteVariable needs the bytes after
  // the run.
  var_bytes_ = buffer;
  got_var_ = true;
  if (requested_type_ != kAppType) return hr;
  std::span<const uint8_t> d = p->Data();
  // The block address takes bytes 6 to 9 of the data, so ten bytes are the least that Le32 can
  // read here.
  if (d.size() < 10) return LINK_E_NO_DATA;
  const uint32_t address = Le32(d, 6);
  // Blocks whose addresses share the upper 16 bits go to one page: 0x00014080 stays with
  // 0x00014000, while 0x00024000 opens a new page. The empty test makes the first block open a
  // page whatever the initial address is.
  if (pages_.empty() || (address >> 16) != (last_block_address_ >> 16)) {
    // An application that does not fit the page table is refused, never
    // written past it.
    if (pages_.size() >= kMaxPages) return LINK_E_DIMENSION;
    FlashPageEntry page;
    page.block_address = address;
    // Zero-filled to full size up front, so ReceiveData can copy blocks in without resizing and a
    // short block leaves zeros behind it.
    page.buffer.assign(kPageBytes, 0);
    pages_.push_back(std::move(page));
    last_block_address_ = address;
    text_length_ += 17;
  }
  return hr;
}

HRESULT CGetVarTransaction::ReceiveData() {
  std::span<const uint8_t> d;
  const HRESULT hr = ReceiveDataStep(data_, &d);
  if (FAILED(hr)) return hr;
  data_bytes_.assign(d.begin(), d.end());
  got_data_ = true;
  if (requested_type_ != kAppType) return hr;
  if (pages_.empty()) return LINK_E_NO_DATA;
  FlashPageEntry& page = pages_.back();
  // A page holds 0x4000 / 128 = 128 blocks. Both tests are needed to keep the copy inside the
  // buffer: the last block, with block_count 127, starts at 16256 and may fill it exactly to
  // 16384.
  if (d.size() > kBlockBytes || page.block_count >= kPageBytes / kBlockBytes) return LINK_E_DIMENSION;
  // Blocks are placed by order of arrival, not by address: with block_count 2 the data goes to
  // offset 256. A short block still uses up a whole slot, while byte_count grows by its real size.
  std::copy(d.begin(), d.end(), page.buffer.begin() + kBlockBytes * page.block_count);
  page.block_count += 1;
  page.byte_count += static_cast<uint32_t>(d.size());
  text_length_ += 308;
  return hr;
}

HRESULT CGetVarTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(req_);
    case 2: return ExpectStep(ack1_, CMD_ACK);
    case 3: return ReceiveVar();
    case 4: return SendStep(ack_out_);
    case 5: return SendStep(err_);
    case 6: return SendStep(cts_);
    case 7: return ExpectStep(ack2_, CMD_ACK);
    case 8: return ReceiveData();
    case 9: return SendStep(ack_out2_);
    case 10: return SendStep(err2_);
    case 11: return SendStep(ack_out3_);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CGetVarTransaction::StateTable() const { return kGetStates; }

int CGetVarTransaction::NextState(int state, HRESULT result) const {
  if (state == 3 && result == kEotMarker) return 0;
  // After acknowledging a block of an application, wait for the next VAR; the calculator's EOT in
  // state 3 is what ends this loop. An ordinary variable is finished here.
  if (state == 9 && result == S_OK && requested_type_ == kAppType) return 3;
  return CStepMachineTransaction::NextState(state, result);
}

// Builds one file image from the gathered pages and stores it as the variable's data. No pages
// means that EOT came before the first block, which is LINK_E_NO_DATA.
HRESULT CGetVarTransaction::CompleteApplication(CCalcVar& var) {
  if (pages_.empty()) return LINK_E_NO_DATA;
  std::vector<uint8_t> image;
  HRESULT hr = BuildFlashAppFile(var.GetNameText(), platform::GetClock().Now(), profile_.calc_machine_id, pages_, image);
  if (SUCCEEDED(hr)) hr = var.SetData(image);
  // The pages are dropped whether or not the file was built, so Pages() is empty after this call.
  pages_.clear();
  if (FAILED(hr)) return hr;
  // Blocks the caller for five seconds, and only after a success.
  platform::GetClock().SleepMs(kAfterAppMs);
  return S_OK;
}

HRESULT CGetVarTransaction::CompleteVariable(CCalcVar& var) {
  // ACK followed by EOT: the calculator sent nothing to take.
  if (!got_var_ || !got_data_ || var_bytes_.size() < 4 + kSumSize) return LINK_E_NO_DATA;
  // The entry header is the VAR from its length field on, without the sum:
  // the packet's length field doubles as the header's.
  std::span<const uint8_t> header(var_bytes_.data() + 2, var_bytes_.size() - 4);
  // For a VAR of 17 bytes the header is the 13 bytes from 2 to 14: two bytes are dropped in front
  // and the two of the sum behind.
  HRESULT hr = var.SetData(data_bytes_);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = var.SetHeader(header))) return hr;
  // Byte 6 of the packet is byte 4 of the header just stored; the value 0x06 there locks the
  // variable, and a failed lock fails the get.
  if (var_bytes_.size() > 6 && var_bytes_[6] == 0x06 && FAILED(hr = var.Lock())) return hr;
  return S_OK;
}

HRESULT CGetVarTransaction::Execute() {
  std::shared_ptr<CCalcVar> var = GetVariable();
  if (!var) return LINK_E_NO_HEADER;
  if (!req_->GetPacket()) return E_INVALIDARG;
  std::span<const uint8_t> h = var->GetEntryHeader();
  // Guards the index on the next line.
  if (h.size() <= kEntryTypeOffset) return LINK_E_NO_HEADER;
  requested_type_ = h[kEntryTypeOffset];
  // Leaves out the header's two-byte length field, as the packet has a length field of its own.
  HRESULT hr = req_->GetPacket()->SetData(h.data() + 2, h.size() - 2);
  if (FAILED(hr)) return hr;
  pages_.clear();
  last_block_address_ = 0x0FFFFFFF;
  text_length_ = 0;
  // Reset for each run, so bytes left in var_bytes_ and data_bytes_ by an earlier one are not
  // taken for this answer.
  got_var_ = got_data_ = false;
  const HRESULT outcome = MapOutcome(RunSteps());
  if (outcome != S_OK) {
    // A failed run leaves no half-gathered application behind.
    pages_.clear();
    return outcome;
  }
  return requested_type_ == kAppType ? CompleteApplication(*var) : CompleteVariable(*var);
}

}  // namespace qwlink
