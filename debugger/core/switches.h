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

}  // namespace calcdbg
