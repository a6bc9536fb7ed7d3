#pragma once
// Creating objects by class id or ProgID. A class is found, in this order,
// among the class objects the process registered at run time, then in the
// per-user class store (platform/classstore.h): an in-process server is a
// shared library loaded with dlopen, a local server is another program reached
// through the local-server connector.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/classstore.h"
#include "platform/unknown.h"

// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IClassFactory : IUnknown {
  static constexpr IID iid = IID_IClassFactory;
  // outer: an aggregating object; the factories here refuse aggregation
  // (CLASS_E_NOAGGREGATION).
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  // Keeps the serving module loaded while locked.
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Where a class may be served from.
constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

namespace platform {

// The class object of a ComObject class T (default-constructible). It does not
// count in its module, so a module that holds its own class objects can still
// be unloaded; LockServer counts instead.
template <class T>
class ClassFactory final : public ComObject<ClassFactory<T>, IClassFactory> {
 public:
  static constexpr bool kNoModuleLock = true;

  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<T> obj = T::Create();
    if (!obj) return E_OUTOFMEMORY;
    return obj->QueryInterface(iid, out);
  }
  HRESULT LockServer(bool lock) override {
    if (lock)
      ThisModule().Lock();
    else
      ThisModule().Unlock();
    return S_OK;
  }
};

// Registers a class object for the life of the process or until revoked. A
// class object registered for CLSCTX_LOCAL_SERVER also serves in-process
// creations in this process. *cookie identifies the registration.
HRESULT RegisterClassObject(const CLSID& clsid, IUnknown* classObject, uint32_t context,
                            uint32_t* cookie);
HRESULT RevokeClassObject(uint32_t cookie);

// REGDB_E_CLASSNOTREG when no server of the asked contexts serves the class;
// CO_E_DLLNOTFOUND / CO_E_ERRORINDLL (with error info) when its library cannot
// be loaded or lacks the entry point.
HRESULT GetClassObject(const CLSID& clsid, uint32_t context, const IID& iid, void** out);
HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                       void** out);
// CO_E_CLASSSTRING for a malformed or unknown ProgID; a version-independent
// ProgID stands for its current version.
HRESULT ClsidFromProgId(std::string_view progId, CLSID* out);
HRESULT ProgIdFromClsid(const CLSID& clsid, std::string* out);

template <ComInterface I>
HRESULT CreateInstance(const CLSID& clsid, ComPtr<I>* out, uint32_t context = CLSCTX_INPROC_SERVER) {
  if (!out) return E_POINTER;
  return CreateInstance(clsid, nullptr, context, I::iid, out->PutVoid());
}

template <ComInterface I>
HRESULT CreateInstance(std::string_view progId, ComPtr<I>* out, uint32_t context = CLSCTX_INPROC_SERVER) {
  if (!out) return E_POINTER;
  out->Reset();
  CLSID clsid;
  HRESULT hr = ClsidFromProgId(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CreateInstance(clsid, out, context);
}

// Unloads the libraries whose DllCanUnloadNow answers S_OK.
void FreeUnusedLibraries();

// Loads a server library and calls its DllRegisterServer (or
// DllUnregisterServer); what a registration tool does.
HRESULT RegisterServerLibrary(const std::string& path, bool unregister = false);

// Reaches a local server, a class served by another program. The platform's
// socket transport (platform/localconnector.h) is installed by default; tests
// and other transports install their own.
class LocalServerConnector {
 public:
  virtual ~LocalServerConnector() = default;
  virtual HRESULT GetClassObject(const ClassRecord& cls, const IID& iid, void** out) = 0;
};
// nullptr puts the default connector back. The connector must outlive its
// installation.
void SetLocalServerConnector(LocalServerConnector* connector);

}  // namespace platform
