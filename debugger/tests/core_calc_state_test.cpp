// Which state file goes with a debugger file, and the fallbacks of a new or
// opened simulation with their messages in the order the user sees them.
#include "debugger/core/document/calc_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace calcdbg {
namespace {

TEST(StateFileName, TheLastDotOfTheFileNameNeverOfAFolder) {
  const struct {
    const char* debugger;
    const char* state;
  } cases[] = {
      {"a.k5d", "a.clc"},
      {"/u/v1.2/dbg", "/u/v1.2/dbg.clc"},
      {"/u/v1.2/dbg.k3d", "/u/v1.2/dbg.clc"},
      {"noext", "noext.clc"},
      {"/u/x.y.k5gd", "/u/x.y.clc"},
      {"C:\\v1.2\\dbg", "C:\\v1.2\\dbg.clc"},
      {"/u/.hidden", "/u/.clc"},
  };
  for (const auto& c : cases) EXPECT_EQ(StateFilePathFor(c.debugger), c.state) << c.debugger;
  EXPECT_EQ(DefaultStatePath("/opt/qw/", "QWK5Plus"), "/opt/qw/QWK5Plus.clc");
  EXPECT_EQ(DefaultStatePath("/opt/qw", "QWK3"), "/opt/qw/QWK3.clc");
}

// Names a debugger file may not take: its state file would be itself, or
// one of the models' default state files. Another name's state file may be
// a different file that only differs in letter case.
TEST(StateFileName, ANameWhoseStateFileIsItselfOrADefaultIsRefused) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qw-clash-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "prog");
  std::ofstream(dir / "real.clc") << "state";
  fs::create_symlink(dir / "real.clc", dir / "link.k5d");
  const std::string prog = (dir / "prog").string();
  const struct {
    fs::path name;
    const char* why;  // a piece of the message; null: allowed
  } cases[] = {
      {dir / "x.clc", "would be the debugger file itself"},
      {dir / "noext.clc", "would be the debugger file itself"},
      {dir / "link.k5d", nullptr},  // its state file is link.clc, not real.clc
      {dir / "prog" / "QWK5Plus.k5d", "default calculator initialization file of the QW-K5 Plus,"},
      {dir / "prog" / "QWK5pg.k3d", "default calculator initialization file of the QW-K5 Plus Gilt Edition,"},
      {dir / "prog" / "QWK3", "default calculator initialization file of the QW-K3,"},
      {dir / "prog" / "mine.k5d", nullptr},
      {dir / "x.CLC", nullptr},
      {dir / "QWK5Plus.k5d", nullptr},  // another folder's
  };
  for (const auto& c : cases) {
    const std::string text = StateClashText(c.name.string(), prog);
    if (!c.why) {
      EXPECT_EQ(text, "") << c.name;
      continue;
    }
    EXPECT_NE(text.find(c.why), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.name.string()), std::string::npos) << text;
  }
  // "real" has no '.': its state file real.clc is another file, unless it is
  // the same one on disk.
  std::ofstream(dir / "real") << "x";
  EXPECT_EQ(StateClashText((dir / "real").string(), prog), "");
  fs::remove(dir / "real");
  fs::create_symlink(dir / "real.clc", dir / "real");
  EXPECT_NE(StateClashText((dir / "real").string(), prog), "");
  fs::remove_all(dir);
}

// The debugger files that would share a chosen name's state file: every
// model's extension in any letter case, the same name up to the last '.',
// the same model's files too; never the file being saved.
TEST(StateFileName, TheOtherDebuggerFilesOfTheSameNameShareItsStateFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qw-share-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"pair.k3d", "pair.K5GD", "pair.k5d", "pair.x.k3d", "pairs.k3d", "pair.clc", "pair.txt"})
    std::ofstream(dir / f) << "x";
  const auto at = [&](const char* f) { return (dir / f).string(); };
  using Names = std::vector<std::string>;
  EXPECT_EQ(DebuggerFilesSharingState(at("pair.k5d")), (Names{at("pair.K5GD"), at("pair.k3d")}));
  EXPECT_EQ(DebuggerFilesSharingState(at("pair.k3d")), (Names{at("pair.K5GD"), at("pair.k5d")}));
  EXPECT_EQ(DebuggerFilesSharingState(at("pair.txt")), (Names{at("pair.K5GD"), at("pair.k3d"), at("pair.k5d")}))
      << "a name with another extension shares the same state file";
  EXPECT_EQ(DebuggerFilesSharingState(at("pair")), (Names{at("pair.K5GD"), at("pair.k3d"), at("pair.k5d")}));
  EXPECT_EQ(DebuggerFilesSharingState(at("pair.x.k5d")), Names{at("pair.x.k3d")});
  EXPECT_EQ(DebuggerFilesSharingState(at("other.k5d")), Names{});
  EXPECT_EQ(DebuggerFilesSharingState((dir / "gone" / "pair.k5d").string()), Names{}) << "no folder";
  // The same model's file in other capitals is another file on this disk.
  std::ofstream(dir / "pair.K5D") << "x";
  EXPECT_EQ(DebuggerFilesSharingState(at("pair.k5d")), (Names{at("pair.K5D"), at("pair.K5GD"), at("pair.k3d")}));
  EXPECT_EQ(DebuggerFilesSharingState(at("pair.K5D")), (Names{at("pair.K5GD"), at("pair.k3d"), at("pair.k5d")}));
  // The file being saved, spelt another way, is still the file being saved.
  EXPECT_EQ(DebuggerFilesSharingState((dir / "." / "pair.k3d").string()).size(), 3u);
  fs::remove_all(dir);
}

// The reason a state file was refused names the file already; the message
// names it once.
TEST(StateFileMessages, ARefusedStateFileIsNamedOnce) {
  const std::string p = "/d/a.clc";
  const struct {
    std::string reason;
    std::string shown;
  } cases[] = {
      {"\"/d/a.clc\": The state has 3 bytes; a QWK5Plus calculator state has 558202 bytes.",
       "The state has 3 bytes; a QWK5Plus calculator state has 558202 bytes."},
      {"Cannot open \"/d/a.clc\": Permission denied", "Cannot open: Permission denied"},
      {"Cannot read \"/d/a.clc\": it is a pipe, not a disk file", "Cannot read: it is a pipe, not a disk file"},
      {"Cannot open \"/d/a.clc\": Too many levels of symbolic links",
       "Cannot open: Too many levels of symbolic links"},
      {"The simulation has ended", "The simulation has ended"},
  };
  for (const auto& c : cases) {
    const std::string text = StateRefusedText(p, c.reason);
    EXPECT_EQ(text, "Unable to read calculator file /d/a.clc\n" + c.shown);
    EXPECT_EQ(text.find(p), text.rfind(p)) << text;
  }
}

// Records what the sequence asks of its host; files are present, missing or
// unreadable as the test sets them.
class ScriptHost final : public ICalcStateHost {
 public:
  std::map<std::string, StateLoad> files;
  std::vector<std::string> log;
  StateLoad LoadState(const std::string& path, std::string* error) override {
    log.push_back("load " + path);
    const auto it = files.find(path);
    const StateLoad r = it == files.end() ? StateLoad::kMissing : it->second;
    if (r == StateLoad::kUnreadable) *error = "bad content: " + path;
    return r;
  }
  void Message(const std::string& text) override { log.push_back("msg " + text); }
  void RebuildMachine() override { log.push_back("rebuild"); }
  void LoadOperatingSystem() override { log.push_back("load os"); }
};

using Log = std::vector<std::string>;

TEST(CalcStateFallbacks, FileNew) {
  ScriptHost present;
  present.files["/p/QWK3.clc"] = StateLoad::kLoaded;
  StartFromDefaultState(present, "/p/QWK3.clc");
  EXPECT_EQ(present.log, Log({"load /p/QWK3.clc"}));

  ScriptHost missing;
  StartFromDefaultState(missing, "/p/QWK3.clc");
  EXPECT_EQ(missing.log, Log({"load /p/QWK3.clc",
                              "msg Can not open default initialization file - \n/p/QWK3.clc\nA version of the "
                              "operating system needs to be loaded.",
                              "load os"}));

  ScriptHost bad;
  bad.files["/p/QWK3.clc"] = StateLoad::kUnreadable;
  StartFromDefaultState(bad, "/p/QWK3.clc");
  EXPECT_EQ(bad.log, Log({"load /p/QWK3.clc", "msg bad content: /p/QWK3.clc", "rebuild", "load os"}));
}

TEST(CalcStateFallbacks, FileOpenAnnouncesEachFallbackInOrder) {
  const std::string def = "/p/QWK5Plus.clc";
  ScriptHost own;
  own.files["/d/a.clc"] = StateLoad::kLoaded;
  LoadCalcState(own, "/d/a.k5d", def, "/p");
  EXPECT_EQ(own.log, Log({"load /d/a.clc"}));

  ScriptHost fallback;
  fallback.files[def] = StateLoad::kLoaded;
  LoadCalcState(fallback, "/d/a.k5d", def, "/p");
  EXPECT_EQ(fallback.log, Log({"load /d/a.clc",
                               "msg Unable to open calculator file. \n/d/a.clc\n The default calculator "
                               "initialization file will be loaded.",
                               "load " + def}));

  ScriptHost none;
  LoadCalcState(none, "/d/a.k5d", def, "/p");
  ASSERT_EQ(none.log.size(), 5u);
  EXPECT_EQ(none.log[3],
            "msg Unable to open default calculator initialization file - \n/p/QWK5Plus.clc\nA version of the "
            "operating system code needs to be loaded.");
  EXPECT_EQ(none.log[4], "load os");

  ScriptHost bad;
  bad.files["/d/a.clc"] = StateLoad::kUnreadable;
  LoadCalcState(bad, "/d/a.k5d", def, "/p");
  EXPECT_EQ(bad.log, Log({"load /d/a.clc", "msg bad content: /d/a.clc", "rebuild", "load os"}));

  ScriptHost empty;
  LoadCalcState(empty, "", def, "/p");
  EXPECT_TRUE(empty.log.empty());
}

// A debugger file whose state file would be itself, or a model's default
// state file: that file is never loaded; the user is told, and the
// simulation starts from its own model's default state file.
TEST(CalcStateFallbacks, FileOpenOfANameWhoseStateIsKeptNowhere) {
  const std::string def = "/p/QWK5Plus.clc";
  for (const char* name : {"/d/x.clc", "/p/QWK3.k5d", "/p/QWK5Plus.k5d"}) {
    SCOPED_TRACE(name);
    ScriptHost host;
    host.files[def] = StateLoad::kLoaded;
    host.files["/p/QWK3.clc"] = StateLoad::kLoaded;
    host.files["/d/x.clc"] = StateLoad::kLoaded;
    LoadCalcState(host, name, def, "/p");
    const std::string told = StateKeptNowhereText(name, "/p", def);
    ASSERT_NE(told, "");
    EXPECT_EQ(host.log, Log({"msg " + told, "load " + def}));
    EXPECT_NE(told.find(name), std::string::npos) << told;
    EXPECT_NE(told.find(def), std::string::npos) << told;
  }
  EXPECT_NE(StateKeptNowhereText("/p/QWK3.k5d", "/p", def).find("default calculator initialization file of the QW-K3"),
            std::string::npos);
  EXPECT_NE(StateKeptNowhereText("/d/x.clc", "/p", def).find("would be the debugger file itself"), std::string::npos);
  EXPECT_EQ(StateKeptNowhereText("/d/a.k5d", "/p", def), "");

  ScriptHost none;  // no default either: File Open's wording, then Load OS
  LoadCalcState(none, "/d/x.clc", def, "/p");
  ASSERT_EQ(none.log.size(), 4u);
  EXPECT_EQ(none.log[2], "msg " + OpenDefaultMissingText(def));
  EXPECT_EQ(none.log[3], "load os");
}

}  // namespace
}  // namespace calcdbg
