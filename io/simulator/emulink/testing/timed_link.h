#pragma once
// Calcdbg's link server with a stopwatch around each byte call, for the
// benchmarks that split a transfer's time between the simulated machine
// (inside the link server) and everything else. Register the factory as the
// link server's class object in place of Calcdbg's.
#include <chrono>

#include "idl/simlink.h"
#include "platform/classes.h"
#include "sim/link/sim_link.h"

namespace emulink_testing {

using Clock = std::chrono::steady_clock;

// The link server with a stopwatch around each call.
class TimedLink final : public platform::ComObject<TimedLink, ISimLink> {
 public:
  static inline Clock::duration inside{};
  static inline int32_t calls = 0;
  explicit TimedLink(ComPtr<ISimLink> inner) : inner_(std::move(inner)) {}
  HRESULT SendBytes(const uint8_t* data, int32_t n) override {
    return Timed([&] { return inner_->SendBytes(data, n); });
  }
  HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) override {
    return Timed([&] { return inner_->ReceiveBytes(buffer, n); });
  }
  HRESULT PollCable() override { return inner_->PollCable(); }
  HRESULT SetCablePort(int32_t p, int32_t t) override { return inner_->SetCablePort(p, t); }
  HRESULT CloseCable() override { return inner_->CloseCable(); }

 private:
  template <class F>
  HRESULT Timed(F f) {
    const auto t0 = Clock::now();
    const HRESULT hr = f();
    inside += Clock::now() - t0;
    ++calls;
    return hr;
  }
  ComPtr<ISimLink> inner_;
};

class TimedLinkFactory final : public platform::ComObject<TimedLinkFactory, IClassFactory> {
 public:
  static constexpr bool kNoModuleLock = true;
  HRESULT CreateInstance(IUnknown*, const IID& iid, void** out) override {
    ComPtr<ISimLink> inner;
    if (HRESULT hr = sim::CreateSimLinkClassObject()->CreateInstance(nullptr, ISimLink::iid, inner.PutVoid());
        FAILED(hr))
      return hr;
    return TimedLink::Create(std::move(inner))->QueryInterface(iid, out);
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

}  // namespace emulink_testing
