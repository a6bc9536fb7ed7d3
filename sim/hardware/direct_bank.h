#pragma once
#include <cstdint>

// The CPU's direct path to one 16 KB bank. With `bytes` set, the CPU reads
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

  uint8_t* bytes = nullptr;     // first byte of the bank in its store
  uint8_t* flags = nullptr;     // the flag byte of each of those bytes
  int32_t* written = nullptr;   // write windows: the store page's written flag
};
