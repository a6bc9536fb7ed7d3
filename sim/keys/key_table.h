#pragma once
// The calculator's keys as the simulator names them: a key code is a keypad
// group bit in the high byte and a key bit in the low byte (0x2001 is ON).
// The table below names 136 keys -- each physical key plus what it gives
// after "_2nd" or "_Alpha" -- and gives the rectangle of the physical key on
// the calculator face. Keypress scripts, the PC key maps and the calculator
// window all look keys up here.
#include <cstdint>
#include <span>
#include <string_view>

namespace keys {

inline constexpr uint16_t kKey2nd = 0x4020;
inline constexpr uint16_t kKeyAlpha = 0x2080;
inline constexpr uint16_t kKeyOn = 0x2001;
inline constexpr uint16_t kTableEnd = 0x00FF;  // code of the entry that ends the stored table

// What has to be pressed before the key.
enum Modifier : int32_t { kNone = 0, kAfter2nd = 1, kAfterAlpha = 2 };

struct KeyRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // calculator window client pixels
  friend bool operator==(const KeyRect&, const KeyRect&) = default;
};

struct KeyEntry {
  std::string_view name;  // at most 15 characters
  uint16_t code;
  int32_t modifier;
  KeyRect rect;  // the rectangle of the physical key of `code`
};

inline constexpr int32_t kKeyCount = 136;

// The 136 entries in table order (the end marker is not included).
std::span<const KeyEntry> KeyTable();

// The first entry with this code and modifier, or null.
const KeyEntry* FindKey(uint16_t code, int32_t modifier);
// The entry a script line names: the first whose name matches exactly, else
// the first that matches without regard to case ("u" and "U" are different
// keys), else null.
const KeyEntry* FindKeyByName(std::string_view name);
// The rectangle of a physical key; false for a code that is no key.
bool PhysicalKeyRect(uint16_t code, KeyRect& rect);

// The physical keys (one per code) in face order, with their rectangles.
struct PhysicalKey {
  uint16_t code;
  KeyRect rect;
};
std::span<const PhysicalKey> PhysicalKeys();

}  // namespace keys
