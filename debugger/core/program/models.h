#pragma once
// The calculator models as the debugger sees them: the simulator's one model
// table (sim/machine/machine_model.h), which also holds the menu, file type
// and title of each model.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sim/machine/machine_model.h"

namespace calcdbg {

using ModelInfo = ::ModelInfo;

// In the order File New offers them.
inline std::span<const ModelInfo> Models() { return ::Models(); }
inline const ModelInfo* FindModel(std::string_view key) { return ::FindModel(key); }
inline const ModelInfo* FindModelByCode(int32_t code) { return ::FindModelByCode(code); }

// The program's version, shown in the About box and naming the layout key.
struct ProgramVersion {
  int32_t major = 1, minor = 0, third = 0, build = 28;
};
ProgramVersion GetProgramVersion();
// "Version 1.0 (build 28)": the third number is not shown.
std::string VersionText(const ProgramVersion& v);

inline constexpr std::string_view kAppTitle = "ORVELL Debugger";
inline constexpr std::string_view kOrganisation = "Quellwyn";

}  // namespace calcdbg
