// A stand-in for Calcdbg as a link server for other programs: it builds one
// machine with our firmware, runs it to its idle loop and serves the link
// server class on the local socket, the way Calcdbg serves its current
// machine. Started with -Embedding by the connector; it ends a few seconds
// after its last client has gone.
//
// Environment: QW_EMULINK_TEST_MODEL (model key, default "QWK5Plus") and
// QW_EMULINK_TEST_IDLE (the firmware's idle HALT address, hex).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "firmware/firmware_paths.h"
#include "idl/simlink.h"
#include "platform/errorinfo.h"
#include "platform/localserver.h"
#include "platform/sync.h"
#include "sim/link/sim_link.h"
#include "sim/machine/simulator.h"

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
  const auto idle = static_cast<uint16_t>(std::strtoul(Env("QW_EMULINK_TEST_IDLE", "0"), nullptr, 16));
  const auto* files = firmware::FindDefaultFirmware(model);
  std::string error;
  auto sim = Simulator::Create(model, &error);
  if (!sim || !files || !sim->LoadOperatingSystemFile(std::string(files->hexPath), &error)) {
    std::fprintf(stderr, "sim server: no machine for %s: %s\n", model.c_str(), error.c_str());
    return 1;
  }
  sim->m_cpu.m_bHaltFast = 1;
  for (int i = 0; i < 3'000'000 && !(sim->m_cpu.m_bHalted && sim->m_cpu.m_PC == idle); ++i) sim->Step();
  sim::SetCurrentLinkMachine(sim.get());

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
