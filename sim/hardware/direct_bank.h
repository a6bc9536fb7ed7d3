#pragma once
#include <cstdint>

// The CPU's direct path to one 16 KB bank. Through an open window the CPU reads
// (or writes) a byte of the bank in place while the byte's flag says nothing
// else is due: already marked accessed and not watched (for a write, also the
// page already marked written). Everything else -- a null window, the first
// access to a byte, a watched byte, flash (whose writes are commands and
// whose reads end a command), execution limits -- goes through ReadMemory,
// WriteMemory or FetchOpcode. The chip rebuilds its windows whenever its
// bank map changes (RemapBanks).
struct DirectBank {
  // Flag bits the direct path tests; the stores' own names are in mem_store.h.
  static constexpr uint8_t kAccessed = 0x01, kReadWatch = 0x02, kWriteWatch = 0x04;
  static constexpr uint8_t kReadMask = kAccessed | kReadWatch;
  static constexpr uint8_t kWriteMask = kAccessed | kWriteWatch;

  // A closed window's flags: no byte is ever marked, so every access takes
  // the slow path without a separate test for the window being open.
  static constexpr uint8_t kClosedFlags[0x4000] = {};

  uint8_t* bytes = nullptr;              // first byte of the bank in its store
  const uint8_t* flags = kClosedFlags;   // the flag byte of each of those bytes
};
