#pragma once
// The one rule for every file Calcdbg writes: a command writes its own file
// and asks before it replaces any other file that stands.
//
// A command's own file is the file the command is for: the debugger file
// being saved; the state file its simulation loaded or made, or that the
// user agreed to when saving; the default state file after a boot that ran
// its whole time; the recording file opened at Start; a file chosen in a save
// dialog that asked before replacing it; a file named for the command
// ("memdump.txt", "Keypress.txt", the settings file of the window layout).
// Anything else -- a name typed into a field, a state file that could not be
// read when the simulation started -- is another's file while it stands.
//
// The open simulation's debugger file and state file are the simulation's:
// no other command writes them, whatever dialog asked (a screen image over
// the state file would be lost at the end, monitor text over the debugger
// file loses its records). Nor does any other command replace the file a key
// recording is appending to: the keys that follow would go to the file
// replaced.
//
// This decides and words; the caller asks and writes. It reads the disk only
// to learn whether a name stands, whether two names are one file, and which
// debugger files stand beside a name a debugger file is saved as.
//
// Threads: any; it keeps no state.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace calcdbg {

// Every command of Calcdbg that writes a file.
enum class FileCommand {
  kDebuggerFile,   // File Save, Save As
  kStateAtEnd,     // the state file when the simulation ends
  kDefaultState,   // the model's default state file after Load OS's boot
  kKeyRecording,   // Start Key Press Recording
  kScreenImage,    // Save Current Calculator Screen
  kMemoryMonitor,  // Save memory monitor
  kMemoryDump,     // the flash dump, "memdump.txt"
  kTraceLog,       // Trace Log's Save As
  kAnalysis,       // Analyse unaccessed memory's Save As
  kIoBuffer,       // I/O Buffer's Save As
  kLayout,         // the window layout and recent files at Exit
};
std::string_view FileCommandName(FileCommand command);

// How the command came by its target.
enum class TargetFrom {
  kOwn,    // the command's own file (above): written without a question
  kOther,  // anything else: a file standing there is asked about first
};

// The open simulation's files; empty when there is none (a document never
// saved has no debugger file; a simulation that keeps its state nowhere has
// no state file; one that does not record keys no recording file).
struct SimulationFiles {
  std::string debuggerFile;
  std::string stateFile;
  std::string recordingFile;  // while a key recording writes it
};

enum class WriteVerdict {
  kWrite,   // write it
  kAsk,     // ask `text` (Yes/No); Yes writes
  kRefuse,  // tell `text`; write nothing
};
struct WriteCheck {
  WriteVerdict verdict = WriteVerdict::kWrite;
  std::string text;
};

// What `command` may do with `target`.
WriteCheck CheckFileWrite(FileCommand command, const std::string& target, TargetFrom from,
                          const SimulationFiles& open);

// The state file at the end of the simulation. `claimed`: the simulation
// loaded it, or was saved with it while it stood (the user agreed, or the
// debugger file it goes with was replaced); `refused`: it stood but could not
// be read when the simulation started. Refused: it is the open debugger file.
// Asked: it was refused, or it stands and is not claimed (another program or
// simulation wrote it since). Written: anything else.
WriteCheck CheckStateAtEnd(const std::string& state, bool claimed, bool refused, const SimulationFiles& open);

// File Save and Save As of the open simulation's debugger file: what the
// save dialog cannot see, since the name also chooses the state file the end
// of the simulation writes.
struct DebuggerFileSave {
  std::string target;         // the name chosen (a save dialog asked before replacing it)
  std::string modelKey;       // the simulation's model
  std::string programFolder;  // where the models' default state files are
  SimulationFiles open;       // the simulation's own files now
  // State files that are the simulation's own besides open.stateFile: the
  // one it loaded when it started, those it was saved with before.
  std::vector<std::string> ownStates;
};
// Refused: a name File Open would open as another model; a name whose state
// file would be the file itself or a default state file (unless it is the
// simulation's own debugger file, and the simulation keeps its state
// nowhere); the open simulation's state file; a name that is, or whose state
// file is, the file a key recording is writing. Asked: a name whose state file
// other debugger files of that name use; a name whose state file stands with
// no debugger file of that name beside it and is not the simulation's own.
// Written: anything else (replacing a debugger file of this model takes its
// state file with it).
WriteCheck CheckDebuggerFileSave(const DebuggerFileSave& save);

// The check carried out: tells a refusal, asks a question; true when the
// command is to write.
bool ConfirmFileWrite(const WriteCheck& check, const std::function<void(const std::string&)>& tell,
                      const std::function<bool(const std::string&)>& ask);

// Something stands at `path` (a file, a folder, a link, even one that leads
// nowhere).
bool FileStands(const std::string& path);
// One file: the same name, two names of one file on disk, or two spellings
// of one path that does not exist yet.
bool SameFile(const std::string& a, const std::string& b);

// The question before replacing a file that stands, as the save dialogs word it.
std::string ReplaceFileText(const std::string& path);
// The refusals of a write over the open simulation's own files.
std::string OpenDebuggerFileText(const std::string& path);
std::string OpenStateFileText(const std::string& path);
std::string RecordingFileText(const std::string& path);

}  // namespace calcdbg
