// The cable settings file (serial port paths and USB ids), which users edit
// by hand: a refused file leaves the defaults, an accepted one names only
// absolute device paths.
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "io/cable/cable_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  cable::CableSettings settings;
  const platform::Result parsed = cable::ParseCableSettings(text, "cables.conf", &settings);
  FUZZ_CHECK(settings.file == "cables.conf");
  if (!parsed.ok()) {
    FUZZ_CHECK(parsed.message().rfind("cables.conf:", 0) == 0);
    const cable::CableSettings defaults;
    FUZZ_CHECK(settings.serial == defaults.serial && settings.usb.empty());
    return 0;
  }
  for (const std::string& path : settings.serial) FUZZ_CHECK(!path.empty() && path.front() == '/');
  return 0;
}
