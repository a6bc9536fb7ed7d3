#pragma once
// The files of the Tools commands, without Qt: memory-monitor text files
// (the monitor marks of a store, 32 addresses a line), screen-image files
// (the LCD driver's 1,024 image bytes, no header) and their comparison, the
// keypress playback interval, the link settings' port numbering, and where a
// bare default file name ("Keypress.txt") lives. The dialogs in debugger/ui
// only collect texts and show the messages these functions return.
//
// Monitor file line: "F:0x" or "R:0x", page (2 hex digits), address of the
// first entry (4 hex digits), a blank, then per address two hex digits and a
// blank: "ff" both marks, "11" accessed only, "99" programmed only, "00" none.
// Lines end in CR LF; the last line has none. The entry for address a is the
// flag byte at store offset page * 0x4000 + (a & 0x3FFF).
//
// Threads: all of it runs on the user-interface thread. The monitor marks are
// read and set while the run thread may set them too: MemStore's flag bytes
// are atomic, so a save shows each mark as it was at that moment.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace sim { class MemStore; }

namespace calcdbg {

inline constexpr std::string_view kExceedMemorySize = "Exceed memory size.";
inline constexpr std::string_view kMonitorNoFile = "Can't save because no file is selected!";
inline constexpr std::string_view kMonitorCannotCreate = "Can't open the file!";
inline constexpr std::string_view kMonitorWrongFormat = "Wrong file format. Loading terminated!";

// Hexadecimal text as the dialogs take it: every character one of
// "0123456789AaBbCcDdEeFf" (an empty text passes), read like "%<digits>X":
// at most `digits` digits, an empty text reads as 0.
bool IsHexText(std::string_view text);
uint32_t ReadHexText(std::string_view text, size_t digits);

// ---- memory monitor files ----

struct MonitorSaveRequest {
  std::string page = "00", start = "0000", end = "0000";  // as typed
  int32_t memType = 0;                                    // 0 flash, 1 RAM
};
struct MonitorRange {
  uint32_t page = 0, start = 0, end = 0;  // end >= start, both <= 0xFFFF
};
// Checks the texts in the dialog's order (page, start, end) and the page
// against the store; the message to show, or empty with *out filled.
std::string CheckMonitorRequest(const MonitorSaveRequest& r, const sim::MemStore& store, MonitorRange* out);
// The page field's own check when it loses the focus: empty when the page is
// good, else "Invalid page." or "Exceed memory size.".
std::string CheckMonitorPage(std::string_view page, const sim::MemStore& store);

// The file text for `range` of `store` (letter "F" or "R" by `ram`).
std::string MonitorText(const sim::MemStore& store, bool ram, const MonitorRange& range);
// Writes it (through a temporary file and a rename); false when the file
// cannot be created, and then nothing is written.
bool SaveMonitorFile(const std::string& path, const sim::MemStore& store, bool ram, const MonitorRange& range);

// Applies a monitor file's text to the stores, line by line. A line with
// another store letter, shorter than its header, with a page or address that
// is not all hexadecimal, or with a page outside its store ends the load with
// "Wrong file format. Loading terminated!"; lines before it stay applied. So
// does an empty line, except the blank ones at the end of the file.
// *linesApplied (when given) counts the lines applied, also on failure.
platform::Result ApplyMonitorText(std::string_view text, sim::MemStore& flash, sim::MemStore& ram,
                                  int32_t* linesApplied = nullptr);
platform::Result LoadMonitorFile(const std::string& path, sim::MemStore& flash, sim::MemStore& ram,
                                 int32_t* linesApplied = nullptr);

// ---- screen images ----

inline constexpr size_t kScreenImageBytes = 1024;
using ScreenImage = std::array<uint8_t, kScreenImageBytes>;

std::string SaveScreenFailedText(const std::string& path);     // "Can not save calculator image file to <path>."
std::string DisplayScreenFailedText(const std::string& path);  // "Can not open calculator image file <path>."
std::string CompareOpenFailedText(const std::string& path);    // "Can not open file <path>."
inline constexpr std::string_view kScreensIdentical = "File one and file two are identical.";
inline constexpr std::string_view kScreensDifferent = "File one and file two are different.";
inline constexpr std::string_view kScreenImageFilter = "Calculator Image Files (*.dat)";

bool SaveScreenImage(const std::string& path, const ScreenImage& image);
// Reads up to 1,024 bytes into *image (zeros after a short file); *length
// gets how many the file gave. False when it cannot be opened or read.
bool ReadScreenImage(const std::string& path, ScreenImage* image, size_t* length);

// Compare: the messages to show, in order (one per file that cannot be
// opened, else whether the two are the same). A file shorter than the other
// is different even where the missing bytes would be zeros.
std::vector<std::string> CompareScreenFiles(const std::string& first, const std::string& second);

// ---- keypress playback and delays ----

// Automatic playback waits seconds * 1,000,000 T-states in a 32-bit counter.
inline constexpr int32_t kMinPlaySeconds = 1;
inline constexpr int32_t kMaxPlaySeconds = 2147;
inline constexpr std::string_view kPlaySecondsRange = "The Auto Play Timer takes 1 to 2147 seconds.";
bool PlaySecondsValid(int64_t seconds);

// A bare file name ("Keypress.txt") or any relative one names a file in
// `folder`; an absolute path stays as it is.
std::string ResolveToolFile(const std::string& name, const std::string& folder);

// ---- link settings ----

// The Simulator keeps the port as 1-4 (COM1-COM4) or 5 (USB); the dialog's
// radio group counts from 0.
inline constexpr int32_t PortFromRadio(int32_t radio) { return radio + 1; }
int32_t RadioFromPort(int32_t port);
// What the link server is told after the dialog: the port while the link
// switch is on, else 0 (close the cable).
inline constexpr int32_t ServerCablePort(bool linkOn, int32_t port) { return linkOn ? port : 0; }

}  // namespace calcdbg
