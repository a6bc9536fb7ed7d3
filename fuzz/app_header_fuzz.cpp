// The application header Sealdesk's signing server reads from the first
// bytes of an application's page 0 (to check it and to find its key file).
#include <span>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/sealdesk/server/app_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sealdesk::AppHeader h = sealdesk::ReadAppHeader(std::span<const uint8_t>(data, size));
  // Nothing is taken from beyond the header's window.
  FUZZ_CHECK(h.name.size() <= sealdesk::kHeaderWindow && h.keyId.size() <= sealdesk::kHeaderWindow);
  const std::string key = sealdesk::KeyFileName(h);
  // The key file is the id's bytes as hex digits and ".key", or none.
  if (h.keyId.empty())
    FUZZ_CHECK(key.empty());
  else
    FUZZ_CHECK(key.size() == 2 * h.keyId.size() + 4 && key.ends_with(".key"));
  return 0;
}
