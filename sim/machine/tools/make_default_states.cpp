// qw_default_states OUTDIR: boots our firmware on each model headlessly and
// saves the machine as OUTDIR/<model key>.clc -- the state files Calcdbg's
// File New starts from.
#include <cstdio>
#include <string>

#include "sim/machine/tools/booted_state.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qw_default_states OUTDIR\n");
    return 1;
  }
  bool ok = true;
  for (const auto& fw : firmware::kDefaultFirmware) {
    const platform::Result saved = sim::SaveBootedState(fw, std::string(argv[1]) + "/" + std::string(fw.modelKey) + ".clc");
    if (!saved.ok()) {
      std::fprintf(stderr, "qw_default_states: %s\n", saved.message().c_str());
      ok = false;
    }
  }
  return ok ? 0 : 2;
}
