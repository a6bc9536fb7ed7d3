/*
 * Decides whether a command may write to a path and words the refusal or question; it only looks
 * at the disk and writes nothing itself. CheckFileWrite is the base rule: it compares the target
 * with the open simulation's files, then asks whether something stands there. CheckStateAtEnd and
 * CheckDebuggerFileSave build on it for the two files a simulation writes for itself. The caller
 * hands the resulting WriteCheck to ConfirmFileWrite, which turns it into a yes or no through the
 * caller's own dialogs.
 */
#include "debugger/core/document/file_writes.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/program/models.h"

namespace calcdbg {

namespace {

namespace fs = std::filesystem;

// The path as the file system would resolve it, for names that may not
// stand yet: the folders that stand are resolved, the rest spelt plainly.
fs::path Resolved(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // When resolving fails the path is only tidied as text, so "a/./b" and "a/b" still compare
  // equal.
  return ec ? fs::path(path).lexically_normal() : p;
}

}  // namespace

std::string_view FileCommandName(FileCommand command) {
  switch (command) {
    case FileCommand::kDebuggerFile: return "debugger file";
    case FileCommand::kStateAtEnd: return "state file at the end";
    case FileCommand::kDefaultState: return "default state after Load OS";
    case FileCommand::kKeyRecording: return "key recording";
    case FileCommand::kScreenImage: return "screen image";
    case FileCommand::kMemoryMonitor: return "memory monitor";
    case FileCommand::kMemoryDump: return "memory dump";
    case FileCommand::kTraceLog: return "trace log";
    case FileCommand::kAnalysis: return "analysis";
    case FileCommand::kIoBuffer: return "I/O buffer";
    case FileCommand::kLayout: return "layout";
  }
  return "?";
}

bool FileStands(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself; stat would follow it, fail on one that leads nowhere, and the
  // name would seem free.
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  // Empty names match nothing, not even each other, so a simulation without a state or recording
  // file blocks no target.
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::error_code ec;
  // Sees through hard and symbolic links but needs files that exist; on an error it gives false
  // and the resolved spellings decide.
  if (fs::equivalent(a, b, ec)) return true;
  return Resolved(a) == Resolved(b);
}

std::string ReplaceFileText(const std::string& path) {
  return path + " already exists.\nDo you want to replace it?";
}

std::string OpenDebuggerFileText(const std::string& path) {
  return "Can not write \n" + path + "\nIt is the debugger file of the open simulation. Nothing was written.";
}

std::string OpenStateFileText(const std::string& path) {
  return "Can not write \n" + path +
         "\nIt is the calculator state file of the open simulation, which the end of the simulation writes. "
         "Nothing was written.";
}

std::string RecordingFileText(const std::string& path) {
  return "Can not write \n" + path +
         "\nIt is the file the key recording is writing: the keys that follow would be lost. End the recording "
         "first. Nothing was written.";
}

WriteCheck CheckFileWrite(FileCommand command, const std::string& target, TargetFrom from,
                          const SimulationFiles& open) {
  // The simulation's own files are written by the simulation's own commands
  // only: the debugger file by Save, the state file at the end.
  if (command != FileCommand::kDebuggerFile && SameFile(target, open.debuggerFile))
    return {WriteVerdict::kRefuse, OpenDebuggerFileText(target)};
  if (command != FileCommand::kStateAtEnd && SameFile(target, open.stateFile))
    return {WriteVerdict::kRefuse, OpenStateFileText(target)};
  if (command != FileCommand::kKeyRecording && SameFile(target, open.recordingFile))
    return {WriteVerdict::kRefuse, RecordingFileText(target)};
  // `from` counts only after the three ownership tests: a screen image aimed at the open state
  // file is refused even as kOwn.
  if (from == TargetFrom::kOwn || !FileStands(target)) return {};
  return {WriteVerdict::kAsk, ReplaceFileText(target)};
}

WriteCheck CheckStateAtEnd(const std::string& state, bool claimed, bool refused, const SimulationFiles& open) {
  WriteCheck check =
      CheckFileWrite(FileCommand::kStateAtEnd, state, claimed && !refused ? TargetFrom::kOwn : TargetFrom::kOther, open);
  // Only the question is reworded; a refusal keeps its text. A path both claimed and refused went
  // in as kOther, so it is still asked about.
  if (check.verdict == WriteVerdict::kAsk)
    check.text = refused ? ReplaceRefusedStateText(state) : ReplaceAppearedStateText(state);
  return check;
}

WriteCheck CheckDebuggerFileSave(const DebuggerFileSave& save) {
  const std::string& target = save.target;
  const DebuggerModel& opensAs = DebuggerModelOfFile(target);
  // Skipped when no model is found for the key.
  if (const DebuggerModel* own = FindDebuggerModel(save.modelKey); own && opensAs.key != own->key)
    return {WriteVerdict::kRefuse, OtherModelsNameText(target, opensAs.title, own->title, own->extension)};
  // A simulation that keeps its state nowhere (opened from such a name)
  // writes its own debugger file again, and nothing else.
  if (save.open.stateFile.empty() && SameFile(target, save.open.debuggerFile)) return {};
  // Must follow the early return above, or a simulation that keeps its state nowhere could not
  // save its own file again.
  if (std::string clash = StateClashText(target, save.programFolder); !clash.empty())
    return {WriteVerdict::kRefuse, std::move(clash)};
  // kOwn, because the save dialog has already asked about replacing the target; so only a refusal
  // can come back here.
  if (WriteCheck check = CheckFileWrite(FileCommand::kDebuggerFile, target, TargetFrom::kOwn, save.open);
      check.verdict != WriteVerdict::kWrite)
    return check;
  // The end of the simulation would replace it.
  if (SameFile(StateFilePathFor(target), save.open.recordingFile))
    return {WriteVerdict::kRefuse, RecordingFileText(StateFilePathFor(target))};
  if (const std::vector<std::string> sharing = DebuggerFilesSharingState(target); !sharing.empty())
    return {WriteVerdict::kAsk, SharedStateText(target, sharing)};
  const std::string state = StateFilePathFor(target);
  const auto own = [&](const std::string& s) { return SameFile(state, s); };
  // With a debugger file at the target, agreeing to replace it covered its state file too. With
  // the target free and its state file standing, the result is kAsk, unless that file is the open
  // one or listed in ownStates.
  if (FileStands(state) && !FileStands(target) && !own(save.open.stateFile) &&
      std::none_of(save.ownStates.begin(), save.ownStates.end(), own))
    return {WriteVerdict::kAsk, StandingStateText(state)};
  return {};
}

bool ConfirmFileWrite(const WriteCheck& check, const std::function<void(const std::string&)>& tell,
                      const std::function<bool(const std::string&)>& ask) {
  switch (check.verdict) {
    case WriteVerdict::kWrite: return true;
    case WriteVerdict::kAsk: return ask(check.text);
    case WriteVerdict::kRefuse: tell(check.text); return false;
  }
  // A verdict outside the enum writes nothing.
  return false;
}

}  // namespace calcdbg
