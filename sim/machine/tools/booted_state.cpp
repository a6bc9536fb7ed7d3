/*
 * Boots a model's firmware in a simulator of its own and saves the machine once the CPU halts at
 * the idle address read from the firmware's include file. A step that fails ends the call with a
 * failed Result, so the save is reached only after a complete boot.
 */
#include "sim/machine/tools/booted_state.h"

#include <fstream>
#include <sstream>

#include "sim/machine/simulator.h"

namespace sim {

namespace {

// The firmware's idle HALT, from its include file ("idle_halt equ 1234h").
bool IdleHalt(const std::string& incPath, uint16_t* address) {
  std::ifstream in(incPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, equ, value;
    // The last character, the h, is dropped and the rest read as hex: 1234h gives 0x1234. The size
    // check leaves at least one character to read.
    if (!(words >> name >> equ >> value) || name != "idle_halt" || equ != "equ" || value.size() < 2) continue;
    *address = static_cast<uint16_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
    return true;
  }
  return false;
}

}  // namespace

platform::Result SaveBootedState(const firmware::DefaultFirmware& fw, const std::string& path) {
  std::string error;
  const std::string key(fw.modelKey), hex(fw.hexPath), inc(fw.incPath);
  auto sim = Simulator::Create(key, &error);
  if (!sim) return platform::Result::Fail(error);
  uint16_t idle = 0;
  if (!IdleHalt(inc, &idle)) return platform::Result::Fail("no idle_halt in " + inc);
  if (platform::Result loaded = sim->LoadOperatingSystemFile(hex); !loaded.ok()) return loaded;
  sim->m_cpu.m_bHaltFast = 1;
  bool booted = false;
  for (uint32_t i = 0; i < 5'000'000 && !booted; ++i) {
    // A HALT at another address does not count. The check comes before Step, so nothing runs past
    // the idle HALT.
    if (sim->m_cpu.m_bHalted && sim->m_cpu.m_PC == idle) booted = true;
    else if (sim->Step() == 0) break;
  }
  sim->m_cpu.m_bHaltFast = 0;
  if (!booted) return platform::Result::Fail(key + " did not reach its idle loop");
  return sim->SaveStateFile(path);
}

}  // namespace sim
