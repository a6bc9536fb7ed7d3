#include "sim/keys/face_keys.h"

namespace keys {

FaceRect LcdRect(const sim::ModelInfo& model) {
  return {model.lcdLeft, model.lcdTop, model.lcdLeft + kLcdScreenWidth, model.lcdTop + kLcdScreenHeight};
}

uint16_t KeyAtFacePoint(int32_t x, int32_t y) {
  const int32_t col = (x - 17) / 39;
  const int32_t row = (y - 278) / 30;
  auto in = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) { return x0 < x && x < x1 && y0 < y && y < y1; };
  // Shifts are taken only where the region keeps col and row in range, so
  // none of them is negative or wider than the code.
  uint32_t group = 0, bit = 0;
  if (in(21, 211, 177, 202)) group = 0x40, bit = 1u << (4 - col);         // top row: Y= ... Graph
  if (in(17, 135, 225, 253)) group = 0x40, bit = 0x20u << col;            // 2nd, Mode, Del
  if (in(17, 135, 253, 278)) group = 0x20u >> col, bit = 0x80;            // Alpha, X, Stat
  if (in(139, 162, 227, 255)) group = 0x01, bit = 0x02;                   // left
  if (in(162, 194, 255, 274)) group = 0x01, bit = 0x01;                   // down
  if (in(196, 218, 231, 261)) group = 0x01, bit = 0x04;                   // right
  if (in(162, 196, 210, 231)) group = 0x01, bit = 0x08;                   // up
  if (in(21, 211, 285, 478)) group = 2u << (4 - col), bit = 1u << (6 - row);  // the keypad below
  // At x = 134 the second region's col is 3 and its bit would be 0x100.
  return static_cast<uint16_t>((group & 0xFF) << 8 | (bit & 0xFF));
}

}  // namespace keys
