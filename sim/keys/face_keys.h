#pragma once
// Where the calculator window's face is pressed: the client area, the LCD
// rectangle and the regions of the face that give a key code. Plain geometry,
// so the window only forwards its mouse points here.
#include <cstdint>

#include "sim/model/machine_model.h"

namespace keys {

inline constexpr int32_t kFaceWidth = 238;   // client area of the calculator window
inline constexpr int32_t kFaceHeight = 525;
inline constexpr int32_t kLcdScreenWidth = 192;  // the 96 x 64 dots, two by two pixels each
inline constexpr int32_t kLcdScreenHeight = 128;

struct FaceRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  friend bool operator==(const FaceRect&, const FaceRect&) = default;
};

// The LCD rectangle of a model's face (its origin is in the model table).
FaceRect LcdRect(const sim::ModelInfo& model);

// The key code a left click at client point (x, y) presses: group x 256 + key
// bit, 0 outside every region (the LCD, the margins). Regions are tested in a
// fixed order and a later match replaces an earlier one; bounds are
// exclusive. The key bit is kept to its byte, so a point at the edge of a
// region never carries into the group.
uint16_t KeyAtFacePoint(int32_t x, int32_t y);

}  // namespace keys
