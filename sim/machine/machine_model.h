#pragma once
// The three calculators the simulator builds, by model key, and the gate
// array each one takes.
#include <cstdint>
#include <memory>
#include <string_view>

#include "sim/hardware/gatearray_base.h"
#include "sim/hardware/mem_store.h"

struct ModelInfo {
  std::string_view key;   // "QWK5Plus", "QWK5pg", "QWK3"
  int32_t code;           // 158, 152, 178 (also the face bitmap's id)
  StoreSizes sizes;
  // Application area: pages appFirst to appLast inclusive, searched from
  // appFirst in direction appStep (-1 downward for the K5 family, +1 upward).
  uint8_t appFirst;
  uint8_t appLast;
  int8_t appStep;
  int32_t lcdLeft, lcdTop;     // LCD origin in the calculator window
  int32_t gateArrayBytes;      // the gate array's state-file section
};

inline constexpr int32_t kModelK5Plus = 158;
inline constexpr int32_t kModelGilt = 152;
inline constexpr int32_t kModelK3 = 178;

// The model of a key (compared exactly); nullptr for any other key.
const ModelInfo* FindModel(std::string_view modelKey);

// The gate array of a model key, not yet wired to stores or LCD; nullptr for
// an unknown key.
std::unique_ptr<GatearrayBase> CreateGatearray(std::string_view modelKey);
