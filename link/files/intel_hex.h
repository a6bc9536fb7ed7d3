#pragma once
// Flash applications and operating-system images as Intel HEX text with page
// records (type 02) that select the 16 KB page the following data records fill,
// optionally behind the 78-byte "**QWFL**" header. The reader fills a page
// table; the writer turns the pages of an application received from a
// calculator into a complete file image.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/common/model_profile.h"
#include "platform/clock.h"
#include "platform/hresult.h"

namespace qwlink {

inline constexpr size_t kFlashHeaderSize = 78;
inline constexpr size_t kHexPageSize = 16384;
inline constexpr size_t kHexPageCount = 31;
inline constexpr size_t kHexSectionSize = 256;  // OS header and trailer sections
inline constexpr std::string_view kFlashSignature = "**QWFL**";

using HexPage = std::array<uint8_t, kHexPageSize>;

// One buffer per page number 0-30, or none; owned by whoever reads the image.
struct HexPageTable {
  std::array<std::unique_ptr<HexPage>, kHexPageCount> pages;
  void Clear() {
    for (auto& p : pages) p.reset();
  }
  size_t Count() const;
};

enum HexReadMode : int {
  kHexApplication = 0,      // pages in the 0x4000-0x7FFF window
  kHexOperatingSystem = 1,  // header and trailer sections; page 0 at 0x0000-0x3FFF
};

// Reads the Intel HEX image of the file at `path` into `pages` (and, in
// operating-system mode, into `header` and `trailer`, made 256 zero bytes
// first). The table is emptied first, so it describes this image alone.
// Answers 0 on success and 1 on failure; a failure leaves the page
// table and both sections empty. `profile` decides model particulars.
int ReadHexImage(const std::string& path, int mode, std::vector<uint8_t>* header, HexPageTable& pages,
                 std::vector<uint8_t>* trailer, const ModelProfile& profile = MainModel());
// The same over the bytes of a file already in memory.
int ReadHexImageBytes(std::span<const uint8_t> file, int mode, std::vector<uint8_t>* header,
                      HexPageTable& pages, std::vector<uint8_t>* trailer,
                      const ModelProfile& profile = MainModel());

// One record: ':', count, address (high byte first), type, data, checksum,
// upper-case digits, no line end.
std::string HexRecord(uint8_t type, uint16_t address, std::span<const uint8_t> data);

// The 78-byte flash header of an application written on `date`, its text
// `text_length` characters long; `device` is the calculator's machine id.
std::vector<uint8_t> MakeFlashHeader(std::string_view name, const platform::LocalTime& date,
                                     uint8_t device, uint32_t text_length);

// What the readers of a flash file take from its header.
struct FlashHeaderInfo {
  uint8_t form = 0;             // offset 10: 1 for an operating-system image
  uint8_t text_form = 0;        // offset 11: 0x88 for Intel HEX text
  std::string name;             // the length byte at 16 and that many characters (at most 31)
  std::vector<std::array<uint8_t, 2>> devices;  // {device, type} pairs before the first 0 device
  uint32_t text_length = 0;     // offset 74
};
// Fails with LINK_E_NOT_VAR_FILE when the bytes do not begin with a complete
// header or its text length runs past the bytes that follow it.
HRESULT ParseFlashHeader(std::span<const uint8_t> file, FlashHeaderInfo& info);

// One page of an application as the get-variable transaction collects it.
struct FlashPageEntry {
  uint32_t block_count = 0;
  uint32_t byte_count = 0;     // bytes from the start of `buffer`
  uint32_t block_address = 0;  // page number in bits 16-23, address of the first block in 0-15
  std::vector<uint8_t> buffer;
};

// The whole file of a received application: header, for each page its page
// record and 32-byte data records, then the end record without a line end.
// A page whose bytes do not lie inside the 0x4000-0x7FFF window, or whose
// number does not fit a page record, fails with LINK_E_RANGE: a reader would
// put bytes past the window at the start of the page, over the application's
// own header. `file` is only written on success.
HRESULT BuildFlashAppFile(std::string_view name, const platform::LocalTime& date, uint8_t device,
                          std::span<const FlashPageEntry> pages, std::vector<uint8_t>& file);

}  // namespace qwlink
