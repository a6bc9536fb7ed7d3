#pragma once
// Places what the module loader read (CLoadMod) into the simulated flash:
// an operating system goes the Simulator's one way (LoadOperatingSystem:
// flash erased, records written, the system marked on the models that mark
// it, the machine reset; an image for pages the flash lacks is refused with
// a warning); an application gets its pages from the Simulator, which
// replaces an installed application of the same name, and its record pages
// are relocated to them. Bytes are written raw (no watch, monitor or
// flash-command handling).
//
// Threads: the machine must stand still -- run this as a job of the machine
// session (or on a machine no session owns).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "debugger/core/loading/module_loader.h"

namespace sim { class Simulator; }

namespace calcdbg {

// Messages and progress of a load; progress runs 0..50 while the file is
// read and 50..100 while it is written.
class IFlashLoadHost : public ILoadModHost {
 public:
  // A refusal shown with the exclamation icon.
  virtual void Warning(std::string_view text) = 0;
};

// Which command loads: Load OS takes any image (an application header makes
// it an application); Load Application refuses an image without one.
enum class FlashLoadKind { kOperatingSystem, kApplication };

struct FlashLoadResult {
  bool written = false;      // the flash holds the image
  bool application = false;  // it was placed as an application
  uint8_t firstPage = 0;     // an application's first page
  int32_t pageCount = 0;     // and how many pages it took
  bool downward = false;     // the pages after the first lie below it
  bool noRoom = false;       // an application that found too few free pages
};

inline constexpr std::string_view kNoRoomText = "This application requires more flash pages than are available.";
inline constexpr std::string_view kNoAppHeaderText =
    "The file holds no application header, so it was not loaded as an application.";
inline constexpr std::string_view kPagesBeyondHeaderText =
    "The application's records lie on more pages than its header names, so it was not loaded.";

FlashLoadResult LoadFlashImage(sim::Simulator& sim, CLoadMod& loader, const std::string& path, const std::string& ext,
                               FlashLoadKind kind, IFlashLoadHost& host);

// Writes every record's bytes raw at page x 0x4000 + (address & 0x3FFF);
// the progress runs from 50 to 100 as 50 + 50 / (recordsRead / written).
void WriteRecordsToFlash(sim::Simulator& sim, std::span<const LoadRecord> records, int32_t recordsRead,
                         ILoadModHost& host);

// The folder part of a path: through its last '/' (or '\'), else empty.
std::string GetPathFolder(const std::string& path);
// The file name part of a path: what follows its last '/' (or '\').
std::string GetPathFileName(const std::string& path);
// An application's path for its symbols: folder and name without extension.
std::string AppPathOf(const std::string& path);

}  // namespace calcdbg
