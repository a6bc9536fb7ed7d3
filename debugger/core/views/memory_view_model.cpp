/*
 * Formats a memory store as hex lines, or in the monitor windows as codes for each byte's access
 * flags, and lists the mapped pages and the applications in flash. The listing's state is a top
 * line and a count of bytes per line; changes to either end in SetTopLine, which keeps the top
 * inside the store. Jump also records the logical bank that AddressText adds in logic mode.
 * EditNibble hands back the new byte and leaves storing it to the caller.
 */
#include "debugger/core/views/memory_view_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "debugger/core/views/symbol_table.h"
#include "sim/hardware/mem_store.h"
#include "sim/model/machine_model.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

namespace {
constexpr uint32_t kPage = 0x4000;

uint32_t BankOf(uint32_t z80) { return z80 & 0xC000; }
}  // namespace

std::optional<MemWindow> MemWindowFromTitle(std::string_view t) {
  if (t == "Flash") return MemWindow::kFlash;
  if (t == "Ram") return MemWindow::kRam;
  if (t == "Flash Monitor") return MemWindow::kFlashMonitor;
  if (t == "Ram Monitor") return MemWindow::kRamMonitor;
  return std::nullopt;
}

std::string_view MemWindowTitle(MemWindow w) {
  switch (w) {
    case MemWindow::kFlash: return "Flash";
    case MemWindow::kRam: return "Ram";
    case MemWindow::kFlashMonitor: return "Flash Monitor";
    case MemWindow::kRamMonitor: return "Ram Monitor";
  }
  return {};
}

uint8_t MonitorCode(uint8_t f) {
  const bool a = f & sim::MemStore::kAccessed, p = f & sim::MemStore::kProgrammed;
  return a && p ? 0xFF : a ? 0x11 : p ? 0x99 : 0x00;
}

// The 9 is the width of AddressText, and each byte takes 3 characters. Windows with a text column
// need a fourth per byte, hence the smaller share: 80 characters give l = 23, so 23 bytes in a
// monitor but 23 * 2 / 3 + 1 = 16 otherwise.
int32_t BytesPerLine(MemWindow w, int32_t widthChars) {
  const int32_t l = (widthChars - 9) / 3;
  const int32_t n = IsMonitor(w) ? l : l * 2 / 3 + 1;
  return std::clamp(n, 1, 32);
}

uint32_t MemListing::StoreSize() const { return store_.GetSize(); }

uint32_t MemListing::LineCount() const {
  const uint32_t n = static_cast<uint32_t>(n_);
  // Rounds up so that a short last line counts: 100 bytes at 16 a line make 7 lines.
  return (StoreSize() + n - 1) / n;
}

void MemListing::SetBytesPerLine(int32_t n) {
  n = std::clamp(n, 1, 32);
  const uint32_t firstByte = top_ * static_cast<uint32_t>(n_);
  n_ = n;
  SetTopLine(firstByte / static_cast<uint32_t>(n_));
}

void MemListing::SetTopLine(uint32_t line) {
  const uint32_t count = LineCount();
  // An empty store has no last line, and count - 1 would wrap.
  top_ = count == 0 ? 0 : std::min(line, count - 1);
}

std::string MemListing::AddressText(uint32_t offset) const {
  uint32_t shown = offset;
  // Page number in the high word, bank address in the low one: offset 0x6C123 with bank 0x4000
  // shows as 001b4123.
  if (pos_.logicMode) shown = pos_.logicBank + (offset / kPage) * 0x10000 + (offset & 0x3FFF);
  char text[16];
  std::snprintf(text, sizeof text, "%08x ", shown);
  return text;
}

std::string MemListing::LineText(uint32_t line) const {
  const uint32_t n = static_cast<uint32_t>(n_);
  // The product is 64 bits wide so that a huge line number cannot wrap to a valid offset.
  const uint64_t first64 = uint64_t{line} * n;
  if (first64 >= StoreSize()) return {};
  const uint32_t first = static_cast<uint32_t>(first64);
  const uint32_t end = std::min(StoreSize(), first + n);
  std::string s = AddressText(first);
  static constexpr char kHex[] = "0123456789ABCDEF";
  s.reserve(s.size() + 4 * (end - first) + 3);
  for (uint32_t o = first; o < end; ++o) {  // " %02X"
    const uint8_t v = IsMonitor(window_) ? MonitorCode(store_.GetFlags(o)) : store_.Peek(o);
    s += ' ';
    s += kHex[v >> 4];
    s += kHex[v & 0xF];
  }
  if (!IsMonitor(window_)) {
    s += "   ";
    for (uint32_t o = first; o < end; ++o) {
      const uint8_t v = store_.Peek(o);
      // Unprintable bytes still take one character, which keeps the text column aligned with the
      // hex.
      s += static_cast<char>(v >= 0x20 && v <= 0x7E ? v : 0x7F);
    }
  }
  return s;
}

std::vector<std::string> MemListing::Lines(uint32_t first, uint32_t count) const {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < count && first + i < LineCount(); ++i) out.push_back(LineText(first + i));
  return out;
}

std::optional<uint32_t> MemListing::Jump(std::string_view text, const CSymbolTable& symbols) {
  text = text.substr(0, 10);
  std::string_view digits = text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'X' || digits[1] == 'x')) digits.remove_prefix(2);
  size_t end = 0;
  while (end < digits.size() && std::isxdigit(static_cast<unsigned char>(digits[end]))) ++end;
  // Hex digits must run to the end or to a space, so "12G" is looked up as a symbol, while a name
  // made only of hex digits, such as "ADD", is read as a number.
  const bool isNumber = end > 0 && (end == digits.size() || digits[end] == ' ');
  uint32_t offset = 0;
  if (isNumber) {
    const uint32_t value = static_cast<uint32_t>(std::stoul(std::string(digits.substr(0, end)), nullptr, 16));
    if (pos_.logicMode) {
      // The reverse of AddressText: 0x1B4123 gives page 0x1B, bank 0x4000 and offset 0x6C123.
      pos_.logicPage = value / 0x10000;
      pos_.logicBank = BankOf(value & 0xFFFF);
      offset = pos_.logicPage * kPage + (value & 0x3FFF);
    } else {
      offset = value;
    }
  } else {
    std::string name(text);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::optional<uint32_t> sym = symbols.LookupName(name);
    if (!sym) return std::nullopt;
    const uint32_t value = *sym & 0xFFFF;
    uint32_t page = 0, bank = 0;
    // A symbol carries only a Z80 address, so its page is chosen here by window: in RAM, 0x9D95 is
    // on page 1, at offset 0x4000 + 0x1D95 = 0x5D95.
    if (IsRamWindow(window_)) {
      if (value >= 0xC000) { page = 0; bank = 0xC000; }
      else if (value >= 0x8000) { page = 1; bank = 0x8000; }
      else if (value >= 0x4000) { page = 0; bank = 0xC000; }
    } else {
      page = 0x1B;
      bank = BankOf(value);
    }
    pos_.logicPage = page;
    pos_.logicBank = bank;
    offset = page * kPage + (value & 0x3FFF);
  }
  if (offset >= StoreSize()) return std::nullopt;  // nothing outside the store
  SetTopLine(offset / static_cast<uint32_t>(n_));
  // The exact offset, which may lie anywhere in the new top line.
  return offset;
}

std::optional<uint8_t> MemListing::EditNibble(uint32_t offset, bool high, char digit) const {
  if (IsMonitor(window_) || offset >= StoreSize() || !std::isxdigit(static_cast<unsigned char>(digit)))
    return std::nullopt;
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
  const uint8_t d = static_cast<uint8_t>(u <= '9' ? u - '0' : u - 'A' + 10);
  const uint8_t old = store_.Peek(offset);
  // The other nibble is kept: 'a' typed over 0x3C gives 0xAC for the high half and 0x3A for the
  // low.
  return high ? static_cast<uint8_t>((old & 0x0F) | d << 4) : static_cast<uint8_t>((old & 0xF0) | d);
}

std::vector<std::string> BankPageTexts(const MachineSnapshot& snap) {
  std::vector<std::string> out;
  for (int k = 0; k < 4; ++k) {
    const BankView& b = snap.banks[static_cast<size_t>(k)];
    char text[40];
    // Bank 0 is labelled FLASH whatever its RAM flag says.
    std::snprintf(text, sizeof text, "Page 0x%02X - %s", static_cast<unsigned>(b.page) & 0xFFu,
                  k == 0 || !b.ram ? "FLASH" : "RAM");
    out.emplace_back(text);
  }
  return out;
}

std::vector<std::string> AppPageLines(std::string_view modelKey, const sim::MemStore& flash) {
  // The application area, searched the way the Simulator allocates it.
  const sim::ModelInfo* model = sim::FindModel(modelKey);
  if (!model) model = &sim::FallbackModel();
  const int32_t first = model->appFirst, last = model->appLast, step = model->appStep;
  std::vector<std::string> out;
  std::array<uint8_t, kAppHeaderWindow> header;
  // The area may run downwards, so the sign of the step picks the comparison; the last page is
  // included either way.
  auto inRange = [&](int32_t p) { return step < 0 ? p >= last : p <= last; };
  char text[64];
  for (int32_t p = first; inRange(p);) {
    const uint32_t base = static_cast<uint32_t>(p) * kPage;
    // An erased page (most of the area) starts with FFFFh, a field kind the
    // parse stops at: no header, and no need to read further.
    const bool erased = PeekStore(flash, base) == 0xFF && PeekStore(flash, base + 1) == 0xFF;
    if (!erased)
      for (uint32_t i = 0; i < header.size(); ++i) header[i] = PeekStore(flash, base + i);
    std::string name;
    int32_t pages = 1;
    // The erased test must come first, because header was not filled for such a page and may still
    // hold an earlier page's bytes.
    if (erased || !sim::Simulator::ParseAppHeader(header, name, pages)) {
      std::snprintf(text, sizeof text, "0x%02X  ", static_cast<unsigned>(p));
      out.push_back(std::string(text) + "<None>");
      p += step;
      continue;
    }
    std::snprintf(text, sizeof text, "0x%02X  ", static_cast<unsigned>(p));
    out.push_back(text + name);
    if (pages == 0) break;  // a count of 0 would never move on
    p += step;
    // The further pages are not read: the header counts them.
    for (int32_t i = 1; i < pages && inRange(p); ++i, p += step) {
      std::snprintf(text, sizeof text, "0x%02X  ", static_cast<unsigned>(p));
      out.push_back(std::string(text) + " ..." + name);
    }
  }
  return out;
}

}  // namespace calcdbg
