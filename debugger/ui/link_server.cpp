/*
 * Serves link objects through a class factory registered in this process and through a listener
 * for other programs. Both routes use the same factory, which asks the installed maker for each
 * new object, or hands out a NoMachineLink when there is none.
 */
#include "debugger/ui/link_server.h"

#include <mutex>

#include "platform/classes.h"

namespace calcdbg {

namespace {

std::mutex g_maker_mutex;
LinkObjectMaker g_maker;

class LinkClassFactory final : public platform::ComObject<LinkClassFactory, IClassFactory> {
 public:
  static constexpr bool kNoModuleLock = true;

  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    LinkObjectMaker maker;
    {
      std::lock_guard lock(g_maker_mutex);
      // Copied under the lock but called after its release, so a maker that calls
      // SetLinkObjectMaker does not deadlock.
      maker = g_maker;
    }
    ComPtr<ISimLink> link;
    if (maker) {
      if (HRESULT hr = maker(&link); FAILED(hr)) return hr;
      if (!link) return E_UNEXPECTED;
    } else {
      link = ComPtr<ISimLink>(NoMachineLink::Create().Get());
    }
    // The caller gets its own reference from QueryInterface; if that fails, releasing the local
    // pointer drops this one.
    return link->QueryInterface(iid, out);
  }
  HRESULT LockServer(bool lock) override {
    if (lock)
      platform::ThisModule().Lock();
    else
      platform::ThisModule().Unlock();
    return S_OK;
  }
};

}  // namespace

void SetLinkObjectMaker(LinkObjectMaker maker) {
  std::lock_guard lock(g_maker_mutex);
  g_maker = std::move(maker);
}

HRESULT NoMachineLink::SendBytes(const uint8_t* data, int32_t n) {
  // An empty send succeeds even with a null pointer, so the length is tested first.
  if (n <= 0) return S_OK;
  if (!data) return E_POINTER;
  return E_FAIL;
}

HRESULT NoMachineLink::ReceiveBytes(uint8_t* buffer, int32_t* n) {
  if (!buffer || !n) return E_POINTER;
  *n = 0;
  return E_FAIL;
}

HRESULT LinkClassServer::Start(Post post, std::function<void()> on_idle) {
  if (cookie_) return S_OK;
  auto factory = LinkClassFactory::Create();
  // Registered as a local server, it serves creations in this process too.
  if (HRESULT hr = platform::RegisterClassObject(CLSID_Link, factory.Get(), CLSCTX_LOCAL_SERVER, &cookie_);
      FAILED(hr))
    return hr;
  platform::LocalServerListener::Options options;
  options.post = std::move(post);
  options.on_idle = std::move(on_idle);
  return listener_.Start(CLSID_Link, ComPtr<IClassFactory>(factory.Get()), std::move(options));
}

void LinkClassServer::Stop() {
  // The cookie is zeroed below, so the destructor can call Stop again without revoking twice.
  listener_.Stop();
  if (cookie_) platform::RevokeClassObject(cookie_);
  cookie_ = 0;
}

}  // namespace calcdbg
