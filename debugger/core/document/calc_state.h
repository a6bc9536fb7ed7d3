#pragma once
// Which calculator state file goes with what, and the order in which a new or
// opened simulation falls back when one cannot be read: the debugger file's
// own state file, then the model's default state file, then the Load OS
// dialog. The host does the file and machine work; this only decides and
// words, so the sequence and its messages are testable without a machine.
//
// Threads: the user-interface thread (the host's calls may run jobs on the
// machine's run thread and wait for them).
#include <string>
#include <string_view>
#include <vector>

namespace calcdbg {

// The state file of a debugger file: the path up to the last '.' of its file
// NAME, then ".clc" (a dot in a folder name does not count: /u/v1.2/dbg goes
// with /u/v1.2/dbg.clc).
std::string StateFilePathFor(const std::string& debuggerPath);
// A model's default state file: program folder (with or without its closing
// '/'), model key, ".clc".
std::string DefaultStatePath(const std::string& programFolder, std::string_view modelKey);

// Where a debugger file named `debuggerPath` would keep its calculator
// state, when no state can be kept there: its state file would be the file
// itself (a ".clc" name), or a model's default state file in `programFolder`,
// which the end of the simulation would replace.
struct StateClash {
  enum Kind { kNone, kItself, kDefault } kind = kNone;
  std::string_view modelTitle;  // kDefault: the model whose default it is
};
StateClash FindStateClash(const std::string& debuggerPath, const std::string& programFolder);
// Why a debugger file may not be saved as `debuggerPath` (FindStateClash),
// empty when it may.
std::string StateClashText(const std::string& debuggerPath, const std::string& programFolder);
// The same, said as a simulation opened from such a file starts: its state
// is kept nowhere, it starts from `defaultPath`; empty when it is kept.
std::string StateKeptNowhereText(const std::string& debuggerPath, const std::string& programFolder,
                                 const std::string& defaultPath);
// The other debugger files that stand beside `debuggerPath` with the same
// name up to its last '.' and a model's extension in any letter case, the
// same model's too (a.K5D beside a.k5d): they keep their calculator state in
// the same state file. The file being saved is never among them.
std::vector<std::string> DebuggerFilesSharingState(const std::string& debuggerPath);

enum class StateLoad {
  kLoaded,      // the machine is the file's
  kMissing,     // no file stands there: nothing changed
  kUnreadable,  // a file stands there, but it could not be opened, or its
                // content was refused (*error says why); nothing changed
};

class ICalcStateHost {
 public:
  virtual ~ICalcStateHost() = default;
  virtual StateLoad LoadState(const std::string& path, std::string* error) = 0;
  virtual void Message(const std::string& text) = 0;
  // Builds the machine afresh, as the model's machine is constructed.
  virtual void RebuildMachine() = 0;
  // The Load OS command (its dialog may be cancelled).
  virtual void LoadOperatingSystem() = 0;
};

// File New: the default state file, else its message and Load OS.
void StartFromDefaultState(ICalcStateHost& host, const std::string& defaultPath);
// File Open: the debugger file's state file, else the default state file,
// else Load OS; each fallback is announced first. A debugger file whose
// state is kept nowhere (StateKeptNowhereText, with the default state files
// in `programFolder`) says so and starts from the default state file, as
// when its own is missing. An empty path does nothing.
void LoadCalcState(ICalcStateHost& host, const std::string& debuggerPath, const std::string& defaultPath,
                   const std::string& programFolder);

std::string NewDefaultMissingText(const std::string& defaultPath);
std::string StateMissingText(const std::string& statePath);
std::string OpenDefaultMissingText(const std::string& defaultPath);
std::string StateNotSavedText(const std::string& statePath);
std::string DefaultNotSavedText(const std::string& defaultPath);
// A state file that stands but could not be opened or read: the reason
// comes from the loader, which names the file; the file is named once.
std::string StateRefusedText(const std::string& statePath, const std::string& reason);
// Save and Save As, before a name whose state file other debugger files of
// that name use; Yes saves.
std::string SharedStateText(const std::string& debuggerPath, const std::vector<std::string>& others);
// Save and Save As, before a name whose state file stands with no debugger
// file beside it (a state the user keeps); Yes saves.
std::string StandingStateText(const std::string& statePath);
// Save and Save As refuse a name that File Open would open as another model.
std::string OtherModelsNameText(const std::string& debuggerPath, std::string_view opensAs, std::string_view ownTitle,
                                std::string_view ownExtension);
// The end of a simulation whose state file was refused when it started; Yes
// replaces the file.
std::string ReplaceRefusedStateText(const std::string& statePath);
// The end of a simulation whose state file stands but is not the one it
// loaded or was saved with (another program or simulation wrote it since);
// Yes replaces the file.
std::string ReplaceAppearedStateText(const std::string& statePath);
// After StateNotSavedText at an end the user asked for; Yes ends all the same.
std::string EndAnywayText(const std::string& statePath);
// Load OS, when the boot of the system ended before its time.
std::string BootCutShortText(const std::string& defaultPath);
// The run would not stop in time to write the state (at the end of a
// simulation, after Load OS's boot): the file is left as it was.
std::string NotStoppedText(const std::string& statePath);

}  // namespace calcdbg
