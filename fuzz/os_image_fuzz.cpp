// The simulator's operating-system loader: Intel HEX text with page records,
// optionally behind a flash header, placed into a machine's flash. Every
// record the loader accepts lies inside its page's window and inside this
// model's flash; a refused image leaves the flash as it was.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sim/machine/flash_image.h"
#include "sim/machine/simulator.h"

namespace {

sim::Simulator& Machine(uint8_t choice) {
  static std::unique_ptr<sim::Simulator> machines[3] = {sim::Simulator::Create("QWK5Plus"), sim::Simulator::Create("QWK3"),
                                                   sim::Simulator::Create("QWK5pg")};
  return *machines[choice % 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<sim::FlashRecord> records;
  if (const platform::Result parsed = sim::ParseFlashImage(std::span(data + 1, size - 1), &records); !parsed.ok()) {
    FUZZ_CHECK(records.empty() && !parsed.message().empty());
    return 0;
  }
  for (const sim::FlashRecord& r : records) {
    const uint32_t window = r.address < 0x4000 ? 0 : 0x4000;
    FUZZ_CHECK(r.address < 0x8000 && (window == 0x4000 || r.page == 0));
    FUZZ_CHECK(r.address + r.data.size() <= window + 0x4000);
  }
  sim::Simulator& sim = Machine(data[0]);
  const uint32_t pages = sim.m_flash.GetSize() / sim::MemStore::kPageSize;
  const uint8_t first = sim.m_flash.Peek(0);
  if (!sim.LoadOperatingSystem(records).ok()) {
    FUZZ_CHECK(sim.m_flash.Peek(0) == first);
    return 0;
  }
  for (const sim::FlashRecord& r : records) FUZZ_CHECK(r.page < pages);
  // The last record's bytes are where it says, whatever came before.
  if (!records.empty()) {
    const sim::FlashRecord& r = records.back();
    const uint32_t base = uint32_t{r.page} * sim::MemStore::kPageSize + (r.address & 0x3FFF);
    for (size_t i = 0; i < r.data.size(); ++i) {
      const uint32_t at = base + uint32_t(i);
      if (at == sim::Simulator::kOsMarkOffset) continue;  // the system's mark goes last
      FUZZ_CHECK(sim.m_flash.Peek(at) == r.data[i]);
    }
  }
  return 0;
}
