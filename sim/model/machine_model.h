#pragma once
// The three calculators: every fact about a model's machine, in this one
// table, read by the simulator (stores, gate array, application area, state
// file, application load), the link port (link assist, cable probe), the key
// scripts and the debugger's views of the system's RAM. Nothing else
// compares model keys or codes against literals or keeps a model's
// addresses. What only the debugger shows of a model (menus, file types,
// titles, its include file and link module) is the debugger's own table,
// keyed by model (debugger/core/program/models.h).
//
// The table sits at the bottom of the simulator: it names facts and builds
// nothing, so every area above (hardware, CPU, link, machine, keys) may read
// it. The gate array a model gets is built in hardware (gatearray_of_model.h).
#include <cstdint>
#include <span>
#include <string_view>

// Store sizes of one model.
namespace sim {

struct StoreSizes {
  uint32_t flash = 0x80000;
  uint32_t ram = 0x8000;
  uint32_t pageFlags = 32;  // written flags per store
};

// Where the model's operating system keeps what the debugger's views show.
struct SystemRam {
  uint16_t op1;            // OP1; OP2 to OP6 follow, 11 bytes each
  uint16_t tableTop;       // the variable table's top entry, walked downward
  uint16_t bottomPointer;  // the word that holds the table's bottom
};

// Finishing an application load clears a few bytes, raw: `count` flash bytes
// from `ifProbeSet` when the flash byte at `probe` is not 0, else from
// `ifProbeClear`; and, with `ramFlags`, RAM byte `ramCleared` := 0 and RAM
// byte `ramMasked` := its value AND 0x3F.
struct AppLoadFinish {
  uint32_t probe;
  uint32_t ifProbeSet;
  uint32_t ifProbeClear;
  uint32_t count;
  bool ramFlags;
  uint16_t ramCleared;
  uint16_t ramMasked;
};

struct ModelInfo {
  std::string_view key;  // "QWK5Plus", "QWK5pg", "QWK3"
  int32_t code;          // 158, 152, 178 (also the face picture's id)
  StoreSizes sizes;
  // Application area: pages appFirst to appLast inclusive, searched from
  // appFirst in direction appStep (-1 downward for the K5 family, +1 upward).
  uint8_t appFirst;
  uint8_t appLast;
  int8_t appStep;
  // A page whose first byte is 0x00 starts an entry the page search clears
  // away (QW-K3); elsewhere such a page is simply passed.
  bool clearsZeroEntries;
  AppLoadFinish appLoad;
  int32_t lcdLeft, lcdTop;  // LCD origin in the calculator window
  int32_t gateArrayBytes;   // the gate array's state-file section
  bool giltChip;            // Gilt Edition gate array (link assist, MD5 unit, crystal timers)
  bool systemMark;          // a loaded system is marked at flash 0x20000 (K5 family)
  uint8_t cableProbe;       // the byte that asks a real calculator on the cable whether it is there
  bool keyScripts;          // keypress scripts record and play keys (K5 family)
  // The QW-K3: its own link module, variable files and types, and system
  // RAM layout (variable table entries without version and page).
  bool secondModel;
  SystemRam os;

  // Lowest and highest application page, whichever way the area is searched.
  uint8_t AppPageLow() const { return appStep < 0 ? appLast : appFirst; }
  uint8_t AppPageHigh() const { return appStep < 0 ? appFirst : appLast; }
};

// All models, in the order File New offers them.
std::span<const ModelInfo> Models();
// The model of a key (compared exactly) or code; nullptr for any other.
const ModelInfo* FindModel(std::string_view modelKey);
const ModelInfo* FindModelByCode(int32_t code);
// What a key that names no model reads as where something must be shown or
// sized all the same (store sizes, the system's RAM views, the face): the
// first model of the table, the QW-K5 Plus.
const ModelInfo& FallbackModel();

}  // namespace sim
