#pragma once
// A machine of a model with our firmware, run to the firmware's idle loop
// with fast HALTs, for the programs around the stream module (benchmarks,
// the stand-in link server) that have no test framework.
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "firmware/firmware_paths.h"
#include "sim/machine/simulator.h"

namespace emulink_testing {

// The firmware's idle HALT address from its include file; 0 when missing.
inline uint16_t IdleHaltAddress(const std::string& inc_path) {
  std::ifstream in(inc_path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, equ, value;
    if (words >> name >> equ >> value && name == "idle_halt" && equ == "equ" && !value.empty())
      return static_cast<uint16_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
  }
  return 0;
}

// Null with the reason in *error.
inline std::unique_ptr<sim::Simulator> IdleMachine(const std::string& model_key, std::string* error) {
  const auto* fw = firmware::FindDefaultFirmware(model_key);
  auto sim = sim::Simulator::Create(model_key, error);
  if (!sim) return nullptr;
  if (!fw) {
    *error = "no firmware for " + model_key;
    return nullptr;
  }
  if (const platform::Result loaded = sim->LoadOperatingSystemFile(std::string(fw->hexPath)); !loaded.ok()) {
    *error = loaded.message();
    return nullptr;
  }
  sim->m_cpu.m_bHaltFast = 1;
  const uint16_t idle = IdleHaltAddress(std::string(fw->incPath));
  for (int i = 0; i < 3'000'000; ++i) {
    if (sim->m_cpu.m_bHalted && sim->m_cpu.m_PC == idle) return sim;
    sim->Step();
  }
  *error = "the firmware does not reach its idle loop";
  return nullptr;
}

}  // namespace emulink_testing
