/*
 * Moves data over a link cable in short calls, each of which shifts what it can and reports the
 * running count. AdvisePort turns a port value into a place and opens a cable there; Read and
 * Write then share Move, which keeps one transfer record per direction so that a repeated call
 * carries on where the last one stopped. One mutex covers the cable and both records, so a port
 * change or a close waits for a call in progress.
 */
#include "io/cable/streams/cable_stream.h"

#include <algorithm>
#include <cctype>

#include "io/cable/open_cable.h"
#include "platform/errorinfo.h"

namespace cable {

namespace {

class DeviceSource final : public CableSource {
 public:
  std::unique_ptr<Cable> Open(CableKind kind, int32_t place, std::string* why) override {
    OpenFailure failure;
    std::unique_ptr<Cable> c = OpenCableWithSettings(kind, place, nullptr, &failure);
    if (!c) *why = failure.detail.empty() ? failure.message : failure.message + " (" + failure.detail + ")";
    return c;
  }
};

std::string Upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for a negative char, which a non-ASCII
  // byte can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::shared_ptr<CableSource> DeviceCableSource() { return std::make_shared<DeviceSource>(); }

int32_t ParsePortValue(CableKind kind, const std::string& value) {
  std::string v = Upper(value);
  if (kind == CableKind::kUsb) {
    if (v.empty() || v == "USB" || v == "USB1" || v == "1") return 0;
    if (v == "USB2" || v == "2") return 1;
    return -1;
  }
  // Serial places are the port's own number, while USB places count from 0: "com3:" becomes
  // "COM3:", "COM3", "3" and then 3, but "USB2" gives 1. An empty value names the first USB cable
  // and no serial port.
  if (!v.empty() && v.back() == ':') v.pop_back();
  if (v.starts_with("COM")) v.erase(0, 3);
  if (v.size() == 1 && v[0] >= '1' && v[0] <= '4') return v[0] - '0';
  return -1;
}

HRESULT CableStreamCore::AdvisePort(const std::string& port) {
  const int32_t place = ParsePortValue(kind_, port);
  // A bad value is refused before anything is touched, so a cable already open stays open with its
  // transfers.
  if (place < 0) {
    platform::SetErrorDescription("\"" + port + "\" does not name a port of this cable");
    return E_INVALIDARG;
  }
  std::lock_guard lock(m_);
  // Advising again lets go of the cable first: a port is opened once.
  cable_.reset();
  read_ = write_ = Transfer{};
  std::string why;
  cable_ = source_->Open(kind_, place, &why);
  if (!cable_) {
    platform::SetErrorDescription(why);
    return E_ACCESSDENIED;
  }
  return S_OK;
}

HRESULT CableStreamCore::Close() {
  std::lock_guard lock(m_);
  cable_.reset();
  read_ = write_ = Transfer{};
  return S_OK;
}

int32_t CableStreamCore::Resume(Transfer& t, const uint8_t* pv, int32_t cb, int32_t passed) {
  const bool same = t.open && t.pv == pv && t.cb == cb;
  // Never past what really moved: a count passed back too high would skip
  // bytes that were never sent or never filled in.
  const int32_t from = same ? std::clamp(passed, 0, t.done) : 0;
  // With 300 bytes moved, a passed count of 500 resumes at 300 and one of 200 goes back to 200.
  // The percentage is kept so that a resumed transfer does not report it twice.
  t = Transfer{true, pv, cb, from, same ? t.percent : 0};
  return from;
}

HRESULT CableStreamCore::Check(const uint8_t* pv, int32_t cb, const int32_t* pcb) const {
  if (!pcb) return E_POINTER;
  if (cb < 0) return E_INVALIDARG;
  if (cb > 0 && !pv) return E_POINTER;
  return S_OK;
}

HRESULT CableStreamCore::Failed(Transfer& t, const std::string& what) {
  t = Transfer{};
  platform::SetErrorDescription(what);
  return E_FAIL;
}

HRESULT CableStreamCore::Move(Transfer& t, uint8_t* pv, int32_t cb, int32_t* pcb,
                              int32_t (Cable::*move)(uint8_t*, int32_t, int32_t)) {
  if (HRESULT hr = Check(pv, cb, pcb); FAILED(hr)) return hr;
  if (cb == 0) return S_OK;
  std::lock_guard lock(m_);
  if (!cable_) {
    t = Transfer{};
    platform::SetErrorDescription("The stream has no port: AdvisePort first");
    return E_ACCESSDENIED;
  }
  // *pcb is input as well as output: it holds the caller's count until the move succeeds, and a
  // failure leaves it unchanged.
  int32_t done = Resume(t, pv, cb, *pcb);
  const int32_t moved = ((*cable_).*move)(pv + done, cb - done, kCallWaitMs);
  if (moved < 0) return Failed(t, cable_->LastError());
  done += moved;
  t.done = done;
  *pcb = done;
  if (cb > kProgressThreshold && progress_) {
    // 64-bit arithmetic, because done * 100 would overflow 32 bits beyond 21,474,836 bytes.
    const int32_t percent = static_cast<int32_t>(int64_t{done} * 100 / cb);
    if (percent != t.percent) {
      t.percent = percent;
      progress_(percent);
    }
  }
  if (done < cb) return E_PENDING;
  // Without this reset, sending the same buffer again with the old count passed back would resume
  // at its end and move nothing.
  t = Transfer{};
  return S_OK;
}

HRESULT CableStreamCore::Read(uint8_t* pv, int32_t cb, int32_t* pcbRead) {
  return Move(read_, pv, cb, pcbRead, &Cable::Receive);
}

HRESULT CableStreamCore::Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten) {
  return Move(write_, pv, cb, pcbWritten, &Cable::SendFrom);
}

}  // namespace cable
