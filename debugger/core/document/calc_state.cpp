#include "debugger/core/document/calc_state.h"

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

// A file that opened but was refused has already been reported; a half-read
// machine is never kept, so the machine is rebuilt before the user loads a
// system into it.
void Unreadable(ICalcStateHost& host, const std::string& error) {
  host.Message(error);
  host.RebuildMachine();
  host.LoadOperatingSystem();
}

}  // namespace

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
