/*
 * Holds one-bit bitmaps as IPicture objects and turns pictures back into one-bit rows. Creation
 * checks the size and copies the bits, so pixel reads need only a range check. Stretching works
 * through the IPicture methods alone and so accepts other implementations too.
 */
#include "platform/picture.h"

#include <vector>

namespace platform {

namespace {

class MonochromePicture final : public ComObject<MonochromePicture, IPicture> {
 public:
  MonochromePicture(int32_t w, int32_t h, std::vector<uint8_t> bits, uint32_t c0, uint32_t c1)
      : w_(w), h_(h), stride_((w + 7) / 8), bits_(std::move(bits)), c0_(c0), c1_(c1) {}
  int32_t Width() override { return w_; }
  int32_t Height() override { return h_; }
  uint32_t PixelColor(int32_t x, int32_t y) override {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0xFFFFFF;
    // With w_ = 12 the stride is 2, so pixel (10, 1) is in byte 1*2 + 1 = 3, at bit 7 - 2 = 5.
    const uint8_t byte = bits_[size_t(y) * size_t(stride_) + size_t(x / 8)];
    return (byte >> (7 - x % 8)) & 1 ? c1_ : c0_;
  }

 private:
  int32_t w_, h_, stride_;
  std::vector<uint8_t> bits_;
  uint32_t c0_, c1_;
};

}  // namespace

ComPtr<IPicture> CreateMonochromePicture(int32_t width, int32_t height, std::span<const uint8_t> bits,
                                         uint32_t color0, uint32_t color1) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t need = size_t((width + 7) / 8) * size_t(height);
  if (bits.size() < need) return nullptr;
  // Surplus bytes are dropped.
  auto pic = MonochromePicture::Create(width, height, std::vector<uint8_t>(bits.begin(), bits.begin() + need),
                                       color0, color1);
  return pic.As<IPicture>();
}

std::vector<uint8_t> StretchToMonochrome(IPicture* picture, int32_t width, int32_t height) {
  if (!picture || width <= 0 || height <= 0) return {};
  const int32_t sw = picture->Width(), sh = picture->Height();
  const size_t stride = size_t((width + 7) / 8);
  std::vector<uint8_t> out(stride * size_t(height), 0);
  // A picture without pixels gives a full-size bitmap of clear bits, not an empty vector.
  if (sw <= 0 || sh <= 0) return out;
  for (int32_t y = 0; y < height; ++y) {
    // Rounds down in 64 bits, so the product cannot overflow and sy stays below sh: with sh = 3
    // and height = 2, row 1 reads 3 / 2 = 1.
    const int32_t sy = int32_t(int64_t(y) * sh / height);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sx = int32_t(int64_t(x) * sw / width);
      const uint32_t c = picture->PixelColor(sx, sy);
      // Luma with integer weights (0.299, 0.587, 0.114).
      const uint32_t luma = (((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114) / 1000;
      if (luma < 128) out[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return out;
}

}  // namespace platform
