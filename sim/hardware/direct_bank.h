#pragma once
// The CPU's direct path to one 16 KB bank. Through an open window the CPU
// reads (or writes) a byte of the bank in place while the byte's flag says
// nothing else is due: already marked accessed and not watched (for a write,
// also the page already marked written). Everything else -- a closed window,
// the first access to a byte, a watched byte, flash (whose writes are
// commands and whose reads end a command), execution limits -- goes through
// ReadMemory, WriteMemory or FetchOpcode. The chip rebuilds its windows
// whenever its bank map changes (RemapBanks).
//
// Every store keeps its flag bytes kFlagOffset after its bytes (one block,
// see FlaggedBlock), so a window is one number: `base` + Z80 address is the
// byte, and kFlagOffset further on lies its flag. The flag byte holds the
// accessed mark inverted (bit 0 set: not yet accessed), so the direct path
// may take a byte exactly when its stored flag has none of the mask's bits:
// one test against memory.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

// A closed window's flags: every bit set, so every access takes the slow
// path without a separate test for the window being open.
namespace sim {

struct ClosedBankFlags {
  uint8_t flags[0x4000];
  constexpr ClosedBankFlags() : flags() {
    for (uint8_t& f : flags) f = 0xFF;
  }
};
inline constexpr ClosedBankFlags kClosedBankFlags{};

struct DirectBank {
  // Stored flag bits the direct path tests (the stores' own names are in
  // mem_store.h): a read needs none of kReadMask set, a write none of
  // kWriteMask.
  static constexpr uint8_t kNotAccessed = 0x01, kReadWatch = 0x02, kWriteWatch = 0x04;
  static constexpr uint8_t kReadMask = kNotAccessed | kReadWatch;
  static constexpr uint8_t kWriteMask = kNotAccessed | kWriteWatch;
  // Larger than any store, so that no store's flags overlap its bytes.
  static constexpr uintptr_t kFlagOffset = uintptr_t{4} << 20;
  static constexpr uint32_t kBankSize = 0x4000;


  // The window of bank `bank` onto `page` (the bank's first byte in its
  // store), or closed with page == nullptr.
  static DirectBank Open(int bank, uint8_t* page) {
    if (!page) return Closed(bank);
    return {reinterpret_cast<uintptr_t>(page) - static_cast<uintptr_t>(bank) * kBankSize};
  }
  static DirectBank Closed(int bank) {
    return {reinterpret_cast<uintptr_t>(kClosedBankFlags.flags) - kFlagOffset -
            static_cast<uintptr_t>(bank) * kBankSize};
  }
  // The bank's first byte in its store; null while closed.
  uint8_t* Page(int bank) const {
    if (base == Closed(bank).base) return nullptr;
    return reinterpret_cast<uint8_t*>(base + static_cast<uintptr_t>(bank) * kBankSize);
  }

  // + address: the byte; + kFlagOffset more: its flag. One word, so that the
  // CPU indexes the four windows with a scaled address.
  uintptr_t base = 0;
};

// Bytes and their flags in one zeroed block, the flags kFlagOffset after the
// bytes. The gap between them is never touched, so it costs no memory.
struct FlaggedBlock {
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  using Ptr = std::unique_ptr<uint8_t, Free>;
  static Ptr Allocate(uint32_t size) {
    auto* p = static_cast<uint8_t*>(std::calloc(DirectBank::kFlagOffset + size, 1));
    if (!p) throw std::bad_alloc();
    return Ptr(p);
  }
};

}  // namespace sim
