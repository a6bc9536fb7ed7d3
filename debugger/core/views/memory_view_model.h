#pragma once
// The memory views' engine: the hex listing of a store ("Flash", "Ram") or
// of its monitor marks ("Flash Monitor", "Ram Monitor"), the address box,
// nibble edits, and the memory map (bank pages and application pages).
// Every read is a peek; the size of a listing is its store's size; a line
// holds 1 to 32 bytes and the widget asks for as many lines as it shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/core/views/view_machine.h"

namespace sim { class MemStore; }

namespace calcdbg {

class CSymbolTable;

enum class MemWindow : uint8_t { kFlash, kRam, kFlashMonitor, kRamMonitor };
std::optional<MemWindow> MemWindowFromTitle(std::string_view title);
std::string_view MemWindowTitle(MemWindow w);
inline bool IsMonitor(MemWindow w) { return w == MemWindow::kFlashMonitor || w == MemWindow::kRamMonitor; }
inline bool IsRamWindow(MemWindow w) { return w == MemWindow::kRam || w == MemWindow::kRamMonitor; }

inline constexpr std::string_view kStartAddressLabel = "Start Address: ";
inline constexpr std::string_view kLogicModeText = "&Logic Mode";
inline constexpr std::string_view kClearRamMonitorText = "Clear Ram Monitor";
inline constexpr std::string_view kClearFlashMonitorText = "Clear Flash Monitor";

// 0xFF for bits 0 and 3, 0x11 for bit 0, 0x99 for bit 3, else 0x00.
uint8_t MonitorCode(uint8_t flags);

// Bytes per line for a client `widthChars` characters wide, 1 to 32.
int32_t BytesPerLine(MemWindow w, int32_t widthChars);

struct MemPosition {
  bool logicMode = true;
  uint32_t logicPage = 0;
  uint32_t logicBank = 0;  // 0, 0x4000, 0x8000 or 0xC000
};

class MemListing {
 public:
  MemListing(MemWindow w, const sim::MemStore& store) : window_(w), store_(store) {}
  MemWindow Window() const { return window_; }
  uint32_t StoreSize() const;
  void SetBytesPerLine(int32_t n);  // keeps the first byte shown
  int32_t BytesPerLine() const { return n_; }
  uint32_t LineCount() const;  // the last line may be short
  uint32_t TopLine() const { return top_; }
  void SetTopLine(uint32_t line);
  MemPosition& Position() { return pos_; }
  const MemPosition& Position() const { return pos_; }

  // "%08x " + " %02X" per byte (or monitor code) + (data windows) three
  // blanks and the characters, 0x7F for those outside 0x20..0x7E.
  std::string LineText(uint32_t line) const;
  std::vector<std::string> Lines(uint32_t first, uint32_t count) const;
  // "%08x " of a store offset, converted in logic mode.
  std::string AddressText(uint32_t offset) const;

  // The address box on Enter: a hex number (optional "0X", digits up to the
  // end or a blank; first 10 characters) or a symbol. The store offset to
  // show on top, or none (unknown name, or past the store's end).
  std::optional<uint32_t> Jump(std::string_view text, const CSymbolTable& symbols);
  // The byte with one nibble replaced by a typed hex digit; none for a
  // character that is no hex digit or in a monitor window.
  std::optional<uint8_t> EditNibble(uint32_t offset, bool high, char digit) const;

 private:
  MemWindow window_;
  const sim::MemStore& store_;
  int32_t n_ = 16;
  uint32_t top_ = 0;
  MemPosition pos_;
};

// ---- memory map ----
// "Page 0x%02X - FLASH" for bank 0, "Page 0x%02X - FLASH" or "... - RAM".
std::vector<std::string> BankPageTexts(const MachineSnapshot& snap);
inline constexpr std::string_view kMapHeading = "Page\tApp Name";
// One line per application page: "0x%02X  <None>", "0x%02X  NAME",
// "0x%02X   ...NAME" for the further pages of an application. Reads only
// the first kAppHeaderWindow bytes of the pages where a header may start,
// and two of an erased one (at most 24 KB for the Gilt Edition's 94 pages,
// not its 1.5 MB).
std::vector<std::string> AppPageLines(std::string_view modelKey, const sim::MemStore& flash);
// Simulator::ParseAppHeader looks for fields in a header's first 128 bytes;
// a name field that starts there ends within 17 bytes more. What it makes of
// these bytes is what it makes of the whole page.
inline constexpr uint32_t kAppHeaderWindow = 256;

}  // namespace calcdbg
