/*
 * Keeps a rectangle and a shown value for each debugger window and converts them to and from text
 * settings. One table, indexed like the two member arrays, supplies setting names, frame titles
 * and defaults. The constructor copies the defaults, Load replaces those it can read, and Save
 * writes each slot back.
 */
#include "debugger/core/program/window_layout.h"

#include <charconv>
#include <cstdio>

namespace calcdbg {

namespace {

struct Slot {
  const char* value;   // the name written
  const char* title;   // frame title, or nullptr for the three windows
  Rect rect;
  int32_t shown;
};

// Row order is the index: the first three rows must match kMain, kCalc and kDisp. Titled frames
// must start at row 3, where FrameIndex begins comparing; a null title there would break the
// comparison.
const Slot kSlots[CWindowLayout::kWindows] = {
    {"MainWndPos", nullptr, {0, 0, 640, 480}, 1},
    {"CalcWndPos", nullptr, {396, 0, 640, 530}, 1},
    {"DispWndPos", nullptr, {396, 0, 294, 215}, 0},
    {"CPUWndPos", "CPU", {0, 0, 252, 533}, 1},
    {"DisassemblyWndPos", "Disassembly", {27, 23, 541, 329}, 1},
    {"FlashWndPos", "Flash", {54, 46, 568, 352}, 1},
    {"FlashMoniterWndPos", "Flash Monitor", {108, 92, 602, 398}, 1},
    {"RamMoniterWndPos", "Ram Monitor", {135, 115, 629, 421}, 1},
    {"RamWndPos", "Ram", {81, 69, 585, 375}, 1},
    {"SymbolTableWndPos", "Symbol Table", {162, 138, 656, 444}, 1},
    {"OPTableWndPos", "OP Table", {216, 184, 1110, 290}, 1},
    {"IOPortWndPos", "Gatearray IO ports", {189, 161, 683, 467}, 1},
    {"MemMapWndPos", "Memory Map", {287, 0, 627, 248}, 1},
};

// Like "%d": optional blanks and sign, then digits; the rest of the field is ignored.
bool ReadInt(std::string_view field, int32_t& out) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  // from_chars accepts a minus but not a plus, so the plus is skipped by hand.
  if (i < field.size() && field[i] == '+') ++i;
  auto r = std::from_chars(field.data() + i, field.data() + field.size(), out);
  // A number too large for 32 bits is an error as well, not only a field without digits.
  return r.ec == std::errc{};
}

}  // namespace

CWindowLayout::CWindowLayout() {
  for (int i = 0; i < kWindows; ++i) {
    rects_[i] = kSlots[i].rect;
    shown_[i] = kSlots[i].shown;
  }
}

bool CWindowLayout::ParseRect(std::string_view text, int index) {
  // Collected here first, so a text refused partway leaves the slot unchanged. "10,20,300,200"
  // gives that rectangle with shown 0; "10,20,300" is refused.
  int32_t v[5] = {0, 0, 0, 0, 0};
  std::string_view rest = text;
  for (int f = 0; f < 5; ++f) {
    const size_t comma = rest.find(',');
    const std::string_view field = rest.substr(0, comma);
    if (!ReadInt(field, v[f])) {
      // Only the fifth field may be unreadable; it then counts as 0.
      if (f < 4) return false;
      v[4] = 0;
    }
    if (comma == std::string_view::npos) {
      if (f < 3) return false;
      break;
    }
    rest = rest.substr(comma + 1);
  }
  // at() throws for an index outside the table.
  rects_.at(index) = {v[0], v[1], v[2], v[3]};
  shown_.at(index) = v[4];
  return true;
}

void CWindowLayout::Load(SettingsStore& store) {
  if (!store.KeyExists()) return;
  for (int i = 0; i < kWindows; ++i) {
    // The store compares names without regard to case, so the two monitor
    // values are found whichever way their first letter was written.
    auto text = store.Read(kSlots[i].value);
    // A missing, overlong or refused value keeps what the slot had. Save writes at most 59
    // characters, five numbers of 11 and four commas, so its own output passes the limit.
    if (text && text->size() <= 64) ParseRect(*text, i);
  }
}

void CWindowLayout::Save(SettingsStore& store) const {
  for (int i = 0; i < kWindows; ++i) {
    char buf[80];
    const Rect& r = rects_[i];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d", r.left, r.top, r.right, r.bottom, shown_[i]);
    store.Write(kSlots[i].value, buf);
  }
}

int CWindowLayout::FrameIndex(std::string_view title) {
  for (int i = 3; i < kWindows; ++i)
    if (title == kSlots[i].title) return i;
  return -1;
}

bool CWindowLayout::GetViewRect(std::string_view title, Rect& rect, int32_t& shown) const {
  const int i = FrameIndex(title);
  if (i < 0) return false;
  rect = rects_[i];
  shown = shown_[i];
  return true;
}

void CWindowLayout::SetViewRect(std::string_view title, const Rect& rect) {
  // An unknown title is ignored, and so are the three untitled windows.
  if (int i = FrameIndex(title); i >= 0) rects_[i] = rect;
}

void CWindowLayout::SetViewShown(std::string_view title, int32_t shown) {
  if (int i = FrameIndex(title); i >= 0) shown_[i] = shown;
}

std::string CWindowLayout::KeyName(std::string_view title, int32_t major, int32_t minor) {
  return "Software\\Quellwyn\\" + std::string(title) + "\\" + std::to_string(major) + "." +
         std::to_string(minor);
}

}  // namespace calcdbg
