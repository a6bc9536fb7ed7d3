/*
 * Finds class objects by class id and creates instances from them, in the manner of COM. A request
 * is answered first from the objects registered in this process, then from the class store, which
 * leads to a shared library or to a local server reached through a connector. Three separate
 * mutexes guard the running objects, the loaded libraries and the connector. The Module functions
 * are the other side: a server library uses them to hand out its class objects and to write or
 * remove its store entries.
 */
#include "platform/classes.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/errorinfo.h"
#include "platform/inproc.h"
#include "platform/localconnector.h"

namespace platform {

namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID*, const IID*, void**);
using EntryFn = HRESULT (*)();

// Holds the class object from RegisterClassObject until RevokeClassObject is called with the same
// cookie.
struct Registration {
  uint32_t cookie;
  CLSID clsid;
  uint32_t context;
  ComPtr<IUnknown> object;
};

// getClassObject is non-null in every cached entry; canUnloadNow may be null, and such a library
// stays loaded.
struct Library {
  void* handle = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  EntryFn canUnloadNow = nullptr;
};

// One table per process: this code lives in the shared platform runtime.
std::mutex g_objects_mutex;
std::vector<Registration> g_objects;
// Starts at 1, so 0 is not the first cookie and a caller can use it for "not registered".
uint32_t g_next_cookie = 1;

// Recursive because dlopen runs a library's initialisers, and canUnloadNow its code, while the
// lock is held; either may come back here on the same thread.
std::recursive_mutex g_libs_mutex;
std::map<std::string, Library> g_libs;

std::mutex g_connector_mutex;
// Null selects the default connector. The pointer is borrowed, so a connector must stay alive
// while it is set or in use.
LocalServerConnector* g_connector = nullptr;

// Serves a local-server registration also for in-process creation.
bool Serves(uint32_t registered, uint32_t asked) {
  // The widening goes one way: registered local and asked in-process matches, registered
  // in-process and asked local does not.
  if (registered & CLSCTX_LOCAL_SERVER) registered |= CLSCTX_INPROC_SERVER;
  return (registered & asked) != 0;
}

HRESULT LoadLibrary(const std::string& path, Library* out) {
  std::lock_guard lock(g_libs_mutex);
  // The key is the path as spelled, so two spellings of one file get two entries, each with its
  // own dlopen count.
  if (auto it = g_libs.find(path); it != g_libs.end()) {
    *out = it->second;
    return S_OK;
  }
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps the
  // libraries' equally named entry points out of each other's symbol lookup.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Read once into a variable, because dlerror clears its message when it returns it.
    const char* why = dlerror();
    SetErrorDescription("Cannot load \"" + path + "\": " + (why ? why : "unknown failure"));
    return CO_E_DLLNOTFOUND;
  }
  Library lib;
  lib.handle = handle;
  lib.getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  lib.canUnloadNow = reinterpret_cast<EntryFn>(dlsym(handle, "DllCanUnloadNow"));
  if (!lib.getClassObject) {
    dlclose(handle);
    SetErrorDescription("\"" + path + "\" has no DllGetClassObject entry point");
    return CO_E_ERRORINDLL;
  }
  g_libs.emplace(path, lib);
  *out = lib;
  return S_OK;
}

}  // namespace

HRESULT RegisterClassObject(const CLSID& clsid, IUnknown* classObject, uint32_t context,
                            uint32_t* cookie) {
  if (!classObject || !cookie) return E_POINTER;
  // A context without any server bit could not match a request in Serves.
  if (!(context & CLSCTX_SERVER)) return E_INVALIDARG;
  std::lock_guard lock(g_objects_mutex);
  *cookie = g_next_cookie++;
  g_objects.push_back({*cookie, clsid, context, ComPtr<IUnknown>(classObject)});
  return S_OK;
}

HRESULT RevokeClassObject(uint32_t cookie) {
  // Declared before the lock, so it is destroyed after it. A final release may run code that calls
  // back into this table, and this mutex is not recursive.
  ComPtr<IUnknown> released;  // released outside the lock
  std::lock_guard lock(g_objects_mutex);
  for (auto it = g_objects.begin(); it != g_objects.end(); ++it) {
    if (it->cookie == cookie) {
      released = std::move(it->object);
      g_objects.erase(it);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT GetClassObject(const CLSID& clsid, uint32_t context, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IUnknown> running;
  {
    std::lock_guard lock(g_objects_mutex);
    // With several matching registrations, the earliest one wins.
    for (const Registration& r : g_objects) {
      if (r.clsid == clsid && Serves(r.context, context)) {
        running = r.object;
        break;
      }
    }
  }
  // Called without the lock, since the object's code may register or revoke classes. A failure
  // here is final; the store is not tried.
  if (running) return running->QueryInterface(iid, out);

  // The store is loaded for each request that reaches this point, so registrations made meanwhile
  // by other programs are seen.
  ClassStore store;
  if (HRESULT hr = store.Load(); FAILED(hr)) return hr;
  const std::optional<ClassRecord> rec = store.FindClass(clsid);
  if (!rec) return REGDB_E_CLASSNOTREG;
  // In-process is preferred when both kinds are asked for and registered; if the library fails to
  // load, the local server is not tried instead.
  if ((context & CLSCTX_INPROC_SERVER) && !rec->inprocServer.empty()) {
    Library lib;
    if (HRESULT hr = LoadLibrary(rec->inprocServer, &lib); FAILED(hr)) return hr;
    return lib.getClassObject(&clsid, &iid, out);
  }
  if ((context & CLSCTX_LOCAL_SERVER) && !rec->localServer.empty()) {
    LocalServerConnector* connector;
    {
      std::lock_guard lock(g_connector_mutex);
      connector = g_connector ? g_connector : &DefaultLocalServerConnector();
    }
    // Outside the lock: reaching a server may start a program and wait for it.
    return connector->GetClassObject(*rec, iid, out);
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                       void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = GetClassObject(clsid, context, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  // Covers a server that reports success but hands back no factory.
  if (!factory) return E_UNEXPECTED;
  return factory->CreateInstance(outer, iid, out);
}

HRESULT ClsidFromProgId(std::string_view progId, CLSID* out) {
  if (!out) return E_POINTER;
  *out = CLSID{};
  if (!IsValidProgId(progId)) return CO_E_CLASSSTRING;
  ClassStore store;
  if (HRESULT hr = store.Load(); FAILED(hr)) return hr;
  return store.ResolveProgId(progId, out);
}

HRESULT ProgIdFromClsid(const CLSID& clsid, std::string* out) {
  if (!out) return E_POINTER;
  out->clear();
  ClassStore store;
  if (HRESULT hr = store.Load(); FAILED(hr)) return hr;
  const std::optional<ClassRecord> rec = store.FindClass(clsid);
  // A class registered without a ProgID gives the same result as an unknown class.
  if (!rec || rec->progId.empty()) return REGDB_E_CLASSNOTREG;
  *out = rec->progId;
  return S_OK;
}

void FreeUnusedLibraries() {
  std::lock_guard lock(g_libs_mutex);
  for (auto it = g_libs.begin(); it != g_libs.end();) {
    // Compared with S_OK rather than tested with SUCCEEDED, because S_FALSE, the usual "still in
    // use" answer, also counts as success.
    if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
      dlclose(it->second.handle);
      it = g_libs.erase(it);
    } else {
      ++it;
    }
  }
}

HRESULT RegisterServerLibrary(const std::string& path, bool unregister) {
  // This load bypasses g_libs and is paired with the dlclose below; dlopen counts its users, so a
  // cached copy of the same library stays loaded.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    SetErrorDescription("Cannot load \"" + path + "\": " + (why ? why : "unknown failure"));
    return CO_E_DLLNOTFOUND;
  }
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<EntryFn>(dlsym(handle, name));
  HRESULT hr;
  if (!fn) {
    SetErrorDescription("\"" + path + "\" has no " + name + " entry point");
    hr = CO_E_ERRORINDLL;
  } else {
    hr = fn();
  }
  dlclose(handle);
  return hr;
}

void SetLocalServerConnector(LocalServerConnector* connector) {
  std::lock_guard lock(g_connector_mutex);
  g_connector = connector;
}

HRESULT ModuleGetClassObject(std::span<const ClassEntry> classes, const CLSID* clsid, const IID* iid,
                             void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!clsid || !iid) return E_INVALIDARG;
  for (const ClassEntry& e : classes) {
    if (e.clsid != *clsid) continue;
    IUnknown* object = e.createClassObject();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(*iid, out);
    // Drops the creation reference. After a successful query the caller's reference keeps the
    // object alive; after a failed one nothing leaks.
    object->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleRegister(std::span<const ClassEntry> classes, const void* addressInModule) {
  Dl_info info{};
  // dladdr names the file that contains the given address, so the address must lie in the library
  // being registered, not in this shared runtime.
  if (!dladdr(addressInModule, &info) || !info.dli_fname) return SELFREG_E_CLASS;
  std::string path = info.dli_fname;
  // Resolves links and relative parts so the stored path does not depend on the current directory;
  // if that fails, the name from dladdr is used.
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  return UpdateClassStore([&](ClassStore& store) -> HRESULT {
    for (const ClassEntry& e : classes) {
      ClassRecord r;
      r.clsid = e.clsid;
      r.description = e.description ? e.description : "";
      r.progId = e.progId ? e.progId : "";
      r.versionIndependentProgId = e.versionIndependentProgId ? e.versionIndependentProgId : "";
      r.inprocServer = path;
      r.threadingModel = e.threadingModel ? e.threadingModel : "";
      // The first class that cannot be stored ends the loop, and the update callback reports
      // failure.
      if (FAILED(store.PutClass(r))) return SELFREG_E_CLASS;
    }
    return S_OK;
  });
}

HRESULT ModuleUnregister(std::span<const ClassEntry> classes) {
  return UpdateClassStore([&](ClassStore& store) {
    for (const ClassEntry& e : classes) store.RemoveClass(e.clsid);
    return S_OK;
  });
}

}  // namespace platform
