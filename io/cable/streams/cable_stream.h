#pragma once
// The cable stream modules' ISeqStream: a link module's transfers over a
// link cable (io/cable). One class per cable kind (SerialGrayStream,
// SerialBlackStream, USBStream) shares this code; only the kind differs.
//
// Each Read or Write call waits at most kCallWaitMs for the cable and then
// answers: S_OK when the transfer is complete, E_PENDING with the count so
// far when it is not (the caller calls again and its own time limit
// decides), or a failure when the device failed or a byte broke off half-way
// (E_FAIL, with an error description); E_ACCESSDENIED before AdvisePort or
// after Close. A call that repeats an open transfer
// (same buffer and size) continues from the count the caller passes back (at
// most what has moved); any other call starts a new transfer.
//
// Progress: a transfer of more than kProgressThreshold bytes fires
// _ISeqStreamEvents::PercentChanged (done x 100 / size) each time the
// percentage changes, to the sinks advised at the object's connection point.
//
// Lock order: the stream's transfer mutex, then the connection point's sink
// list (taken briefly per sink). The transfer mutex is held around every
// call, as a link module may share a stream between threads, also while the
// cable waits (at most kCallWaitMs, or the black cable's 1.5 s per step
// within a byte) and while sinks are told of progress.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "idl/seqstream.h"
#include "io/cable/cable.h"
#include "platform/events.h"
#include "platform/unknown.h"

namespace cable {

// Opens the cable at a place (serial port 1-4, or USB cable 0/1). The seam
// where tests put a fake device.
class CableSource {
 public:
  virtual ~CableSource() = default;
  // Null with the reason in *why.
  virtual std::unique_ptr<Cable> Open(CableKind kind, int32_t place, std::string* why) = 0;
};

// The real devices, found through the cable settings.
std::shared_ptr<CableSource> DeviceCableSource();

// The place a port value names for a kind (see idl/cable_streams.h); -1 when
// the value is not one this kind takes.
int32_t ParsePortValue(CableKind kind, const std::string& value);

// The stream logic, without the object's identity.
class CableStreamCore {
 public:
  static constexpr int32_t kCallWaitMs = 20;
  static constexpr int32_t kProgressThreshold = 500;
  using Progress = std::function<void(int32_t percent)>;

  CableStreamCore(CableKind kind, std::shared_ptr<CableSource> source, Progress progress = {})
      : kind_(kind), source_(std::move(source)), progress_(std::move(progress)) {}

  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcbRead);
  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten);
  HRESULT AdvisePort(const std::string& port);
  HRESULT Close();

 private:
  struct Transfer {
    bool open = false;
    const uint8_t* pv = nullptr;
    int32_t cb = 0;
    int32_t done = 0;  // bytes moved so far
    int32_t percent = 0;  // last progress reported
  };
  // The count a call starts from (and marks the transfer open).
  static int32_t Resume(Transfer& t, const uint8_t* pv, int32_t cb, int32_t passed);
  HRESULT Check(const uint8_t* pv, int32_t cb, const int32_t* pcb) const;
  HRESULT Failed(Transfer& t, const std::string& what);
  // One call of a read or write transfer.
  HRESULT Move(Transfer& t, uint8_t* pv, int32_t cb, int32_t* pcb, int32_t (Cable::*move)(uint8_t*, int32_t, int32_t));

  const CableKind kind_;
  const std::shared_ptr<CableSource> source_;
  const Progress progress_;
  std::mutex m_;
  std::unique_ptr<Cable> cable_;
  Transfer read_, write_;
};

// A stream class of one kind: ComObject identity, the progress event's
// connection point, and the shared core.
template <class Derived>
class CableStreamObject : public platform::ComObject<Derived, ISeqStream, IConnectionPointContainer> {
 public:
  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcbRead) override { return core_.Read(pv, cb, pcbRead); }
  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten) override { return core_.Write(pv, cb, pcbWritten); }
  HRESULT AdvisePort(const std::string& port) override { return core_.AdvisePort(port); }
  HRESULT Close() override { return core_.Close(); }

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != _ISeqStreamEvents::iid) return CONNECT_E_NOCONNECTION;
    *out = ComPtr<IConnectionPoint>(events_.Get()).Detach();
    return S_OK;
  }

 protected:
  CableStreamObject(CableKind kind, std::shared_ptr<CableSource> source)
      : core_(kind, std::move(source), [this](int32_t percent) { Fire(percent); }) {}

 private:
  // Each sink is called outside the sink list's lock.
  void Fire(int32_t percent) {
    for (size_t i = 0; i < events_->SlotCount(); ++i) {
      if (ComPtr<_ISeqStreamEvents> sink = events_->SinkAt(i)) sink->PercentChanged(percent);
    }
  }

  ComPtr<platform::ConnectionPoint<_ISeqStreamEvents>> events_ =
      platform::ConnectionPoint<_ISeqStreamEvents>::Create();
  CableStreamCore core_;
};

class SerialGrayStream final : public CableStreamObject<SerialGrayStream> {
 public:
  SerialGrayStream() : CableStreamObject(CableKind::kGray, DeviceCableSource()) {}
};

class SerialBlackStream final : public CableStreamObject<SerialBlackStream> {
 public:
  SerialBlackStream() : CableStreamObject(CableKind::kBlack, DeviceCableSource()) {}
};

class USBStream final : public CableStreamObject<USBStream> {
 public:
  USBStream() : CableStreamObject(CableKind::kUsb, DeviceCableSource()) {}
};

}  // namespace cable
