// The Tools commands' text files: memory-monitor files applied to a flash
// and a RAM store, and keypress scripts split into lines and looked up in the
// key table as the player does.
#include <string>
#include <string_view>

#include "debugger/core/tools/tools_files.h"
#include "fuzz/fuzz_check.h"
#include "sim/hardware/mem_store.h"
#include "sim/keys/key_script.h"
#include "sim/keys/key_table.h"
#include "sim/keys/text_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  sim::MemStore flash(0x80000, 32, false), ram(0x8000, 2, true);
  const platform::Result r = calcdbg::ApplyMonitorText(text, flash, ram);
  FUZZ_CHECK(r.ok() == r.message().empty());
  FUZZ_CHECK(r.ok() || r.message() == calcdbg::kMonitorWrongFormat);
  // Whatever was loaded saves and loads back the same.
  const calcdbg::MonitorRange page0{0, 0x4000, 0x7FFF};
  const std::string saved = calcdbg::MonitorText(flash, false, page0);
  sim::MemStore again(0x80000, 32, false), ram2(0x8000, 2, true);
  FUZZ_CHECK(calcdbg::ApplyMonitorText(saved, again, ram2).ok());
  FUZZ_CHECK(calcdbg::MonitorText(again, false, page0) == saved);

  keys::KeyScriptPlayer player;
  player.SetScript(text);
  keys::ForEachLine(text, [](std::string_view line, size_t) {
    if (const keys::KeyEntry* e = keys::FindKeyByName(keys::TrimBlanks(line))) FUZZ_CHECK(e->code != 0);
  });
  return 0;
}
