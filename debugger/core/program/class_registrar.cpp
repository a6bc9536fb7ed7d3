/*
 * Writes a link registration into the platform's class store and takes it out again. Both
 * operations pass a change function to one shared runner, which hands it to the platform's store
 * update and, when that fails, keeps the error text until the next operation.
 */
#include <string>

#include "debugger/core/program/link_registration.h"
#include "platform/classstore.h"
#include "platform/errorinfo.h"

namespace calcdbg {

namespace {

// The per-user class registry (platform/classstore.h): QW_CLASS_REGISTRY, or
// the file under the user's configuration folder.
class ClassStoreRegistrar final : public ClassRegistrar {
 public:
  HRESULT Register(const LinkRegistration& r) override {
    return Run([&](platform::ClassStore& store) {
      // The application id goes in first because the class record refers to it; if it is refused,
      // no class is put.
      HRESULT hr = store.PutAppId({r.app_id, r.app_name, r.executable});
      if (FAILED(hr)) return hr;
      platform::ClassRecord c;
      c.clsid = r.clsid;
      c.description = r.description;
      c.progId = r.prog_id;
      c.versionIndependentProgId = r.vi_prog_id;
      c.localServer = r.local_server;
      c.appId = r.app_id;
      return store.PutClass(c);
    });
  }
  HRESULT Unregister(const LinkRegistration& r) override {
    return Run([&](platform::ClassStore& store) {
      store.RemoveAppId(r.app_id);
      store.RemoveClass(r.clsid);
      return S_OK;
    });
  }
  std::string LastError() const override { return last_error_; }

 private:
  HRESULT Run(const std::function<HRESULT(platform::ClassStore&)>& change) {
    // Cleared up front so that a success after a failure leaves no old text behind.
    last_error_.clear();
    const HRESULT hr = platform::UpdateClassStore(change);
    if (FAILED(hr))
      if (auto info = platform::GetErrorInfo()) last_error_ = info->description;
    return hr;
  }
  std::string last_error_;
};

}  // namespace

ClassRegistrar* PlatformClassRegistrar() {
  // Built on the first call and shared by later ones; callers must not delete it.
  static ClassStoreRegistrar registrar;
  return &registrar;
}

}  // namespace calcdbg
