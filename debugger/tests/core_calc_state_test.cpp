// Which state file goes with a debugger file, and the fallbacks of a new or
// opened simulation with their messages in the order the user sees them.
#include "debugger/core/document/calc_state.h"

#include <gtest/gtest.h>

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
  LoadCalcState(own, "/d/a.k5d", def);
  EXPECT_EQ(own.log, Log({"load /d/a.clc"}));

  ScriptHost fallback;
  fallback.files[def] = StateLoad::kLoaded;
  LoadCalcState(fallback, "/d/a.k5d", def);
  EXPECT_EQ(fallback.log, Log({"load /d/a.clc",
                               "msg Unable to open calculator file. \n/d/a.clc\n The default calculator "
                               "initialization file will be loaded.",
                               "load " + def}));

  ScriptHost none;
  LoadCalcState(none, "/d/a.k5d", def);
  ASSERT_EQ(none.log.size(), 5u);
  EXPECT_EQ(none.log[3],
            "msg Unable to open default calculator initialization file - \n/p/QWK5Plus.clc\nA version of the "
            "operating system code needs to be loaded.");
  EXPECT_EQ(none.log[4], "load os");

  ScriptHost bad;
  bad.files["/d/a.clc"] = StateLoad::kUnreadable;
  LoadCalcState(bad, "/d/a.k5d", def);
  EXPECT_EQ(bad.log, Log({"load /d/a.clc", "msg bad content: /d/a.clc", "rebuild", "load os"}));

  ScriptHost empty;
  LoadCalcState(empty, "", def);
  EXPECT_TRUE(empty.log.empty());
}

}  // namespace
}  // namespace calcdbg
