/*
 * Works out which state file belongs to a debugger file, words the messages about it, and runs the
 * fallback sequence at the start of a simulation. StateFilePathFor is the base of the rest: the
 * clash test, the search for files sharing a state and the loading sequence build on the path it
 * gives. The code keeps nothing between calls; the disk is reached through SameFile, a folder
 * listing and the host. An empty text from StateClashText or StateKeptNowhereText is itself an
 * answer, "no clash", and LoadCalcState branches on it.
 */
#include "debugger/core/document/calc_state.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "debugger/core/document/file_writes.h"
#include "debugger/core/program/models.h"

namespace calcdbg {

// The last '.' counts only if it lies at or after the start of the file name. For "/u/v1.2/dbg"
// the name starts at 8 and the dot is at 5, so ".clc" is appended to the whole path; "/u/a.b.k5d"
// loses only its last part and gives "/u/a.b.clc".
std::string StateFilePathFor(const std::string& debuggerPath) {
  const size_t slash = debuggerPath.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = debuggerPath.rfind('.');
  const bool dotInName = dot != std::string::npos && dot >= nameStart;
  return (dotInName ? debuggerPath.substr(0, dot) : debuggerPath) + ".clc";
}

std::string DefaultStatePath(const std::string& programFolder, std::string_view modelKey) {
  std::string path = programFolder;
  // An empty folder gets no '/', which keeps the result relative to the current folder instead of
  // pointing at the root.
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
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A file that stands but was refused has already been reported; a half-read
// machine is never kept, so the machine is rebuilt before the user loads a
// system into it.
void Unreadable(ICalcStateHost& host, const std::string& error) {
  host.Message(error);
  host.RebuildMachine();
  // This dialog may be cancelled; the freshly built machine is then what remains.
  host.LoadOperatingSystem();
}

// The model's default state file, else Load OS after `missingText` (File New
// and File Open word it each their own way).
void FromDefault(ICalcStateHost& host, const std::string& defaultPath, const std::string& missingText) {
  std::string error;
  switch (host.LoadState(defaultPath, &error)) {
    case StateLoad::kLoaded: return;
    // The loader's own reason is shown here, not `missingText`, since a file does stand at that
    // path.
    case StateLoad::kUnreadable: Unreadable(host, error); return;
    case StateLoad::kMissing:
      host.Message(missingText);
      host.LoadOperatingSystem();
      return;
  }
}

}  // namespace

// Compares files through SameFile rather than path strings. With program folder "/p" and a model
// whose key is "x", saving as "/p/x.k5d" gives "/p/x.clc", that model's default, so the answer is
// kDefault with its title. The title is a view, not a copy, so the model's text must outlive the
// result.
StateClash FindStateClash(const std::string& debuggerPath, const std::string& programFolder) {
  const std::string state = StateFilePathFor(debuggerPath);
  // Tested first, so a debugger file named exactly like a default state file is reported as
  // kItself, not kDefault.
  if (SameFile(state, debuggerPath)) return {StateClash::kItself, {}};
  for (const DebuggerModel& m : DebuggerModels())
    if (SameFile(state, DefaultStatePath(programFolder, m.key))) return {StateClash::kDefault, m.title};
  return {};
}

std::string StateClashText(const std::string& debuggerPath, const std::string& programFolder) {
  const StateClash clash = FindStateClash(debuggerPath, programFolder);
  switch (clash.kind) {
    case StateClash::kNone: return {};
    case StateClash::kItself:
      return "Can not save the debugger file as \n" + debuggerPath +
             "\nIts calculator state is kept in the file named like it with \".clc\": that would be the "
             "debugger file itself, and the end of the simulation would write over it. Choose another name.";
    case StateClash::kDefault:
      return "Can not save the debugger file as \n" + debuggerPath + "\nIts calculator state file \n" +
             StateFilePathFor(debuggerPath) + "\nis the default calculator initialization file of the " +
             std::string(clash.modelTitle) +
             ", which the end of the simulation would write over. Choose another name or folder.";
  }
  // Each present kind returns above. A kind added without its own case would end here as empty
  // text, which callers take as leave to save.
  return {};
}

// Rests on the same FindStateClash as StateClashText, so a name that saving refuses is also one
// whose state is not loaded on opening.
std::string StateKeptNowhereText(const std::string& debuggerPath, const std::string& programFolder,
                                 const std::string& defaultPath) {
  const StateClash clash = FindStateClash(debuggerPath, programFolder);
  std::string why;
  switch (clash.kind) {
    case StateClash::kNone: return {};
    case StateClash::kItself:
      why = "its state file, named like it with \".clc\", would be the debugger file itself.";
      break;
    case StateClash::kDefault:
      why = "its state file \n" + StateFilePathFor(debuggerPath) +
            "\nis the default calculator initialization file of the " + std::string(clash.modelTitle) + ".";
      break;
  }
  return "The calculator state of \n" + debuggerPath + "\nwill not be kept in that file: " + why +
         "\nThe simulation starts from the default calculator initialization file \n" + defaultPath +
         "\nand its end writes no state file. Save As can give it a name whose state is kept.";
}

// Looks through the one folder, not its subfolders. A folder that cannot be listed yields an empty
// list, and an error midway ends the search with what was found so far.
std::vector<std::string> DebuggerFilesSharingState(const std::string& debuggerPath) {
  namespace fs = std::filesystem;
  const fs::path chosen(debuggerPath);
  const std::string name = chosen.filename().string();
  const std::string stem = name.substr(0, name.rfind('.'));  // the whole name when it has no '.'
  std::vector<std::string> found;
  std::error_code ec;
  const fs::path folder = chosen.parent_path();  // empty: the current folder
  // Both the constructor and increment take `ec`, so a listing error ends the loop instead of
  // throwing as the plain ++ would.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string other = it->path().filename().string();
    const size_t dot = other.rfind('.');
    // The stem must match exactly, letter case included. For "a.b.k5d" the stem is "a.b", length
    // 3: "a.k5d" has its last dot at 1 and "a.bc.k5d" at 4, so both are passed over.
    if (dot == std::string::npos || dot != stem.size() || other.compare(0, dot, stem) != 0) continue;
    const std::string ext = Lower(other.substr(dot));
    // Joined to the folder as the caller gave it: an empty folder yields the bare name, not
    // "./name".
    const std::string path = (folder / other).string();
    // The file being saved (by any name of it) keeps its own state there.
    if (other == name || SameFile(path, debuggerPath)) continue;
    // `ext` keeps its dot and is in lower case, so a model matches only if its extension is
    // written that way.
    for (const DebuggerModel& m : DebuggerModels())
      if (ext == m.extension) found.push_back(path);
  }
  // Directory order is unspecified; sorting gives the message a stable order.
  std::sort(found.begin(), found.end());
  return found;
}

// Removes the first quoted mention of the path, as the heading line names it already. A reason
// that does not contain the path in exactly this spelling is kept whole.
std::string StateRefusedText(const std::string& statePath, const std::string& reason) {
  // The loader's reasons read "Cannot open "P": why" or ""P": why".
  std::string why = reason;
  const std::string quoted = "\"" + statePath + "\"";
  if (const size_t at = why.find(quoted); at != std::string::npos) {
    // "P": why becomes just why. In Cannot open "P": why the match is at 12, so the next branch
    // also takes the space before it, leaving "Cannot open: why".
    if (at == 0 && why.compare(quoted.size(), 2, ": ") == 0) why.erase(0, quoted.size() + 2);
    else if (at > 0 && why[at - 1] == ' ') why.erase(at - 1, quoted.size() + 1);
    else why.erase(at, quoted.size());
  }
  return "Unable to read calculator file " + statePath + "\n" + why;
}

std::string SharedStateText(const std::string& debuggerPath, const std::vector<std::string>& others) {
  std::string text = "The debugger file \n" + debuggerPath + "\nwould keep its calculator state in \n" +
                     StateFilePathFor(debuggerPath) + "\nwhich is also the state file of \n";
  for (const std::string& o : others) text += o + "\n";
  return text +
         "(another debugger file of that name). The end of this simulation would replace the state kept there "
         "for it. Save anyway?";
}

std::string StandingStateText(const std::string& statePath) {
  return "The calculator file \n" + statePath +
         "\nalready exists, and no debugger file of that name stands beside it. The end of this simulation will "
         "replace it with the state of this calculator. Save anyway?";
}

std::string OtherModelsNameText(const std::string& debuggerPath, std::string_view opensAs, std::string_view ownTitle,
                                std::string_view ownExtension) {
  return "Can not save the debugger file as \n" + debuggerPath + "\nFile Open would open it as a " +
         std::string(opensAs) + " debugger file. A " + std::string(ownTitle) + " debugger file takes the extension \"" +
         std::string(ownExtension) + "\". Nothing was written.";
}

std::string ReplaceRefusedStateText(const std::string& statePath) {
  return "The calculator file \n" + statePath +
         "\ncould not be read when this simulation started. Replace it with the state of this calculator?";
}

std::string ReplaceAppearedStateText(const std::string& statePath) {
  return "The calculator file \n" + statePath +
         "\nstands, but this simulation did not load it: another program or simulation wrote it since. Replace it "
         "with the state of this calculator?";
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

std::string NotStoppedText(const std::string& statePath) {
  return "The calculator did not stop in time, so its state was not written to \n" + statePath +
         "\nwhich was left as it was.";
}

// Differs from the default step of LoadCalcState only in the text shown when the file is missing.
void StartFromDefaultState(ICalcStateHost& host, const std::string& defaultPath) {
  FromDefault(host, defaultPath, NewDefaultMissingText(defaultPath));
}

void LoadCalcState(ICalcStateHost& host, const std::string& debuggerPath, const std::string& defaultPath,
                   const std::string& programFolder) {
  if (debuggerPath.empty()) return;
  // Must come before LoadState: on a clash the own path is the debugger file itself or a model's
  // default, and neither may be loaded as this file's state.
  if (const std::string nowhere = StateKeptNowhereText(debuggerPath, programFolder, defaultPath); !nowhere.empty()) {
    host.Message(nowhere);
    FromDefault(host, defaultPath, OpenDefaultMissingText(defaultPath));
    return;
  }
  const std::string own = StateFilePathFor(debuggerPath);
  std::string error;
  switch (host.LoadState(own, &error)) {
    case StateLoad::kLoaded: return;
    // A refused own file does not fall back to the default state file; it goes straight to a
    // rebuilt machine and Load OS.
    case StateLoad::kUnreadable: Unreadable(host, error); return;
    // Missing means the machine was not changed, so the default can be loaded without a rebuild.
    case StateLoad::kMissing: break;
  }
  // If the default is missing too, the user sees two messages, this one and then FromDefault's,
  // before Load OS.
  host.Message(StateMissingText(own));
  FromDefault(host, defaultPath, OpenDefaultMissingText(defaultPath));
}

}  // namespace calcdbg
