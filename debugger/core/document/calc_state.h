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

// Why a debugger file may not be saved as `debuggerPath`, empty when it may:
// its state file would be the file itself (a ".clc" name), or a model's
// default state file in `programFolder`, which the end of the simulation
// would replace.
std::string StateClashText(const std::string& debuggerPath, const std::string& programFolder);
// The debugger files of the other models that stand beside `debuggerPath`
// with the same name up to its last '.' (their extensions in any letter
// case): they keep their calculator state in the same state file. The model
// saving is the one whose extension is `ownExtension`.
std::vector<std::string> DebuggerFilesSharingState(const std::string& debuggerPath, std::string_view ownExtension);

enum class StateLoad {
  kLoaded,      // the machine is the file's
  kMissing,     // the file could not be opened: nothing changed
  kUnreadable,  // it opened, but its content was refused (*error names it)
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
// else Load OS; each fallback is announced first. An empty path does nothing.
void LoadCalcState(ICalcStateHost& host, const std::string& debuggerPath, const std::string& defaultPath);

std::string NewDefaultMissingText(const std::string& defaultPath);
std::string StateMissingText(const std::string& statePath);
std::string OpenDefaultMissingText(const std::string& defaultPath);
std::string StateNotSavedText(const std::string& statePath);
std::string DefaultNotSavedText(const std::string& defaultPath);
// Save and Save As, before a name whose state file another model's debugger
// file already uses; Yes saves.
std::string SharedStateText(const std::string& debuggerPath, const std::vector<std::string>& others);
// The end of a simulation whose state file was refused when it started; Yes
// replaces the file.
std::string ReplaceRefusedStateText(const std::string& statePath);
// After StateNotSavedText at an end the user asked for; Yes ends all the same.
std::string EndAnywayText(const std::string& statePath);
// Load OS, when the boot of the system ended before its time.
std::string BootCutShortText(const std::string& defaultPath);

}  // namespace calcdbg
