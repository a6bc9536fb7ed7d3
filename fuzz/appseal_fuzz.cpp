// Appseal's inputs: the key file and the application image (binary or Intel
// HEX). The first byte chooses which reader gets the rest; bad input must end
// in the tool's own error, nothing else.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/appseal/appseal_error.h"
#include "tools/appseal/hash_input.h"
#include "tools/appseal/key_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fmemopen does not open an empty buffer on every C library.
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::FILE* f = fmemopen(rest.data(), rest.size(), "rb");
  if (!f) return 0;
  try {
    switch (choice % 3) {
      case 0:
        appseal::ReadKeyFile(f, "fuzz.key");
        break;
      case 1:
        appseal::HashInput(f, appseal::InputMode::IntelHex, false, 0, "fuzz.hex");
        break;
      default:
        appseal::HashInput(f, appseal::InputMode::Binary, (choice & 0x80) != 0, choice & 0x3F, "fuzz.bin");
        break;
    }
  } catch (const appseal::AppsealError&) {
  }
  std::fclose(f);
  return 0;
}
