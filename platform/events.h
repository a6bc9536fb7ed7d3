#pragma once
// Outgoing events: an object that fires events offers one connection point
// per event interface; listeners (sinks) advise it and get a cookie back.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/unknown.h"

// {B196B286-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B284-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IConnectionPointContainer{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct IConnectionPoint : IUnknown {
  static constexpr IID iid = IID_IConnectionPoint;
  virtual HRESULT GetConnectionInterface(IID* out) = 0;
  // CONNECT_E_CANNOTCONNECT when the sink does not answer the event interface.
  virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that is not advised.
  virtual HRESULT Unadvise(uint32_t cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID iid = IID_IConnectionPointContainer;
  // CONNECT_E_NOCONNECTION when the object fires no such events.
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

namespace platform {

// A connection point for event interface `Sink` (which declares `iid`). The
// firing object owns one and hands it out from FindConnectionPoint. Sinks are
// kept in slots; Unadvise empties a slot, so slot numbers stay stable while an
// event is fired.
template <ComInterface Sink>
class ConnectionPoint final : public ComObject<ConnectionPoint<Sink>, IConnectionPoint> {
 public:
  HRESULT GetConnectionInterface(IID* out) override {
    if (!out) return E_POINTER;
    *out = Sink::iid;
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    ComPtr<Sink> typed;
    if (FAILED(sink->QueryInterface(Sink::iid, typed.PutVoid())) || !typed) return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(m_);
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i]) {
        slots_[i] = std::move(typed);
        *cookie = static_cast<uint32_t>(i + 1);
        return S_OK;
      }
    }
    slots_.push_back(std::move(typed));
    *cookie = static_cast<uint32_t>(slots_.size());
    return S_OK;
  }
  HRESULT Unadvise(uint32_t cookie) override {
    ComPtr<Sink> released;  // released after the lock
    std::lock_guard lock(m_);
    if (cookie == 0 || cookie > slots_.size() || !slots_[cookie - 1]) return CONNECT_E_NOCONNECTION;
    released = std::move(slots_[cookie - 1]);
    return S_OK;
  }

  size_t SlotCount() const {
    std::lock_guard lock(m_);
    return slots_.size();
  }
  // The sink in a slot, or null; the caller calls it outside any lock.
  ComPtr<Sink> SinkAt(size_t slot) const {
    std::lock_guard lock(m_);
    return slot < slots_.size() ? slots_[slot] : ComPtr<Sink>();
  }

 private:
  mutable std::mutex m_;
  std::vector<ComPtr<Sink>> slots_;
};

}  // namespace platform
