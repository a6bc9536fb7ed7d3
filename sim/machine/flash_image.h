#pragma once
// Operating-system and application images as the simulator loads them into
// flash: Intel HEX text whose type-02 records name the 16 KB page that the
// data records after them fill, optionally behind the 78-byte "**QWFL**"
// file header. The debugger's module loader has its own reader with progress
// and messages; this one is the simulator's own, small and strict, so the
// simulation core needs no link code to boot a machine.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace sim {

// One data record: `data` goes to flash offset page x 0x4000 + (address AND
// 0x3FFF) onwards. `line` is the record's line in the file, for messages.
struct FlashRecord {
  uint16_t page = 0;
  uint16_t address = 0;
  std::vector<uint8_t> data;
  int line = 0;
};

// Reads the records of an image in file order. Fails with a reason (naming
// the line) for a record with a bad digit, a short line or a wrong
// checksum, and for data outside its page's window: 0x0000-0x3FFF holds page
// 0 only, 0x4000-0x7FFF any page, and a record never crosses the window's
// end (the bytes beyond would wrap to the start of the page). Nothing is
// returned then. Whether a page exists is the machine's question. Reading ends at the end record or the
// end of the text. Line ends may be CR LF or LF.
platform::Result ParseFlashImage(std::span<const uint8_t> file, std::vector<FlashRecord>* records);
// The same for a file; the failure names the file.
platform::Result ReadFlashImageFile(const std::string& path, std::vector<FlashRecord>* records);

}  // namespace sim
