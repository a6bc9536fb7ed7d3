/*
 * Carries out four short dialogues with the calculator: fetching its screen as a picture, pressing
 * keys, deleting a variable and reading its version bytes. In each, Setup creates the senders and
 * receivers behind the member pointers, a state table says which step follows which, and RunStep
 * carries out one numbered step. Execute loads what has to be sent, runs the steps and, for the
 * screen, turns the received bytes into a variable. Setup therefore has to come before Execute,
 * and the state numbers in a table and in its RunStep must be changed together.
 */
#include "link/protocol/everyday_transactions.h"

#include "link/common/key_names.h"
#include "link/common/link_errors.h"
#include "link/vars/calc_var.h"
#include "link/vars/var_factory.h"
#include "platform/clock.h"

namespace qwlink {

namespace {

constexpr uint32_t kScreenBytes = 768;  // 96 x 64 dots, 12 bytes a row
constexpr uint32_t kScreenWidth = 96;
constexpr uint32_t kScreenHeight = 64;
constexpr size_t kVersionBytes = 8;
constexpr uint8_t kPictureType = 0x07;

// A DATA's read time-out or bad sum leads to an ERR; other failures end.
constexpr std::pair<HRESULT, int> DataFault(int err_state, HRESULT hr) { return {hr, err_state}; }

// Each row holds a state, its successor and, where given, the failures that lead elsewhere; 0 ends
// the run. A bad sum in state 3 goes to 5, which sends ERR and ends, so state 4 never acknowledges
// a damaged screen.
constexpr StateRow kScreenStates[] = {
    {1, 2},                                                                            // send SCR
    {2, 3},                                                                            // expect ACK
    {3, 4, {DataFault(5, LINK_E_READ_TIMEOUT), DataFault(5, LINK_E_CHECKSUM)}},        // receive DATA
    {4, 0},                                                                            // send ACK
    {5, 0},                                                                            // send ERR
};

constexpr StateRow kKeyStates[] = {
    {1, 2},  // send KEY
    {2, 0},  // expect ACK
};

constexpr StateRow kDeleteStates[] = {
    {1, 2},  // send DEL
    {2, 3},  // patient expect ACK
    {3, 0},  // send ACK
};

constexpr StateRow kVersionStates[] = {
    {1, 2},                                                                        // send VER
    {2, 3},                                                                        // expect ACK
    {3, 4},                                                                        // send CTS
    {4, 5},                                                                        // expect ACK
    {5, 6, {DataFault(7, LINK_E_READ_TIMEOUT), DataFault(7, LINK_E_CHECKSUM)}},    // receive DATA
    {6, 0},                                                                        // send ACK
    {7, 0},                                                                        // send ERR
};

void Sleep(uint32_t ms) { platform::GetClock().SleepMs(ms); }

// The part of an entry header that REQ and DEL carry: from the data-size
// field on (header length - 2 bytes).
std::span<const uint8_t> NameBlock(const CCalcVar& var) {
  // For a header of two bytes or less the result is an empty span with a null pointer, which the
  // packets' SetData refuses with LINK_E_NO_DATA.
  std::span<const uint8_t> h = var.GetEntryHeader();
  return h.size() > 2 ? h.subspan(2) : std::span<const uint8_t>{};
}

}  // namespace

// ---------------------------------------------------------------- screen

HRESULT CScreenTransaction::Setup() {
  return AddEndpoints({S(CMD_SCR, scr_), R(CMD_ACK, ack_), R(CMD_DATA, data_), S(CMD_ACK, ack_out_),
                       S(CMD_ERR, err_)});
}

HRESULT CScreenTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(scr_);
    case 2: return ExpectStep(ack_, CMD_ACK);
    // screen_ becomes a view of the received bytes, not a copy; Execute copies them into the
    // bitmap.
    case 3: return ReceiveDataStep(data_, &screen_);
    case 4: return SendStep(ack_out_);
    case 5: return SendStep(err_);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CScreenTransaction::StateTable() const { return kScreenStates; }

HRESULT CScreenTransaction::Execute() {
  // Dropping the view first keeps a run that receives nothing from using the bytes of an earlier
  // one.
  screen_ = {};
  const HRESULT outcome = MapOutcome(RunSteps());
  // Stricter than FAILED: a success code other than S_OK also returns here, without a picture.
  if (outcome != S_OK) return outcome;
  // A short screen is refused rather than read past its end.
  if (screen_.size() < kScreenBytes) return LINK_E_NO_DATA;
  std::unique_ptr<CCalcVar> picture;
  HRESULT hr = CreateVarForType(profile_, profile_.calc_machine_id, kPictureType, picture);
  if (FAILED(hr)) return hr;
  if (!picture) return LINK_E_BAD_TYPE;
  if (FAILED(hr = picture->SetNameText("Pic0"))) return hr;
  // Takes exactly 768 bytes; if the calculator sent more, the rest is ignored.
  VarBitmap bitmap{kScreenWidth, kScreenHeight, {screen_.begin(), screen_.begin() + kScreenBytes}};
  if (FAILED(hr = picture->SetPicture(&bitmap))) return hr;
  // The picture is handed over last, so a failure in naming or filling it leaves the transaction's
  // variable as it was.
  SetVariable(std::move(picture));
  return S_OK;
}

// ---------------------------------------------------------------- keys

HRESULT CKeyTransaction::Setup() {
  return AddEndpoints({S(CMD_KEY, key_), R(CMD_ACK, ack_)});
}

HRESULT CKeyTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(key_);
    case 2: return ExpectStep(ack_, CMD_ACK);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CKeyTransaction::StateTable() const { return kKeyStates; }

HRESULT CKeyTransaction::Execute() {
  if (keys_.empty()) return LINK_E_NO_HEADER;
  const std::vector<uint16_t> codes = KeyStringToCodes(keys_);
  // Text that yields no key codes gets a different error from empty text, which was refused above.
  if (codes.empty()) return LINK_E_NO_DATA;
  if (!key_ || !key_->GetPacket()) return E_INVALIDARG;
  HRESULT hr = S_OK;
  // Each code is a complete KEY and ACK run using the same packet, refilled every time. The first
  // failure stops the loop, and the keys sent before it have already reached the calculator.
  for (uint16_t code : codes) {
    // KEY carries its code in the length field, low byte first.
    const uint8_t field[2] = {uint8_t(code), uint8_t(code >> 8)};
    if (FAILED(hr = key_->GetPacket()->SetData(field, 2))) return hr;
    hr = RunSteps();
    if (FAILED(hr)) return hr;
    // The pause follows the last key too, so whatever the caller does next also keeps its
    // distance.
    Sleep(kPauseMs);
  }
  return hr;
}

// ---------------------------------------------------------------- delete

HRESULT CDeleteTransaction::Setup() {
  return AddEndpoints({S(CMD_DEL, del_), R(CMD_ACK, ack_), S(CMD_ACK, ack_out_)});
}

HRESULT CDeleteTransaction::PatientExpectAck() {
  platform::Clock& clock = platform::GetClock();
  // The clock is cut to whole seconds and compared with <=, so new attempts can start until
  // somewhere between 15 and 16 s have passed. An attempt begun just before that may end later
  // still.
  const int64_t start_s = static_cast<int64_t>(clock.MonotonicSeconds());
  Sleep(kPauseMs);
  // The receiver is run directly, and any failure is retried, not just a time-out. The command
  // therefore has to be checked by hand below.
  HRESULT hr = ack_->Execute();
  while (FAILED(hr) && static_cast<int64_t>(clock.MonotonicSeconds()) - start_s <= kPatienceS) hr = ack_->Execute();
  Sleep(kPauseMs);
  if (FAILED(hr)) return hr;
  const CLinkPacket* p = ack_->GetPacket();
  if (!p) return E_INVALIDARG;
  // An ERR from the calculator is told apart from other unexpected packets. Neither is retried,
  // since the receive itself succeeded.
  if (p->GetCommand() == CMD_ERR) return LINK_E_CALC_ERR;
  return p->GetCommand() == CMD_ACK ? S_OK : LINK_E_UNEXPECTED;
}

HRESULT CDeleteTransaction::RunStep(int state) {
  switch (state) {
    case 1: {
      Sleep(kPauseMs);
      // The result is held back so that the pause follows a failed send as well. With the pause
      // that opens state 2, at least 200 ms pass between sending DEL and the first read.
      const HRESULT hr = SendStep(del_);
      Sleep(kPauseMs);
      return hr;
    }
    case 2: return PatientExpectAck();
    case 3: {
      Sleep(kPauseMs);
      const HRESULT hr = SendStep(ack_out_);
      Sleep(kPauseMs);
      return hr;
    }
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CDeleteTransaction::StateTable() const { return kDeleteStates; }

HRESULT CDeleteTransaction::Execute() {
  // This pointer keeps the variable alive while `block` below refers to its header.
  std::shared_ptr<CCalcVar> var = GetVariable();
  if (!var) return LINK_E_NO_HEADER;
  if (!del_ || !del_->GetPacket()) return E_INVALIDARG;
  std::span<const uint8_t> block = NameBlock(*var);
  // The type is noted before anything is sent, so TypeByte can be read even if the deletion fails.
  // A header too short to hold a type leaves the earlier value.
  if (var->GetEntryHeader().size() > kEntryTypeOffset) type_byte_ = var->GetEntryHeader()[kEntryTypeOffset];
  // The packet takes a block of 11 or 13 bytes and clears its data size, so the header can be
  // passed with its real size.
  HRESULT hr = del_->GetPacket()->SetData(block.data(), block.size());
  if (FAILED(hr)) return hr;
  return MapOutcome(RunSteps());
}

// ---------------------------------------------------------------- version

HRESULT CVersionTransaction::Setup() {
  // VER and CTS are each answered by an ACK, and each has a receiver of its own.
  return AddEndpoints({S(CMD_VER, ver_), R(CMD_ACK, ack_), S(CMD_CTS, cts_), R(CMD_ACK, ack2_),
                       R(CMD_DATA, data_), S(CMD_ACK, ack_out_), S(CMD_ERR, err_)});
}

HRESULT CVersionTransaction::ReceiveVersion() {
  std::span<const uint8_t> d;
  const HRESULT hr = ReceiveDataStep(data_, &d);
  if (FAILED(hr)) return hr;
  // A shorter answer leaves all version fields untouched. This error has no entry in the state's
  // row, so it ends the run with neither ACK nor ERR; bytes beyond the eighth are ignored.
  if (d.size() < kVersionBytes) return LINK_E_NO_DATA;
  // The second byte counts hundredths: 2 and 43 give 2.43. A double cannot hold most such values
  // exactly, which is why both bytes are also kept as they came.
  OSVersion = d[0] + d[1] / 100.0;
  osMajor = d[0];
  osMinor = d[1];
  BIOSVersion = d[2] + d[3] / 100.0;
  // Just the lowest bit is taken; the others in this byte are dropped.
  batterLowLink = d[4] & 1;
  hdwrRevision = d[5];
  languagePrimary = d[6];
  languageSub = d[7];
  return hr;
}

HRESULT CVersionTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(ver_);
    case 2: return ExpectStep(ack_, CMD_ACK);
    case 3: return SendStep(cts_);
    case 4: return ExpectStep(ack2_, CMD_ACK);
    case 5: return ReceiveVersion();
    case 6: return SendStep(ack_out_);
    case 7: return SendStep(err_);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CVersionTransaction::StateTable() const { return kVersionStates; }

}  // namespace qwlink
