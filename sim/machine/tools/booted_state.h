#pragma once
// Our firmware booted headlessly and saved as a state file: what the build
// gives Calcdbg as each model's default state file and as the example's
// state, so a new user runs a calculator without owning any operating-system
// image. Single-threaded; the simulator it makes lives for the one call.
#include <string>

#include "firmware/firmware_paths.h"
#include "platform/result.h"

namespace sim {

// Loads the model's built-in firmware and runs it (fast HALTs, no host time)
// until it sleeps in its idle loop -- booted, home screen drawn, ready for
// keys -- then saves the machine at `path`. The same firmware always gives
// the same bytes.
platform::Result SaveBootedState(const firmware::DefaultFirmware& fw, const std::string& path);

}  // namespace sim
