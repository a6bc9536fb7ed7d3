/*
 * Draws the one-bit LCD image as RGB by mapping each output pixel back to the dot it enlarges.
 */
#include "debugger/core/views/lcd_image.h"

namespace calcdbg {

RgbImage RenderLcd(const LcdImage& bits, bool display_on, int scale) {
  if (scale < 1) scale = 1;
  RgbImage img;
  img.width = kLcdShownColumns * scale;
  img.height = kLcdLines * scale;
  img.rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y) {
    const int line = y / scale;
    for (int x = 0; x < img.width; ++x) {
      const int dot = x / scale;
      const uint8_t byte = bits[line * kLcdBytesPerLine + dot / 8];
      const bool set = display_on && ((byte >> (7 - dot % 8)) & 1) != 0;
      const Rgb c = set ? kLcdDot : kLcdBlank;
      uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return img;
}

}  // namespace calcdbg
