#pragma once
// The gate array a model's machine is built with: the Gilt Edition's chip
// (link assist, MD5 unit, crystal timers) where the model table says so,
// else the QW-K5 Plus / QW-K3 chip with the model's application area.
#include <memory>
#include <string_view>

#include "sim/hardware/gatearray_base.h"

// Not yet wired to stores or LCD; nullptr for a key that names no model.
namespace sim {

std::unique_ptr<GatearrayBase> CreateGatearray(std::string_view modelKey);

}  // namespace sim
