#pragma once
// The three calculator models, defined in this one place for the whole debugger.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace calcdbg {

struct ModelInfo {
  std::string_view key;         // "QWK5Plus", "QWK5pg", "QWK3"
  int32_t code;                 // 158, 152, 178: also the face picture's id
  int32_t template_resource;    // 134, 135, 136: selects the model's menu
  std::string_view new_name;    // offered by File New
  std::string_view filter;      // file dialog filter name
  std::string_view extension;   // debugger file extension
  std::string_view title;       // calculator window title
};

// In the order File New offers them.
std::span<const ModelInfo> Models();
const ModelInfo* FindModel(std::string_view key);
const ModelInfo* FindModelByCode(int32_t code);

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
