#include "debugger/core/program/models.h"

#include <cstdio>

namespace calcdbg {

ProgramVersion GetProgramVersion() { return {}; }

std::string VersionText(const ProgramVersion& v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Version %d.%d (build %d)", v.major, v.minor, v.build);
  return buf;
}

}  // namespace calcdbg
