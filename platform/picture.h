#pragma once
// Pictures passed to and from hosts in dispatch-typed values: a bitmap of
// known size whose pixels can be read as colours.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dispatch.h"

// {7BF80980-BF32-101A-8BBB-00AA00300CAB}
inline constexpr IID IID_IPicture{0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

struct IPicture : IDispatch {
  static constexpr IID iid = IID_IPicture;
  virtual int32_t Width() = 0;
  virtual int32_t Height() = 0;
  // 0xRRGGBB of a pixel; 0xFFFFFF (white) outside the picture.
  virtual uint32_t PixelColor(int32_t x, int32_t y) = 0;

 protected:
  ~IPicture() = default;
};

namespace platform {

// A picture of a one-bit bitmap: rows top to bottom, the most significant bit
// first, each row padded to whole bytes (stride = (width + 7) / 8), bit value
// 0 painted in color0 and 1 in color1. Null when the bits are too few or the
// size is not positive.
ComPtr<IPicture> CreateMonochromePicture(int32_t width, int32_t height, std::span<const uint8_t> bits,
                                         uint32_t color0 = 0xFFFFFF, uint32_t color1 = 0x000000);

// Draws `picture` stretched over width x height and returns one-bit rows as
// above, a bit set where the source pixel is darker than mid grey. Empty for
// a null picture or a size that is not positive.
std::vector<uint8_t> StretchToMonochrome(IPicture* picture, int32_t width, int32_t height);

}  // namespace platform
