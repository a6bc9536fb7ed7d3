// qw_example_doc OUT.k5d: writes a debugger file with no breakpoints, no watch
// points and the default trace settings, and beside it (OUT.clc) the state of
// our QW-K5 Plus firmware booted, so Calcdbg can open a ready calculator on
// its first start. The state is booted here rather than copied from the
// default state file beside calcdbg, which Calcdbg itself rewrites after a
// Load OS: the example stays our firmware's whatever the user loaded.
#include <cstdio>
#include <string>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/debugger_file.h"
#include "firmware/firmware_paths.h"
#include "platform/files.h"
#include "sim/machine/tools/booted_state.h"

namespace {

int Fail(const platform::Result& st) {
  std::fprintf(stderr, "qw_example_doc: %s\n", st.message().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qw_example_doc OUT.k5d\n");
    return 1;
  }
  const std::string out = argv[1];
  const firmware::DefaultFirmware* fw = firmware::FindDefaultFirmware("QWK5Plus");
  if (!fw) return Fail(platform::Result::Fail("no QWK5Plus firmware in this build"));
  // The state first: a debugger file never stands without it.
  if (platform::Result st = sim::SaveBootedState(*fw, calcdbg::StateFilePathFor(out)); !st.ok()) return Fail(st);
  const calcdbg::DebuggerFileData empty;
  if (platform::Result st = platform::ReplaceFile(out, calcdbg::WriteDebuggerFile(empty)); !st.ok()) return Fail(st);
  return 0;
}
