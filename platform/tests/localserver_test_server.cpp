// A small local server for the transport tests. Started with -Embedding (as
// the connector starts it), it serves LoopLink until the last client has gone.
// QW_TEST_SERVER_PID_FILE names a file to write its process id into.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "idl/simlink_marshal.h"
#include "platform/errorinfo.h"
#include "platform/localserver.h"
#include "platform/sync.h"
#include "platform/tests/loop_link.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "-Embedding") != 0) {
    std::fprintf(stderr, "usage: %s -Embedding\n", argv[0]);
    return 2;
  }
  if (const char* pid_file = std::getenv("QW_TEST_SERVER_PID_FILE")) {
    if (FILE* f = std::fopen(pid_file, "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
      std::fclose(f);
    }
  }
  RegisterSimLinkMarshaller();
  platform::AutoResetEvent idle;
  platform::LocalServerListener listener;
  platform::LocalServerListener::Options options;
  options.on_idle = [&idle] { idle.Set(); };
  auto factory = platform::ClassFactory<LoopLink>::Create();
  const HRESULT hr = listener.Start(CLSID_TestLoopLink, ComPtr<IClassFactory>(factory.Get()), options);
  if (FAILED(hr)) {
    const auto info = platform::GetErrorInfo();
    std::fprintf(stderr, "test server: %s\n", info ? info->description.c_str() : "cannot serve");
    return 1;
  }
  // A client that started us and vanished before connecting leaves no server
  // behind for long.
  idle.Wait(60000);
  listener.Stop();
  return 0;
}
