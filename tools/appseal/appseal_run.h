#pragma once
// The whole signing run behind the command line, so that other programs can
// sign the same way and tests can run it in process.

#include <ostream>
#include <span>
#include <string>

namespace appseal {

struct RunSettings {
  // Where the side copy of the signature goes; the tool writes it in the
  // current directory.
  std::string sideFilePath = "testing.txt";
};

// args are the arguments after the program name. Returns the exit code;
// messages go to out (informational lines, arithmetic faults) and err.
int RunAppseal(std::span<const std::string> args, std::ostream& out, std::ostream& err,
               const RunSettings& settings = {});

}  // namespace appseal
