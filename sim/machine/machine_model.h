#pragma once
// The three calculators: every fact about a model, in this one table, read by
// the simulator (stores, gate array, application area, state file), the link
// port (link assist) and the debugger (menus, file types, titles). Nothing
// else compares model keys or codes against literals.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "sim/hardware/gatearray_base.h"
#include "sim/hardware/mem_store.h"

struct ModelInfo {
  // ---- the machine ----
  std::string_view key;  // "QWK5Plus", "QWK5pg", "QWK3"
  int32_t code;          // 158, 152, 178 (also the face picture's id)
  StoreSizes sizes;
  // Application area: pages appFirst to appLast inclusive, searched from
  // appFirst in direction appStep (-1 downward for the K5 family, +1 upward).
  uint8_t appFirst;
  uint8_t appLast;
  int8_t appStep;
  int32_t lcdLeft, lcdTop;  // LCD origin in the calculator window
  int32_t gateArrayBytes;   // the gate array's state-file section
  bool giltChip;            // Gilt Edition gate array (link assist, MD5 unit, crystal timers)
  bool systemMark;          // a loaded system is marked at flash 0x20000 (K5 family)

  // ---- the debugger ----
  int32_t template_resource;   // 134, 135, 136: selects the model's menu
  std::string_view new_name;   // offered by File New
  std::string_view filter;     // file dialog filter name
  std::string_view extension;  // debugger file extension
  std::string_view title;      // calculator window title
  std::string_view osInclude;  // the system's include file, with its symbols
  std::string_view linkModule; // ProgID of the link module that talks to it
  // The QW-K3: its own link module, variable files, menu (with Pause) and
  // system RAM layout.
  bool secondModel;

  // Lowest and highest application page, whichever way the area is searched.
  uint8_t AppPageLow() const { return appStep < 0 ? appLast : appFirst; }
  uint8_t AppPageHigh() const { return appStep < 0 ? appFirst : appLast; }
};

inline constexpr int32_t kModelK5Plus = 158;
inline constexpr int32_t kModelGilt = 152;
inline constexpr int32_t kModelK3 = 178;

// All models, in the order File New offers them.
std::span<const ModelInfo> Models();
// The model of a key (compared exactly) or code; nullptr for any other.
const ModelInfo* FindModel(std::string_view modelKey);
const ModelInfo* FindModelByCode(int32_t code);

// The gate array of a model key, not yet wired to stores or LCD; nullptr for
// an unknown key.
std::unique_ptr<GatearrayBase> CreateGatearray(std::string_view modelKey);
