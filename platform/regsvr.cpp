// qw-regsvr [-u] LIBRARY...: registers (or with -u unregisters) in-process
// server libraries in the per-user class store.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/classes.h"
#include "platform/errorinfo.h"

int main(int argc, char** argv) {
  bool unregister = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "-u") == 0) {
    unregister = true;
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: qw-regsvr [-u] LIBRARY...\n");
    return 1;
  }
  int rc = 0;
  for (int i = first; i < argc; ++i) {
    std::string path = argv[i];
    // dlopen searches the library path for a bare name; a file here is meant.
    if (path.find('/') == std::string::npos) path = "./" + path;
    platform::ClearErrorInfo();
    const HRESULT hr = platform::RegisterServerLibrary(path, unregister);
    if (FAILED(hr)) {
      auto info = platform::GetErrorInfo();
      std::fprintf(stderr, "qw-regsvr: %s: failed (0x%08X)%s%s\n", argv[i], static_cast<uint32_t>(hr),
                   info ? ": " : "", info ? info->description.c_str() : "");
      rc = 2;
    }
  }
  return rc;
}
