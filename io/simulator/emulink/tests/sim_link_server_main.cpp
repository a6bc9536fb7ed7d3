// A stand-in for Calcdbg as a link server for other programs: it builds one
// machine with our firmware, runs it to its idle loop and serves the link
// server class on the local socket, the way Calcdbg serves its current
// machine. Started with -Embedding by the connector; it ends a few seconds
// after its last client has gone.
//
// Environment: QW_EMULINK_TEST_MODEL (model key, default "QWK5Plus").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "idl/simlink.h"
#include "idl/simlink_marshal.h"
#include "io/simulator/emulink/testing/idle_machine.h"
#include "platform/errorinfo.h"
#include "platform/localserver.h"
#include "platform/sync.h"
#include "sim/link/sim_link.h"

namespace {

const char* Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "-Embedding") != 0) {
    std::fprintf(stderr, "usage: %s -Embedding\n", argv[0]);
    return 2;
  }
  const std::string model = Env("QW_EMULINK_TEST_MODEL", "QWK5Plus");
  std::string error;
  auto sim = emulink_testing::IdleMachine(model, &error);
  if (!sim) {
    std::fprintf(stderr, "sim server: no machine for %s: %s\n", model.c_str(), error.c_str());
    return 1;
  }
  sim::SetCurrentLinkMachine(sim.get());
  RegisterSimLinkMarshaller();  // the link server crosses to other programs

  platform::AutoResetEvent idle_event;
  platform::LocalServerListener listener;
  platform::LocalServerListener::Options options;
  // Calls run on the listener's thread, the only one that steps the machine.
  options.on_idle = [&idle_event] { idle_event.Set(); };
  if (FAILED(listener.Start(CLSID_Link, sim::CreateSimLinkClassObject(), options))) {
    const auto info = platform::GetErrorInfo();
    std::fprintf(stderr, "sim server: %s\n", info ? info->description.c_str() : "cannot serve");
    return 1;
  }
  // A client may come back for the same machine soon after the last went.
  do {
    idle_event.Wait(60000);
    idle_event.Wait(3000);
  } while (listener.Connections() > 0);
  listener.Stop();
  sim::SetCurrentLinkMachine(nullptr);
  return 0;
}
