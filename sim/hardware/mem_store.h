#pragma once
// The flash chip and the RAM of the simulated calculator: bytes, one flag byte
// per byte (monitor marks and watch bits) and one written flag per 16 KB page.
//
// Threads: the stepping thread reads and writes bytes and flags for every CPU
// access while the UI thread sets watch bits, clears monitor marks and peeks
// for its views. Every byte, flag and page flag is therefore touched only
// through relaxed atomic operations (std::atomic_ref); on x86 a relaxed byte
// load or store is a plain move, so the hot path costs what it did before, and
// the read-modify-writes on flags (accessed mark, watch bits) cannot lose a
// bit that the other thread set at the same time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/archive.h"
#include "platform/result.h"
#include "sim/hardware/direct_bank.h"
#include "sim/model/machine_model.h"

// The store sizes of a model key, from the model table; a key that names no
// model gets the fallback model's (the small sizes).
namespace sim {

StoreSizes StoreSizesFor(std::string_view modelKey);

class MemStore {
 public:
  // Flag bits of each byte.
  static constexpr uint8_t kAccessed = 0x01;    // monitor mark
  static constexpr uint8_t kReadWatch = 0x02;
  static constexpr uint8_t kWriteWatch = 0x04;
  static constexpr uint8_t kProgrammed = 0x08;  // second monitor mark (flash)
  static constexpr uint32_t kPageSize = 0x4000;
  static_assert(kAccessed == DirectBank::kNotAccessed && kReadWatch == DirectBank::kReadWatch &&
                kWriteWatch == DirectBank::kWriteWatch);

  // size must be a power of two.
  MemStore(uint32_t size, uint32_t pageFlagCount, bool ram);
  virtual ~MemStore() = default;
  MemStore(const MemStore&) = delete;
  MemStore& operator=(const MemStore&) = delete;

  virtual void Serialize(platform::Archive& ar);
  // The CPU's read: sets the accessed mark and asks when a read watch is set.
  virtual uint8_t Read(uint32_t offset);
  // The byte, no flags, no prompt; safe while the machine runs.
  virtual uint8_t Peek(uint32_t offset) const;
  // Bytes offset.. offset + n - 1 (wrapping as Peek does) into `out`, as Peek
  // gives them, without a call per byte: the views copy a bank at a time.
  virtual void PeekRange(uint32_t offset, uint8_t* out, uint32_t n) const;
  // The CPU's write (the flash store's command machine).
  virtual void Write(uint32_t offset, uint8_t value);
  // The byte in the store. Only for the stepping thread or a stopped machine.
  virtual uint8_t* GetBytePointer(uint32_t offset);
  virtual void ClearPageWritten(int32_t page);
  // The first byte of the 16 KB page that holds `offset`, for a direct-path
  // window, and in *written its written flag (null for a page without one).
  // Null for a store smaller than a page.
  uint8_t* WindowPage(uint32_t offset, int32_t** written);
  // True while a command sequence is under way (flash): a read must then go
  // through Read, which ends it.
  virtual bool IsCommandOpen() const { return false; }
  virtual int32_t IsPageWritten(int32_t page) const;

  void Erase();         // every byte 0xFF; flags untouched
  void ClearMonitor();  // bits 0 and 3 of every flag cleared
  void WriteRaw(uint32_t offset, uint8_t value);

  // Writes bytes m_nDumpStart..m_nDumpEnd as a hex dump to `path` (replacing
  // it). Fails with a reason that names the file when it cannot be written.
  platform::Result DumpToFile(const std::string& path) const;
  std::string DumpText() const;

  // Watch bits and monitor marks, for the debugger; safe while running.
  uint8_t GetFlags(uint32_t offset) const;
  void SetFlagBits(uint32_t offset, uint8_t mask);
  void ClearFlagBits(uint32_t offset, uint8_t mask);

  uint32_t GetSize() const { return m_nSize; }
  uint32_t GetPageFlagCount() const { return m_nPageFlags; }
  bool IsRam() const { return m_bRam; }
  // Bulk access for loaders, the state file and tests: stopped machine only.
  uint8_t* Bytes() { return m_pBytes; }

  // Called when a watch prompt is answered Yes (the machine session then ends
  // its run after the current step).
  void SetStopRequest(std::function<void()> stop) { m_stopRequest = std::move(stop); }

  // The watch prompt for one location.
  static std::string WatchPromptText(bool ram, bool write, uint32_t offset);

  static constexpr const char* kDefaultDumpName = "memdump.txt";
  uint32_t m_nDumpStart = 0;
  uint32_t m_nDumpEnd = 0;  // size - 1 after construction

 protected:
  uint32_t Wrap(uint32_t offset) const { return offset & m_nMask; }
  std::atomic_ref<uint8_t> ByteRef(uint32_t o) const { return std::atomic_ref<uint8_t>(m_pBytes[o]); }
  // The stored flag byte: the flag bits with kAccessed inverted (see
  // DirectBank), so that a byte nothing waits for stores 0.
  std::atomic_ref<uint8_t> FlagRef(uint32_t o) const { return std::atomic_ref<uint8_t>(m_pFlags[o]); }
  void MarkPageWritten(uint32_t o);
  void WatchHit(uint32_t o, bool write);

 private:
  uint32_t m_nSize;
  uint32_t m_nMask;
  uint32_t m_nPageFlags;
  bool m_bRam;
  FlaggedBlock::Ptr m_block;  // bytes, then (kFlagOffset on) their flags
  uint8_t* m_pBytes;
  uint8_t* m_pFlags;
  std::unique_ptr<int32_t[]> m_pPageWritten;
  std::function<void()> m_stopRequest;
};

class RamStore final : public MemStore {
 public:
  RamStore(uint32_t size, uint32_t pageFlagCount) : MemStore(size, pageFlagCount, true) {}
};

// Flash: a write does not change a byte but feeds the chip's command machine,
// which programs single bytes and erases sectors.
class FlashStore final : public MemStore {
 public:
  FlashStore(uint32_t size, uint32_t pageFlagCount) : MemStore(size, pageFlagCount, false) {}

  uint8_t Read(uint32_t offset) override;
  void Write(uint32_t offset, uint8_t value) override;
  bool IsCommandOpen() const override { return m_nCommandState != 0; }

  // The sector that holds `offset`: 64 KB, but the top 64 KB of the chip is
  // split into 32, 8, 8 and 16 KB.
  void FindSector(uint32_t offset, uint32_t& start, uint32_t& size) const;

  uint32_t m_nSectorStart = 0;
  uint32_t m_nSectorSize = 0;
  int32_t m_nCommandState = 0;  // 0 idle; only the stepping thread changes it

 private:
  void Program(uint32_t o, uint8_t value);
  void EraseSector(uint32_t o);
};

}  // namespace sim
