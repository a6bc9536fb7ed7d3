#include "debugger/core/document/calc_state.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "debugger/core/program/models.h"

namespace calcdbg {

std::string StateFilePathFor(const std::string& debuggerPath) {
  const size_t slash = debuggerPath.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = debuggerPath.rfind('.');
  const bool dotInName = dot != std::string::npos && dot >= nameStart;
  return (dotInName ? debuggerPath.substr(0, dot) : debuggerPath) + ".clc";
}

std::string DefaultStatePath(const std::string& programFolder, std::string_view modelKey) {
  std::string path = programFolder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + std::string(modelKey) + ".clc";
}

std::string NewDefaultMissingText(const std::string& defaultPath) {
  return "Can not open default initialization file - \n" + defaultPath +
         "\nA version of the operating system needs to be loaded.";
}

std::string StateMissingText(const std::string& statePath) {
  return "Unable to open calculator file. \n" + statePath + "\n The default calculator initialization file will be loaded.";
}

std::string OpenDefaultMissingText(const std::string& defaultPath) {
  return "Unable to open default calculator initialization file - \n" + defaultPath +
         "\nA version of the operating system code needs to be loaded.";
}

std::string StateNotSavedText(const std::string& statePath) {
  return "Can not save the state of calculator. \n Unable to open " + statePath + "\n";
}

std::string DefaultNotSavedText(const std::string& defaultPath) {
  return "Can not save calculator image file to " + defaultPath + ".";
}

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The same file: the same name, or two names of one file on disk.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

// A file that opened but was refused has already been reported; a half-read
// machine is never kept, so the machine is rebuilt before the user loads a
// system into it.
void Unreadable(ICalcStateHost& host, const std::string& error) {
  host.Message(error);
  host.RebuildMachine();
  host.LoadOperatingSystem();
}

}  // namespace

std::string StateClashText(const std::string& debuggerPath, const std::string& programFolder) {
  const std::string state = StateFilePathFor(debuggerPath);
  if (SameFile(state, debuggerPath))
    return "Can not save the debugger file as \n" + debuggerPath +
           "\nIts calculator state is kept in the file named like it with \".clc\": that would be the "
           "debugger file itself, and the end of the simulation would write over it. Choose another name.";
  for (const DebuggerModel& m : DebuggerModels()) {
    const std::string def = DefaultStatePath(programFolder, m.key);
    if (SameFile(state, def))
      return "Can not save the debugger file as \n" + debuggerPath + "\nIts calculator state file \n" + state +
             "\nis the default calculator initialization file of the " + std::string(m.title) +
             ", which the end of the simulation would write over. Choose another name or folder.";
  }
  return {};
}

std::vector<std::string> DebuggerFilesSharingState(const std::string& debuggerPath, std::string_view ownExtension) {
  namespace fs = std::filesystem;
  const fs::path chosen(debuggerPath);
  const std::string name = chosen.filename().string();
  const std::string stem = name.substr(0, name.rfind('.'));  // the whole name when it has no '.'
  const std::string own = Lower(std::string(ownExtension));
  std::vector<std::string> found;
  std::error_code ec;
  const fs::path folder = chosen.parent_path();  // empty: the current folder
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string other = it->path().filename().string();
    const size_t dot = other.rfind('.');
    if (dot == std::string::npos || other.compare(0, dot, stem) != 0 || dot != stem.size()) continue;
    const std::string ext = Lower(other.substr(dot));
    if (ext == own) continue;
    for (const DebuggerModel& m : DebuggerModels())
      if (ext == m.extension) found.push_back((folder / other).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string SharedStateText(const std::string& debuggerPath, const std::vector<std::string>& others) {
  std::string text = "The debugger file \n" + debuggerPath + "\nwould keep its calculator state in \n" +
                     StateFilePathFor(debuggerPath) + "\nwhich is also the state file of \n";
  for (const std::string& o : others) text += o + "\n";
  return text +
         "(a debugger file of another model). The end of this simulation would replace that model's state. "
         "Save anyway?";
}

std::string ReplaceRefusedStateText(const std::string& statePath) {
  return "The calculator file \n" + statePath +
         "\ncould not be read when this simulation started. Replace it with the state of this calculator?";
}

std::string EndAnywayText(const std::string& statePath) {
  return "End the simulation anyway? The state of this calculator will not be kept in \n" + statePath +
         "\nNo keeps the simulation open: File Save As can then put it in a folder that can be written.";
}

std::string BootCutShortText(const std::string& defaultPath) {
  return "The boot of the operating system stopped before its time (a breakpoint, a watch point or an invalid "
         "instruction), so the default calculator initialization file \n" +
         defaultPath + "\nwas left as it was. The calculator stays where it stopped.";
}

void StartFromDefaultState(ICalcStateHost& host, const std::string& defaultPath) {
  std::string error;
  switch (host.LoadState(defaultPath, &error)) {
    case StateLoad::kLoaded: return;
    case StateLoad::kUnreadable: Unreadable(host, error); return;
    case StateLoad::kMissing:
      host.Message(NewDefaultMissingText(defaultPath));
      host.LoadOperatingSystem();
      return;
  }
}

void LoadCalcState(ICalcStateHost& host, const std::string& debuggerPath, const std::string& defaultPath) {
  if (debuggerPath.empty()) return;
  const std::string own = StateFilePathFor(debuggerPath);
  std::string error;
  switch (host.LoadState(own, &error)) {
    case StateLoad::kLoaded: return;
    case StateLoad::kUnreadable: Unreadable(host, error); return;
    case StateLoad::kMissing: break;
  }
  host.Message(StateMissingText(own));
  switch (host.LoadState(defaultPath, &error)) {
    case StateLoad::kLoaded: return;
    case StateLoad::kUnreadable: Unreadable(host, error); return;
    case StateLoad::kMissing:
      host.Message(OpenDefaultMissingText(defaultPath));
      host.LoadOperatingSystem();
      return;
  }
}

}  // namespace calcdbg
