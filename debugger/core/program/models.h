#pragma once
// The calculator models as the debugger sees them. The machine's facts are
// the simulator's one model table (sim/model/machine_model.h); what only
// the debugger shows or offers of a model -- its menu, file types, titles,
// dialog filters, face, the system's include file and the link module that
// talks to it -- is this table, one row per model, keyed by the model key.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sim/model/machine_model.h"

namespace calcdbg {

using ModelInfo = sim::ModelInfo;

// In the order File New offers them.
inline std::span<const ModelInfo> Models() { return sim::Models(); }
inline const ModelInfo* FindModel(std::string_view key) { return sim::FindModel(key); }
inline const ModelInfo* FindModelByCode(int32_t code) { return sim::FindModelByCode(code); }
inline const ModelInfo& FallbackModel() { return sim::FallbackModel(); }

struct DebuggerModel {
  std::string_view key;           // the model's key in the model table
  int32_t template_resource;      // 134, 135, 136: selects the model's menu
  bool pauseItem;                 // that menu's Tools has "Pause Keypress Playing/recording"
  std::string_view new_name;      // offered by File New
  std::string_view filter;        // file dialog filter name of the debugger file
  std::string_view extension;     // debugger file extension
  std::string_view title;         // calculator window title
  // Load RAM File's filters: the model's own variable files first.
  std::array<std::string_view, 3> ramFilters;
  std::string_view osInclude;     // the system's include file, with its symbols
  std::string_view linkModule;    // ProgID of the link module that talks to it
  // The calculator face: the Gilt Edition's rim is gold, the QW-K3's body bluer.
  bool goldRim;
  bool blueBody;
};

// One row per model of Models(), in the same order.
std::span<const DebuggerModel> DebuggerModels();
// The row of a model key (compared exactly); nullptr for any other key.
const DebuggerModel* FindDebuggerModel(std::string_view key);
// The row of a model of the table (there is one for each).
const DebuggerModel& DebuggerFacts(const sim::ModelInfo& model);
// The model File Open opens a debugger file as: the one whose extension the
// file's name has, in any letter case (a file copied from elsewhere may read
// "A.K3D"); a name with any other extension, or none, opens as the first
// model. Save refuses a name that would open as another model.
const DebuggerModel& DebuggerModelOfFile(std::string_view path);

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
