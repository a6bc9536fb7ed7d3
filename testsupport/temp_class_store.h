#pragma once
// A class store of a test's own: a fresh temporary folder named as
// $QW_CLASS_REGISTRY for the object's lifetime, the server libraries the test
// registers in it, and nothing left behind (libraries freed, folder removed).
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/classes.h"

namespace testsupport {

class TempClassStore {
 public:
  explicit TempClassStore(const std::string& tag) {
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("qw-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("QW_CLASS_REGISTRY", (dir_ / "classes.reg").c_str(), 1);
  }
  ~TempClassStore() {
    platform::FreeUnusedLibraries();
    ::unsetenv("QW_CLASS_REGISTRY");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempClassStore(const TempClassStore&) = delete;
  TempClassStore& operator=(const TempClassStore&) = delete;

  // A server library's classes, as its DllRegisterServer writes them.
  HRESULT Register(const char* library) { return platform::RegisterServerLibrary(library); }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace testsupport
