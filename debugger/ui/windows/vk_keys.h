#pragma once
// PC keys as the key map files name them: the virtual-key codes of the
// classic PC keyboard ("pckeys.cfg" gives each a name). Qt reports keys by
// its own codes; this one table turns them into virtual-key codes, so the map
// files keep their format.
#include <cstdint>

namespace calcdbg {

// The virtual-key code of a Qt key (Qt::Key), 0 for a key without one.
// `keypad`: the key is on the number pad (Qt::KeypadModifier), which tells
// the pad's digits, point and operators from the main keys'.
uint32_t VirtualKeyFromQt(int qt_key, bool keypad);

}  // namespace calcdbg
