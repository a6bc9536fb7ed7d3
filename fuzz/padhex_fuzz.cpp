// Padhex's input: an application's Intel HEX text. What it accepts it pads
// to a text that, padded again, stays as it is (the tool leaves such a file
// untouched).
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/padhex/padhex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  padhex::PadResult first;
  if (!padhex::PadHexText(std::span(data, size), first).ok()) return 0;
  const std::vector<uint8_t> text(first.text.begin(), first.text.end());
  padhex::PadResult second;
  FUZZ_CHECK(padhex::PadHexText(text, second).ok());
  FUZZ_CHECK(second.text == first.text);
  return 0;
}
