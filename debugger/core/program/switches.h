#pragma once
// Command-line switches of Calcdbg.
#include <string>
#include <vector>

namespace calcdbg {

enum class RegSwitch { kNone, kRegServer, kUnregServer };

struct CommandLine {
  RegSwitch reg = RegSwitch::kNone;
  bool embedding = false;  // started by another program to serve the link class
  std::string file;        // a debugger file to open
};

// A switch counts only as a whole argument word after '-' or '/', compared
// without regard to case; on Linux a path is full of '/', so a slash inside a
// word never starts a switch, and "RegServer extra" (two words) is no switch
// unless it is the last word.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Why a window cannot be shown, or empty when it can: the Qt platform named
// by `qpaPlatform` (QT_QPA_PLATFORM; empty: the default, X11 or Wayland)
// needs its display (DISPLAY, WAYLAND_DISPLAY). Qt itself would abort; this
// says plainly what is missing. Headless platforms (offscreen, minimal, vnc)
// need none.
std::string MissingDisplayReason(const std::string& qpaPlatform, const std::string& display,
                                 const std::string& waylandDisplay);

}  // namespace calcdbg
