/*
 * Turns a table of classes into the four exported functions through which an in-process library is
 * loaded, unloaded, registered and unregistered. MakeClassEntry fills one row, including a pointer
 * to a function that builds the class object for that C++ type. QW_INPROC_SERVER then defines the
 * exports, which pass the whole table to the Module functions or ask ThisModule whether unloading
 * is possible.
 */
#pragma once
// The entry points of an in-process server library. The library lists its
// classes and expands QW_INPROC_SERVER once:
//
//   const platform::ClassEntry kClasses[] = {
//     platform::MakeClassEntry<CLinkObject>(CLSID_K5Xfer, "K5Xfer.K5Xfer.1",
//                                           "K5Xfer.K5Xfer", "K5Xfer Class"),
//   };
//   QW_INPROC_SERVER(kClasses)
#include <span>

#include "platform/classes.h"

namespace platform {

// The strings are held as bare pointers, so they must live as long as the table does; string
// literals meet this.
struct ClassEntry {
  CLSID clsid;
  const char* progId;                    // versioned
  const char* versionIndependentProgId;  // nullptr for none
  const char* description;
  const char* threadingModel;
  // A new class object with one reference for the caller.
  IUnknown* (*createClassObject)();
};

template <class T>
IUnknown* NewClassFactory() {
  // Detach gives up the smart pointer's reference without releasing it, so that one reference
  // becomes the caller's to release.
  IClassFactory* f = ClassFactory<T>::Create().Detach();
  return f;
}

// The type T survives only as the address of NewClassFactory<T>, which lets rows for unrelated
// classes share one plain array.
template <class T>
constexpr ClassEntry MakeClassEntry(const CLSID& clsid, const char* progId,
                                    const char* versionIndependentProgId, const char* description,
                                    const char* threadingModel = "Apartment") {
  return {clsid, progId, versionIndependentProgId, description, threadingModel, &NewClassFactory<T>};
}

HRESULT ModuleGetClassObject(std::span<const ClassEntry> classes, const CLSID* clsid, const IID* iid,
                             void** out);
// `addressInModule` locates the library file that gets registered.
HRESULT ModuleRegister(std::span<const ClassEntry> classes, const void* addressInModule);
HRESULT ModuleUnregister(std::span<const ClassEntry> classes);

}  // namespace platform

// Expand it once per library, since a second expansion would define the same four functions again.
// DllRegisterServer passes its own address because that address surely lies inside the library
// being registered.
#define QW_INPROC_SERVER(classes)                                                         \
  extern "C" QW_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid,      \
                                                 void** out) {                            \
    return ::platform::ModuleGetClassObject(classes, clsid, iid, out);                    \
  }                                                                                       \
  extern "C" QW_EXPORT HRESULT DllCanUnloadNow() {                                        \
    return ::platform::ThisModule().CanUnload() ? S_OK : S_FALSE;                         \
  }                                                                                       \
  extern "C" QW_EXPORT HRESULT DllRegisterServer() {                                      \
    return ::platform::ModuleRegister(classes, reinterpret_cast<const void*>(&DllRegisterServer)); \
  }                                                                                       \
  extern "C" QW_EXPORT HRESULT DllUnregisterServer() {                                    \
    return ::platform::ModuleUnregister(classes);                                         \
  }
