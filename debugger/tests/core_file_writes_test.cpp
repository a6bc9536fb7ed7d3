// The one rule for the files Calcdbg writes: its own file without a question,
// another's that stands only after one, the open simulation's files never
// but by the simulation itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/file_writes.h"
#include <unistd.h>

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

// A fresh folder of this test's own, removed at its end.
struct Folder {
  explicit Folder(const std::string& tag)
      : dir(fs::temp_directory_path() / ("qw-" + tag + "-" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Folder() { fs::remove_all(dir); }
  const fs::path& path() const { return dir; }
  fs::path dir;
};

TEST(FileWrites, EachCommandOverItsOwnAnotherAndTheSimulationsFiles) {
  Folder dir("file_writes");
  const std::string standing = (dir.path() / "kept.txt").string();
  const std::string free = (dir.path() / "new.txt").string();
  const std::string dbg = (dir.path() / "a.k5d").string();
  const std::string state = (dir.path() / "a.clc").string();
  const std::string keys = (dir.path() / "keys.txt").string();
  for (const std::string& f : {standing, dbg, state, keys}) std::ofstream(f) << "x";
  const SimulationFiles open{dbg, state, keys};
  // The same files spelt another way are the same files.
  const std::string dbgAgain = (dir.path() / "." / "a.k5d").string();

  using V = WriteVerdict;
  const FileCommand all[] = {FileCommand::kDebuggerFile, FileCommand::kStateAtEnd,   FileCommand::kDefaultState,
                             FileCommand::kKeyRecording, FileCommand::kScreenImage,  FileCommand::kMemoryMonitor,
                             FileCommand::kMemoryDump,   FileCommand::kTraceLog,     FileCommand::kAnalysis,
                             FileCommand::kIoBuffer,     FileCommand::kLayout};
  for (FileCommand c : all) {
    SCOPED_TRACE(std::string(FileCommandName(c)));
    EXPECT_EQ(CheckFileWrite(c, free, TargetFrom::kOther, open).verdict, V::kWrite) << "nothing stands there";
    EXPECT_EQ(CheckFileWrite(c, standing, TargetFrom::kOwn, open).verdict, V::kWrite);
    const WriteCheck other = CheckFileWrite(c, standing, TargetFrom::kOther, open);
    EXPECT_EQ(other.verdict, V::kAsk);
    EXPECT_EQ(other.text, standing + " already exists.\nDo you want to replace it?");
    const WriteCheck onDbg = CheckFileWrite(c, dbgAgain, TargetFrom::kOwn, open);
    const WriteCheck onState = CheckFileWrite(c, state, TargetFrom::kOwn, open);
    EXPECT_EQ(onDbg.verdict, c == FileCommand::kDebuggerFile ? V::kWrite : V::kRefuse);
    EXPECT_EQ(onState.verdict, c == FileCommand::kStateAtEnd ? V::kWrite : V::kRefuse);
    if (onDbg.verdict == V::kRefuse) {
      EXPECT_EQ(onDbg.text, OpenDebuggerFileText(dbgAgain));
    }
    if (onState.verdict == V::kRefuse) {
      EXPECT_EQ(onState.text, OpenStateFileText(state));
    }
    // The file a key recording appends to is the recording's alone.
    const WriteCheck onKeys = CheckFileWrite(c, keys, TargetFrom::kOwn, open);
    EXPECT_EQ(onKeys.verdict, c == FileCommand::kKeyRecording ? V::kWrite : V::kRefuse);
    if (onKeys.verdict == V::kRefuse) {
      EXPECT_EQ(onKeys.text, RecordingFileText(keys));
    }
  }
}

// The state file at the end: written when it is the one loaded or saved
// with, or when nothing stands there; asked about, each in its own words,
// when it was refused at the start or has appeared since; never over the
// open debugger file.
TEST(FileWrites, TheStateFileAtTheEnd) {
  Folder dir("file_writes_end");
  const std::string state = (dir.path() / "a.clc").string();
  const std::string absent = (dir.path() / "b.clc").string();
  std::ofstream(state) << "x";
  const SimulationFiles open{(dir.path() / "a.k5d").string(), state};
  using V = WriteVerdict;
  const struct {
    const std::string& file;
    bool claimed, refused;
    V verdict;
    std::string text;
  } cases[] = {
      {state, true, false, V::kWrite, ""},
      {absent, false, false, V::kWrite, ""},
      {absent, false, true, V::kWrite, ""},  // gone since: nothing to lose
      {state, false, true, V::kAsk, ReplaceRefusedStateText(state)},
      {state, true, true, V::kAsk, ReplaceRefusedStateText(state)},  // File Save claims nothing it could not read
      {state, false, false, V::kAsk, ReplaceAppearedStateText(state)},
  };
  for (const auto& c : cases) {
    const WriteCheck check = CheckStateAtEnd(c.file, c.claimed, c.refused, open);
    EXPECT_EQ(check.verdict, c.verdict) << c.file << " " << c.claimed << c.refused;
    EXPECT_EQ(check.text, c.text) << c.file << " " << c.claimed << c.refused;
  }
  const SimulationFiles itself{state, state};  // a debugger file named a.clc
  EXPECT_EQ(CheckStateAtEnd(state, true, false, itself).verdict, V::kRefuse);
}

TEST(FileWrites, ALinkThatLeadsNowhereStandsAndNamesAreComparedAsFiles) {
  Folder dir("file_writes_links");
  const fs::path link = dir.path() / "dangling";
  fs::create_symlink(dir.path() / "nowhere", link);
  EXPECT_TRUE(FileStands(link.string()));
  EXPECT_FALSE(FileStands((dir.path() / "nowhere").string()));
  EXPECT_FALSE(FileStands(""));

  std::ofstream(dir.path() / "f") << "x";
  fs::create_hard_link(dir.path() / "f", dir.path() / "g");
  EXPECT_TRUE(SameFile((dir.path() / "f").string(), (dir.path() / "g").string()));
  EXPECT_TRUE(SameFile((dir.path() / "sub/../x").string(), (dir.path() / "x").string()));
  EXPECT_FALSE(SameFile((dir.path() / "f").string(), ""));
  EXPECT_FALSE(SameFile("", ""));
}

TEST(FileWrites, ConfirmTellsARefusalAndAsksAQuestion) {
  std::vector<std::string> told, asked;
  auto tell = [&](const std::string& t) { told.push_back(t); };
  auto ask = [&](const std::string& t) {
    asked.push_back(t);
    return t == "yes?";
  };
  EXPECT_TRUE(ConfirmFileWrite({}, tell, ask));
  EXPECT_TRUE(ConfirmFileWrite({WriteVerdict::kAsk, "yes?"}, tell, ask));
  EXPECT_FALSE(ConfirmFileWrite({WriteVerdict::kAsk, "no?"}, tell, ask));
  EXPECT_FALSE(ConfirmFileWrite({WriteVerdict::kRefuse, "never"}, tell, ask));
  EXPECT_EQ(told, std::vector<std::string>{"never"});
  EXPECT_EQ(asked, (std::vector<std::string>{"yes?", "no?"}));
}

// File Save and Save As: the name chosen also chooses the state file the end
// writes, and the model File Open will take the file for.
TEST(FileWrites, SavingTheDebuggerFileUnderEachKindOfName) {
  Folder dir("debugger_file_save");
  const fs::path prog = dir.path() / "prog";
  fs::create_directories(prog);
  const auto at = [&](const std::string& f) { return (dir.path() / f).string(); };
  for (const char* f : {"kept.clc", "pair.k5d", "pair.clc", "same.k5d", "same.clc", "loaded.clc", "open.k5d",
                        "open.clc", "keys.clc"})
    std::ofstream(at(f)) << "x";
  using V = WriteVerdict;
  const SimulationFiles open{at("open.k5d"), at("open.clc"), at("keys.clc")};
  const struct {
    std::string target;
    std::string model;
    V verdict;
    std::string text;  // empty: any
  } cases[] = {
      {at("new.k5d"), "QWK5Plus", V::kWrite, ""},
      {at("new.K5D"), "QWK5Plus", V::kWrite, ""},
      {at("new.txt"), "QWK5Plus", V::kWrite, ""},
      {at("same.k5d"), "QWK5Plus", V::kWrite, ""},  // replaces it, with its state file
      {at("open.k5d"), "QWK5Plus", V::kWrite, ""},
      {at("loaded.k5d"), "QWK5Plus", V::kWrite, ""},  // its state file is the one loaded
      {at("z.k5d"), "QWK3", V::kRefuse, OtherModelsNameText(at("z.k5d"), "QW-K5 Plus", "QW-K3", ".k3d")},
      {at("z.txt"), "QWK5pg", V::kRefuse,
       OtherModelsNameText(at("z.txt"), "QW-K5 Plus", "QW-K5 Plus Gilt Edition", ".k5gd")},
      {at("z.k3d"), "QWK5Plus", V::kRefuse, OtherModelsNameText(at("z.k3d"), "QW-K3", "QW-K5 Plus", ".k5d")},
      {at("x.clc"), "QWK5Plus", V::kRefuse, StateClashText(at("x.clc"), prog.string())},
      {(prog / "QWK3.k5d").string(), "QWK5Plus", V::kRefuse,
       StateClashText((prog / "QWK3.k5d").string(), prog.string())},
      {at("pair.k3d"), "QWK3", V::kAsk, SharedStateText(at("pair.k3d"), {at("pair.k5d")})},
      {at("kept.k5d"), "QWK5Plus", V::kAsk, StandingStateText(at("kept.clc"))},
      {at("kept"), "QWK5Plus", V::kAsk, StandingStateText(at("kept.clc"))},
      // The key recording writes keys.clc: the end would replace it.
      {at("keys.k5d"), "QWK5Plus", V::kRefuse, RecordingFileText(at("keys.clc"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " as " + c.model);
    const WriteCheck check = CheckDebuggerFileSave({c.target, c.model, prog.string(), open, {at("loaded.clc")}});
    EXPECT_EQ(check.verdict, c.verdict);
    if (!c.text.empty()) {
      EXPECT_EQ(check.text, c.text);
    }
  }
  // A simulation opened from a name that keeps its state nowhere saves its
  // own file again; another name of that kind is refused all the same.
  const SimulationFiles nowhere{at("x.clc"), ""};
  EXPECT_EQ(CheckDebuggerFileSave({at("x.clc"), "QWK5Plus", prog.string(), nowhere, {}}).verdict, V::kWrite);
  EXPECT_EQ(CheckDebuggerFileSave({at("y.clc"), "QWK5Plus", prog.string(), nowhere, {}}).verdict, V::kRefuse);
}

}  // namespace
}  // namespace calcdbg
