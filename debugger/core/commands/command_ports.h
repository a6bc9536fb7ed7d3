#pragma once
// The two ports through which the commands (command_runner.h) and the open
// simulation (simulation.h) reach the front end, without Qt: the shell
// (windows, tool bars, the lifecycle commands, the status bar) and the
// dialogs (every message, question, file dialog and dialog). The main frame
// and the application object implement them; tests record them.
//
// Threads: the user-interface thread.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debugger/core/document/file_writes.h"
#include "debugger/core/tools/tools_files.h"

namespace sim { class MemStore; }

namespace calcdbg {

class CLinkFileSender;
class CSimDoc;
class CTraceOptions;
class CZ80Disasm;

// Shown when a simulation's run thread cannot be started, and again for each
// Go or Step Over the simulation then refuses.
inline constexpr char kNoThreadText[] = "Could Not Create Thread";

// How the calculator window and the Display window end up after View
// Calculator, View Display, Calc On Top, Go, Step or the Display window's
// close: each is left as it is, shown (raised, topmost or not) or hidden.
enum class Place : uint8_t { kLeave, kShow, kHide };
struct WindowPlacement {
  Place place = Place::kLeave;
  bool topmost = false;
  bool operator==(const WindowPlacement&) const = default;
};
struct WindowPlan {
  WindowPlacement calc, display;
  bool operator==(const WindowPlan&) const = default;
};

enum class WindowCommand : uint8_t {
  kCalculator,     // View, Calculator; also Step and Step Over
  kDisplay,        // View, Display
  kCalcOnTop,      // Calc On Top, after the flag changed to `onTop`
  kDisplayClosed,  // the Display window's close button
  kGo,             // Go: the Display window when it is shown, and the calculator
};
WindowPlan PlanWindows(WindowCommand command, bool onTop, bool displayShown);

// The data of the keypress playing setup and of the link settings, as their
// dialogs show and return them.
struct KeyPlaySettings {
  int32_t mode = 0;  // 0 automatic, 1 manual
  std::string file;
  int32_t seconds = 10;
  bool loop = false;
};
struct LinkSettings {
  int32_t cableType = 0;  // 0 black, 1 gray
  bool link = false;
  int32_t port = 1;  // 1-4 COM1-COM4, 5 USB
};
struct MonitorSaveAnswer {
  MonitorSaveRequest request;
  std::string file;  // with its folder; the dialog has settled that it may be written
};

// The windows and the lifecycle commands, as the main frame carries them out.
class CommandShell {
 public:
  virtual ~CommandShell() = default;
  virtual void FileNew() = 0;
  virtual void FileOpen() = 0;
  virtual void FileClose() = 0;
  virtual void Exit() = 0;
  virtual void CascadeWindows() = 0;
  virtual void TileWindows() = 0;
  virtual void ToggleToolBar() = 0;
  virtual void ToggleStatusBar() = 0;
  // The view frame with this title, made and placed on first use.
  virtual void OpenView(std::string_view title) = 0;
  // Brings an existing frame up; false when there is none.
  virtual bool RaiseView(std::string_view title) = 0;
  // The frames of the document's views take input, or not while it runs.
  virtual void EnableViews(bool enable) = 0;
  virtual void PlaceWindows(const WindowPlan& plan) = 0;
  // The message pane's text (kIdleText when nothing is said).
  virtual void ShowStatus(const std::string& text) = 0;
  // The wait cursor, on or off again.
  virtual void BusyCursor(bool on) = 0;
};

// Every dialog and question the commands show.
class CommandDialogs {
 public:
  virtual ~CommandDialogs() = default;
  virtual void Message(const std::string& text) = 0;
  // `filters` in the "Name (*.ext)" form; nothing when cancelled.
  virtual std::optional<std::string> OpenFileName(const std::string& title, const std::vector<std::string>& filters,
                                                  const std::string& folder) = 0;
  // `proposed`: the path the dialog starts with, in its folder (empty: no
  // name, wherever the dialog would open).
  virtual std::optional<std::string> SaveFileName(const std::string& title, const std::vector<std::string>& filters,
                                                  const std::string& defaultSuffix, const std::string& proposed) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  virtual void About() = 0;
  virtual void Breakpoints(CSimDoc& doc) = 0;
  virtual void WatchPoints(CSimDoc& doc) = 0;
  // True when closed with OK (the settings changed).
  virtual bool TraceOptions(CTraceOptions& trace) = 0;
  // The list dialogs; their Save As never writes `open`'s files.
  virtual void TraceLog(CTraceOptions& trace, std::unique_ptr<CZ80Disasm> names, const SimulationFiles& open) = 0;
  virtual void AnalyseMemory(sim::MemStore& flash, sim::MemStore& ram, std::unique_ptr<CZ80Disasm> names,
                             const SimulationFiles& open) = 0;
  virtual void IoBuffer(CSimDoc& doc, const SimulationFiles& open) = 0;
  virtual bool KeyPlaySetup(KeyPlaySettings& settings) = 0;
  virtual bool LinkSettingsDialog(LinkSettings& settings) = 0;
  // A file name without a folder is taken in `folder`. OK asks before a typed
  // name replaces a file that stands (No keeps the dialog open) and refuses
  // `open`'s files, as file_writes.h rules.
  virtual std::optional<MonitorSaveAnswer> MonitorSave(const sim::MemStore& flash, const sim::MemStore& ram,
                                                       const std::string& folder, const SimulationFiles& open) = 0;
  virtual std::optional<std::pair<std::string, std::string>> CompareScreens() = 0;
  virtual std::optional<uint32_t> AddDelay(uint32_t count) = 0;
  virtual void ShowScreenImage(const ScreenImage& bits, const std::string& path) = 0;
  // Runs one link transfer while the user sees its progress and may cancel;
  // the sender's result.
  virtual bool Transfer(CLinkFileSender& sender, const std::string& path, bool application) = 0;
};

}  // namespace calcdbg
