// The length rule and the header field, and the whole run over a text or a file.
#include <new>

#include "tools/padhex/file_io.h"
#include "tools/padhex/padhex.h"

namespace padhex {

std::string FormatError(const platform::Result& failure) {
  if (failure.code() != 0)
    return "***ERROR in line " + std::to_string(failure.code()) + "*** " + failure.message() + "\n";
  return "***ERROR*** " + failure.message() + "\n";
}

int FatalError(const platform::Result& failure, std::ostream& err) {
  err << FormatError(failure) << std::flush;
  return kExitFatal;
}

bool PageImages::AllocatePages() {
  try {
    bytes_.assign(size_t{kPageCount} * kPageSize, 0xFF);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void PageImages::ClearPages() { std::fill(bytes_.begin(), bytes_.end(), uint8_t{0xFF}); }

uint32_t HeaderLength(const HexImage& image) { return image.end() - kHeaderLengthEnd; }

bool IsForbiddenLength(uint32_t header_length) {
  const uint32_t n = header_length + 6;  // the image length, tag and length field included
  return n % 64 == 55 || n % 128 == 61;
}

bool ApplyLengthRule(HexImage& image) {
  if (!IsForbiddenLength(HeaderLength(image))) return false;
  // One byte always suffices (n becomes 56 mod 64, or 62 mod 128), and it stays
  // within the page: an image ending at offset 0x3FFF has n a multiple of 0x4000.
  ++image.end_offset;
  image.pages.at(image.highest_page, image.end_offset) = 0x00;
  return true;
}

void PatchHeader(HexImage& image, uint32_t header_length) {
  for (uint32_t i = 0; i < 4; ++i)
    image.pages.at(0, 2 + i) = static_cast<uint8_t>(header_length >> (24 - 8 * i));
}

platform::Result PadHexText(std::span<const uint8_t> input, PadResult& result) {
  HexImage image;
  if (!image.pages.AllocatePages()) return platform::Result::Fail(msg::kNoMemory);
  if (auto r = ReadHexFile(input, image); !r.ok()) return r;
  // An image that stops inside the header's length field would get a negative
  // length and lose part of the field it was meant to fill.
  if (image.end() < kHeaderLengthEnd) return platform::Result::Fail(msg::kTooShort);
  result.padded = ApplyLengthRule(image);
  result.length = HeaderLength(image);
  PatchHeader(image, result.length);
  result.text = WriteHexFile(image);
  return {};
}

platform::Result PadHexFile(const std::filesystem::path& file, PadResult* result) {
  std::vector<uint8_t> old;
  if (auto r = ReadWholeFile(file, old); !r.ok()) return r;
  PadResult padded;
  if (auto r = PadHexText(old, padded); !r.ok()) return r;
  const bool same = old.size() == padded.text.size() &&
                    std::equal(old.begin(), old.end(), padded.text.begin(),
                               [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
  if (!same) {
    if (auto r = ReplaceFile(file, padded.text); !r.ok()) return r;
  }
  if (result) *result = std::move(padded);
  return {};
}

}  // namespace padhex
