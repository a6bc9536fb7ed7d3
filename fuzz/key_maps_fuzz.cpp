// The PC key-map files ("pckeys.cfg", "k5pkeys.cfg", "k5pkeymap.cfg"), which
// users edit by hand: one input read as each of the three files, the
// sequence file against name tables read from the same input.
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sim/keys/key_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  keys::KeyMap map;
  map.ReadPcKeyNames(text);
  map.ReadCalcKeyNames(text);
  map.ReadSequences(text);
  // A good line names something, so an input of n lines warns at most n times.
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  FUZZ_CHECK(map.Warnings().size() <= 3 * (lines + 1));
  // Whatever was read, no sequence is longer than the limit.
  for (uint32_t vk = 0; vk < 0x100; ++vk) {
    if (const std::vector<uint16_t>* s = map.Sequence(vk)) FUZZ_CHECK(!s->empty() && s->size() <= keys::kMaxSequence);
  }
  return 0;
}
