// Flash applications and operating-system images as the link module reads
// them (header and Intel HEX page images, both modes), and the writer of a
// received application: the first byte chooses. Whatever the writer accepts
// reads back page for page, and nothing lands outside the page it names.
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/files/intel_hex.h"
#include "platform/cursor.h"

namespace {

void ReadImage(std::span<const uint8_t> file) {
  for (int mode : {qwlink::kHexApplication, qwlink::kHexOperatingSystem}) {
    std::vector<uint8_t> header, trailer;
    qwlink::HexPageTable pages;
    const int failed = qwlink::ReadHexImageBytes(file, mode, &header, pages, &trailer);
    if (failed) {
      FUZZ_CHECK(pages.Count() == 0);
      FUZZ_CHECK(header.empty() && trailer.empty());
    }
  }
  qwlink::FlashHeaderInfo info;
  if (SUCCEEDED(qwlink::ParseFlashHeader(file, info))) FUZZ_CHECK(info.name.size() <= 31);
}

// Pages made from the input: page number, start address, byte count, fill.
void WriteAndReadBack(std::span<const uint8_t> input) {
  platform::ByteReader in(input);
  std::vector<qwlink::FlashPageEntry> entries;
  while (entries.size() < 4) {
    const uint8_t page = in.u8();
    const uint16_t start = in.u16();
    const uint16_t count = in.u16();
    const uint8_t fill = in.u8();
    if (!in.ok()) break;
    qwlink::FlashPageEntry e;
    e.block_address = uint32_t(page % qwlink::kHexPageCount) << 16 | start;
    e.byte_count = count % (qwlink::kHexPageSize + 1);
    e.buffer.assign(e.byte_count, fill);
    entries.push_back(std::move(e));
  }
  std::vector<uint8_t> file;
  if (FAILED(qwlink::BuildFlashAppFile("FUZZ", {2026, 1, 1, 0, 0, 0}, 0x73, entries, file))) return;
  qwlink::HexPageTable pages;
  FUZZ_CHECK(qwlink::ReadHexImageBytes(file, qwlink::kHexApplication, nullptr, pages, nullptr) == 0);
  for (const auto& e : entries) {
    const auto& page = pages.pages[(e.block_address >> 16) & 0xFF];
    if (e.byte_count == 0) continue;
    FUZZ_CHECK(page != nullptr);
    const uint32_t offset = (e.block_address & 0xFFFF) - 0x4000;
    FUZZ_CHECK(offset + e.byte_count <= qwlink::kHexPageSize);
    // A later entry for the same page may overwrite; the last one must hold.
    if (&e == &entries.back()) {
      for (uint32_t i = 0; i < e.byte_count; ++i) FUZZ_CHECK((*page)[offset + i] == e.buffer[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] == 'W') {
    WriteAndReadBack(rest);
  } else {
    ReadImage(rest);
  }
  return 0;
}
