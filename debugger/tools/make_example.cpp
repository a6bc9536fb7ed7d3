// qw_example_doc OUT.k5d STATE.clc: writes a debugger file with no
// breakpoints, no watch points and the default trace settings, and copies a
// model's default state file beside it as its state file (OUT.clc), so Calcdbg
// can open a ready, booted calculator on its first start.
#include <cstdio>
#include <string>
#include <vector>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/debugger_file.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qw_example_doc OUT.k5d STATE.clc\n");
    return 1;
  }
  const std::string out = argv[1], state = argv[2];
  const calcdbg::DebuggerFileData empty;
  platform::Result st = platform::ReplaceFile(out, calcdbg::WriteDebuggerFile(empty));
  if (!st.ok()) {
    std::fprintf(stderr, "qw_example_doc: %s\n", st.message().c_str());
    return 2;
  }
  std::vector<uint8_t> bytes;
  st = platform::ReadWholeFile(state, platform::UserFile::kStateFile, &bytes);
  if (st.ok()) st = platform::ReplaceFile(calcdbg::StateFilePathFor(out), bytes);
  if (!st.ok()) {
    std::fprintf(stderr, "qw_example_doc: %s\n", st.message().c_str());
    return 2;
  }
  return 0;
}
