#include "debugger/ui/windows/vk_keys.h"

#include <Qt>

namespace calcdbg {

namespace {

struct KeyRow {
  int qt;
  uint32_t main;    // the key on the main keyboard
  uint32_t keypad;  // the same key on the number pad (0: as main)
};

// Characters that need Shift on a PC keyboard arrive as their own Qt keys;
// they take the virtual key of the pad key with that character ("+", "*")
// or of the main key that carries it unshifted where there is one.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Backspace, 0x08, 0},  {Qt::Key_Tab, 0x09, 0},        {Qt::Key_Backtab, 0x09, 0},
    {Qt::Key_Return, 0x0D, 0},     {Qt::Key_Enter, 0x0D, 0},      {Qt::Key_Shift, 0x10, 0},
    {Qt::Key_Control, 0x11, 0},    {Qt::Key_Alt, 0x12, 0},        {Qt::Key_Pause, 0x13, 0},
    {Qt::Key_CapsLock, 0x14, 0},   {Qt::Key_Escape, 0x1B, 0},     {Qt::Key_Space, 0x20, 0},
    {Qt::Key_PageUp, 0x21, 0},     {Qt::Key_PageDown, 0x22, 0},   {Qt::Key_End, 0x23, 0},
    {Qt::Key_Home, 0x24, 0},       {Qt::Key_Left, 0x25, 0},       {Qt::Key_Up, 0x26, 0},
    {Qt::Key_Right, 0x27, 0},      {Qt::Key_Down, 0x28, 0},       {Qt::Key_Insert, 0x2D, 0},
    {Qt::Key_Delete, 0x2E, 0},
    // digits: '0'-'9' on the main keys, VK_NUMPAD0-9 on the pad
    {Qt::Key_0, 0x30, 0x60}, {Qt::Key_1, 0x31, 0x61}, {Qt::Key_2, 0x32, 0x62}, {Qt::Key_3, 0x33, 0x63},
    {Qt::Key_4, 0x34, 0x64}, {Qt::Key_5, 0x35, 0x65}, {Qt::Key_6, 0x36, 0x66}, {Qt::Key_7, 0x37, 0x67},
    {Qt::Key_8, 0x38, 0x68}, {Qt::Key_9, 0x39, 0x69},
    // operators: VK_MULTIPLY, VK_ADD, VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE on the pad
    {Qt::Key_Asterisk, 0x6A, 0},   {Qt::Key_Plus, 0x6B, 0},       {Qt::Key_Minus, 0xBD, 0x6D},
    {Qt::Key_Period, 0xBE, 0x6E},  {Qt::Key_Slash, 0xBF, 0x6F},   {Qt::Key_Comma, 0xBC, 0},
    {Qt::Key_Semicolon, 0xBA, 0},  {Qt::Key_Colon, 0xBA, 0},      {Qt::Key_Equal, 0xBB, 0},
    {Qt::Key_QuoteLeft, 0xC0, 0},  {Qt::Key_AsciiTilde, 0xC0, 0},
    {Qt::Key_BracketLeft, 0xDB, 0}, {Qt::Key_BraceLeft, 0xDB, 0}, {Qt::Key_ParenLeft, 0xDB, 0},
    {Qt::Key_Backslash, 0xDC, 0},  {Qt::Key_Bar, 0xDC, 0},
    {Qt::Key_BracketRight, 0xDD, 0}, {Qt::Key_BraceRight, 0xDD, 0}, {Qt::Key_ParenRight, 0xDD, 0},
    {Qt::Key_Apostrophe, 0xDE, 0}, {Qt::Key_QuoteDbl, 0xDE, 0},   {Qt::Key_AsciiCircum, 0xDE, 0},
};

}  // namespace

uint32_t VirtualKeyFromQt(int qt_key, bool keypad) {
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return static_cast<uint32_t>('A' + (qt_key - Qt::Key_A));
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 0x70u + static_cast<uint32_t>(qt_key - Qt::Key_F1);
  for (const KeyRow& k : kKeys)
    if (k.qt == qt_key) return keypad && k.keypad ? k.keypad : k.main;
  return 0;
}

}  // namespace calcdbg
