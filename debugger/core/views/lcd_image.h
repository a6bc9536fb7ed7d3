#pragma once
// The LCD picture as the debugger's windows show it: the left 96 columns of the
// controller's 128 by 64 one-bit image, each dot a 3 by 3 block. Built here as
// plain RGB so that the drawing is tested without a window system; the widgets
// only copy the buffer to the screen.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace calcdbg {

inline constexpr int kLcdBytes = 1024;       // 64 lines of 16 bytes, top line first
inline constexpr int kLcdBytesPerLine = 16;  // bit 7 of a byte is its leftmost dot
inline constexpr int kLcdLines = 64;
inline constexpr int kLcdShownColumns = 96;  // the rest of a line is controller memory
inline constexpr int kLcdScale = 3;
inline constexpr int kDisplayWidth = kLcdShownColumns * kLcdScale;  // 288
inline constexpr int kDisplayHeight = kLcdLines * kLcdScale;        // 192

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kLcdBlank{189, 195, 181};  // a clear dot, and the whole screen while off
inline constexpr Rgb kLcdDot{0, 0, 0};

using LcdImage = std::array<uint8_t, kLcdBytes>;

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top first, 3 bytes a pixel, no padding
  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The 96 by 64 dots, each `scale` by `scale` pixels: 288 by 192 for the
// Display window (3), 192 by 128 on the calculator face (2). While the display
// is off the whole area is the blank colour, whatever the image holds.
RgbImage RenderLcd(const LcdImage& bits, bool display_on, int scale = kLcdScale);

// Where a window gets the live picture: the current machine's LCD controller.
class LcdImageSource {
 public:
  virtual ~LcdImageSource() = default;
  // False while there is no machine; the Display window is blank then.
  virtual bool HasImage() const = 0;
  virtual bool DisplayOn() const = 0;
  // A copy taken at once, so one paint never mixes two pictures.
  virtual LcdImage Snapshot() const = 0;
};

}  // namespace calcdbg
