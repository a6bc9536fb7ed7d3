// Calcdbg's own files from disk: the debugger file (breakpoints, watch points,
// application path, trace settings) and the code images Load OS and Load
// Application read through the module loader. The first byte picks the
// reader (0 the debugger file; 1, 2, 3 the loader as "hex", "app", "sld").
#include <string_view>

#include "debugger/core/document/debugger_file.h"
#include "debugger/core/loading/module_loader.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 4 == 0) {
    calcdbg::DebuggerFileData read;
    const calcdbg::DebuggerFileRead status = calcdbg::ReadDebuggerFile(bytes, &read);
    if (status == calcdbg::DebuggerFileRead::kBadMagic) {
      // Nothing is read from a file that is not one.
      FUZZ_CHECK(read.breakpoints.empty() && read.watchPoints.empty() && read.appPath.empty());
      return 0;
    }
    // Whatever was kept can be stored, and stores and reads back the same.
    FUZZ_CHECK(calcdbg::PathStorable(read.appPath));
    const std::vector<uint8_t> written = calcdbg::WriteDebuggerFile(read);
    calcdbg::DebuggerFileData again;
    FUZZ_CHECK(calcdbg::ReadDebuggerFile(written, &again) == calcdbg::DebuggerFileRead::kOk);
    FUZZ_CHECK(calcdbg::WriteDebuggerFile(again) == written);
    return 0;
  }
  static constexpr std::string_view kExt[] = {"hex", "app", "sld"};
  calcdbg::CLoadMod loader;
  const bool loaded = loader.LoadFromBytes(bytes, kExt[data[0] % 4 - 1]);
  if (loaded) {
    for (const calcdbg::LoadRecord& r : loader.GetRecords()) FUZZ_CHECK(r.data.size() <= 0x10000);
  }
  return 0;
}
