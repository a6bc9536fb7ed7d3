// The calculator state file. A whole file is over half a megabyte of flash
// and RAM image, where no byte is checked; what a damaged file can break is
// in its small tail: the CPU, LCD and gate-array sections. So the input is a
// model byte and a tail laid over the end of a fresh state of that model. A
// file the machine takes must then run; one it refuses must change nothing.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sim/machine/simulator.h"

namespace {

struct Model {
  std::unique_ptr<sim::Simulator> sim;
  std::vector<uint8_t> fresh;
};

Model& ModelFor(uint8_t choice) {
  static Model models[3] = {{sim::Simulator::Create("QWK5Plus"), {}},
                            {sim::Simulator::Create("QWK3"), {}},
                            {sim::Simulator::Create("QWK5pg"), {}}};
  Model& m = models[choice % 3];
  if (m.fresh.empty()) {
    m.sim->m_cpu.m_bHaltFast = 1;
    m.fresh = m.sim->SaveState();
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Model& m = ModelFor(data[0]);
  const size_t tail = std::min(size - 1, m.fresh.size());
  std::vector<uint8_t> bytes = m.fresh;
  std::copy(data + 1, data + 1 + tail, bytes.end() - static_cast<std::ptrdiff_t>(tail));

  if (const platform::Result loaded = m.sim->LoadState(bytes); !loaded.ok()) {
    FUZZ_CHECK(!loaded.message().empty());
    FUZZ_CHECK(m.sim->SaveState() == m.fresh);
    return 0;
  }
  for (int i = 0; i < 64; ++i) m.sim->Step();
  // Back to the fresh machine for the next input.
  FUZZ_CHECK(m.sim->LoadState(m.fresh).ok());
  m.sim->m_cpu.m_bHaltFast = 1;
  return 0;
}
