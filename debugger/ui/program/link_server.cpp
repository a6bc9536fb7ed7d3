/*
 * Registers the link class object for this process and starts the listener that offers it to other
 * programs; a nonzero cookie marks the registration as held.
 */
#include "debugger/ui/program/link_server.h"

#include "idl/simlink_marshal.h"
#include "platform/classes.h"
#include "sim/link/sim_link.h"

namespace calcdbg {

HRESULT LinkClassServer::Start(Post post, std::function<void()> on_idle) {
  if (cookie_) return S_OK;
  RegisterSimLinkMarshaller();
  ComPtr<IClassFactory> factory = sim::CreateSimLinkClassObject();
  // Registered as a local server, it serves creations in this process too.
  if (HRESULT hr = platform::RegisterClassObject(CLSID_Link, factory.Get(), CLSCTX_LOCAL_SERVER, &cookie_);
      FAILED(hr))
    return hr;
  platform::LocalServerListener::Options options;
  options.post = std::move(post);
  options.on_idle = std::move(on_idle);
  return listener_.Start(CLSID_Link, std::move(factory), std::move(options));
}

void LinkClassServer::Stop() {
  // Serving others ends before the class is revoked; the zeroed cookie lets Start register again
  // and a repeated Stop skip the revoke.
  listener_.Stop();
  if (cookie_) platform::RevokeClassObject(cookie_);
  cookie_ = 0;
}

}  // namespace calcdbg
