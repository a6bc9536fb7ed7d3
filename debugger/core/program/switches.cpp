#include "debugger/core/program/switches.h"

#include <algorithm>
#include <cctype>

namespace calcdbg {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "-Name" or "/Name" as a whole word; "/home/x" is a path, not a switch.
bool IsSwitch(std::string_view word, std::string_view name) {
  if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) return false;
  return EqualsNoCase(word.substr(1), name);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& w = args[i];
    const bool last = i + 1 == args.size();
    // Registration switches run to the end of the command line.
    if (last && IsSwitch(w, "RegServer")) {
      cl.reg = RegSwitch::kRegServer;
    } else if (last && IsSwitch(w, "UnregServer")) {
      cl.reg = RegSwitch::kUnregServer;
    } else if (IsSwitch(w, "Embedding") || IsSwitch(w, "Automation")) {
      cl.embedding = true;
    } else if (IsSwitch(w, "RegServer") || IsSwitch(w, "UnregServer")) {
      // followed by more words: not a switch, and not a file either
    } else if (cl.file.empty() && !w.empty() && w[0] != '-') {
      cl.file = w;
    }
  }
  return cl;
}

std::string MissingDisplayReason(const std::string& qpaPlatform, const std::string& display,
                                 const std::string& waylandDisplay) {
  // "xcb:option=..." names the platform before its options.
  const std::string platform = qpaPlatform.substr(0, qpaPlatform.find(':'));
  const std::string hint =
      " Start it under an X server (for example Xvfb: xvfb-run bash scripts/calcdbg.sh), or headless with "
      "QT_QPA_PLATFORM=offscreen.";
  if (platform.empty()) {
    if (display.empty() && waylandDisplay.empty())
      return "Calcdbg needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set." + hint;
    return {};
  }
  if (platform == "xcb" && display.empty()) return "Calcdbg needs a display: DISPLAY is not set." + hint;
  if (platform.rfind("wayland", 0) == 0 && waylandDisplay.empty())
    return "Calcdbg needs a display: WAYLAND_DISPLAY is not set." + hint;
  return {};
}

}  // namespace calcdbg
