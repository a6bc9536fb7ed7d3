// The per-user class registry, a text file users may edit by hand: a refused
// file leaves an empty store; an accepted one writes back text that reads
// the same again, and a ProgID lookup on it ends (CurVer chains are bounded).
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/classstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::ClassStore store("classes.reg");
  if (FAILED(store.LoadFromText(text))) {
    FUZZ_CHECK(store.Serialize() == platform::ClassStore("x").Serialize());
    return 0;
  }
  const std::string written = store.Serialize();
  platform::ClassStore again("classes.reg");
  FUZZ_CHECK(SUCCEEDED(again.LoadFromText(written)));
  FUZZ_CHECK(again.Serialize() == written);
  CLSID clsid{};
  (void)store.ResolveProgId("K5Xfer.K5Xfer", &clsid);
  return 0;
}
