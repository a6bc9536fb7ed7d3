// The one rule for the files Calcdbg writes: its own file without a question,
// another's that stands only after one, the open simulation's files never
// but by the simulation itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  for (const std::string& f : {standing, dbg, state}) std::ofstream(f) << "x";
  const SimulationFiles open{dbg, state};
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
  }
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

}  // namespace
}  // namespace calcdbg
