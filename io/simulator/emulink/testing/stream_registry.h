#pragma once
// A private class store for a test or a benchmark around the simulator
// stream: a fresh temporary folder with the class store
// ($QW_CLASS_REGISTRY) and the local-server folder ($XDG_RUNTIME_DIR) in it,
// the link server's names as "calcdbg -RegServer" leaves them, and the
// libraries the caller registers. Everything goes with the object.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "idl/simlink.h"
#include "platform/classes.h"
#include "platform/classstore.h"

namespace emulink_testing {

// A link server double that takes every byte and gives none.
class SinkLink final : public platform::ComObject<SinkLink, ISimLink> {
 public:
  HRESULT SendBytes(const uint8_t*, int32_t) override { return S_OK; }
  HRESULT ReceiveBytes(uint8_t*, int32_t* n) override {
    *n = 0;
    return E_FAIL;
  }
  HRESULT PollCable() override { return S_OK; }
  HRESULT SetCablePort(int32_t, int32_t) override { return S_OK; }
  HRESULT CloseCable() override { return S_OK; }
};

class StreamRegistry {
 public:
  // `local_server`: the program that serves the link server to other
  // processes (its LocalServer32), or empty.
  explicit StreamRegistry(const std::string& local_server = {}) {
    static std::atomic<int> serial{0};
    // Short: a socket path has room for 107 bytes only.
    dir_ = std::filesystem::temp_directory_path() /
           ("qwem-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "run");
    ::setenv("QW_CLASS_REGISTRY", (dir_ / "classes.reg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    platform::ClassRecord rec;
    rec.clsid = CLSID_Link;
    rec.description = "Link Class";
    rec.progId = kSimLinkProgIdVersioned;
    rec.versionIndependentProgId = kSimLinkProgId;
    rec.localServer = local_server;
    status_ = platform::UpdateClassStore([&](platform::ClassStore& s) { return s.PutClass(rec); });
  }
  ~StreamRegistry() {
    StopServing();
    platform::FreeUnusedLibraries();
    ::unsetenv("QW_CLASS_REGISTRY");
    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(dir_);
  }
  StreamRegistry(const StreamRegistry&) = delete;
  StreamRegistry& operator=(const StreamRegistry&) = delete;

  // S_OK when the store was written and every library registered.
  HRESULT Status() const { return status_; }
  const std::filesystem::path& Dir() const { return dir_; }

  // Registers a server library (its DllRegisterServer) in this store.
  StreamRegistry& Library(const char* path) {
    if (SUCCEEDED(status_)) status_ = platform::RegisterServerLibrary(path);
    return *this;
  }
  // Serves the link server in this process from `class_object`, as Calcdbg
  // does, until StopServing or the end.
  HRESULT Serve(IUnknown* class_object) {
    StopServing();
    return platform::RegisterClassObject(CLSID_Link, class_object, CLSCTX_LOCAL_SERVER, &cookie_);
  }
  void StopServing() {
    if (cookie_) platform::RevokeClassObject(cookie_);
    cookie_ = 0;
  }

 private:
  std::filesystem::path dir_;
  HRESULT status_ = S_OK;
  uint32_t cookie_ = 0;
};

}  // namespace emulink_testing
