// qw_default_states OUTDIR: boots our firmware on each model headlessly and
// saves the machine as OUTDIR/<model key>.clc -- the state files Calcdbg's
// File New starts from, so a new user runs a calculator without owning any
// operating-system image.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "firmware/firmware_paths.h"
#include "sim/machine/simulator.h"

namespace {

// The firmware's idle HALT, from its include file ("idle_halt equ 1234h").
bool IdleHalt(const std::string& incPath, uint16_t* address) {
  std::ifstream in(incPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, equ, value;
    if (!(words >> name >> equ >> value) || name != "idle_halt" || equ != "equ" || value.size() < 2) continue;
    *address = static_cast<uint16_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
    return true;
  }
  return false;
}

// Loads the firmware and runs it (fast HALTs, no host time) until it sleeps
// in its idle loop: booted, home screen drawn, ready for keys.
bool SaveBootedState(const firmware::DefaultFirmware& fw, const std::string& outDir) {
  std::string error;
  auto sim = sim::Simulator::Create(fw.modelKey, &error);
  if (!sim) {
    std::fprintf(stderr, "qw_default_states: %s\n", error.c_str());
    return false;
  }
  uint16_t idle = 0;
  const std::string key(fw.modelKey), hex(fw.hexPath), inc(fw.incPath);
  if (!IdleHalt(inc, &idle)) {
    std::fprintf(stderr, "qw_default_states: no idle_halt in %s\n", inc.c_str());
    return false;
  }
  if (const platform::Result loaded = sim->LoadOperatingSystemFile(hex); !loaded.ok()) {
    std::fprintf(stderr, "qw_default_states: %s\n", loaded.message().c_str());
    return false;
  }
  sim->m_cpu.m_bHaltFast = 1;
  bool booted = false;
  for (uint32_t i = 0; i < 5'000'000 && !booted; ++i) {
    if (sim->m_cpu.m_bHalted && sim->m_cpu.m_PC == idle) booted = true;
    else if (sim->Step() == 0) break;
  }
  sim->m_cpu.m_bHaltFast = 0;
  if (!booted) {
    std::fprintf(stderr, "qw_default_states: %s did not reach its idle loop\n", key.c_str());
    return false;
  }
  const std::string path = outDir + "/" + key + ".clc";
  if (const platform::Result saved = sim->SaveStateFile(path); !saved.ok()) {
    std::fprintf(stderr, "qw_default_states: %s\n", saved.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qw_default_states OUTDIR\n");
    return 1;
  }
  bool ok = true;
  for (const auto& fw : firmware::kDefaultFirmware) ok = SaveBootedState(fw, argv[1]) && ok;
  return ok ? 0 : 2;
}
