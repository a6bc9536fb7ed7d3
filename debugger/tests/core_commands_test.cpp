/*
 * Checks the lookup tables and pure decision functions that steer the program: the command line is
 * sorted into switches and a file name, a missing display is turned into a message, model keys are
 * resolved to table rows, and an application state decides which commands are enabled. Most tests
 * walk a table of inputs with expected answers, so a new rule usually means a new row. Nothing is
 * shared between tests; each builds its own inputs and reads the program's tables.
 */
#include <gtest/gtest.h>

#include <set>

#include "debugger/core/commands/commands.h"
#include "debugger/core/program/models.h"
#include "debugger/core/program/switches.h"

namespace calcdbg {
namespace {

// Switches match in any letter case after '-' or '/', but the whole argument must match:
// "/home/RegServer" stays a file although it starts with a slash. A registration switch followed
// by another argument does not register; "-RegServer extra" gives kNone and the file "extra".
TEST(CommandLine, SwitchScanning) {
  using V = std::vector<std::string>;
  const struct {
    V args;
    RegSwitch reg;
    bool embedding;
    const char* file;
  } cases[] = {
      {{"-RegServer"}, RegSwitch::kRegServer, false, ""},
      {{"/regserver"}, RegSwitch::kRegServer, false, ""},
      {{"-UNREGSERVER"}, RegSwitch::kUnregServer, false, ""},
      {{"-RegServer", "extra"}, RegSwitch::kNone, false, "extra"},
      {{"-Embedding"}, RegSwitch::kNone, true, ""},
      {{"/Automation"}, RegSwitch::kNone, true, ""},
      {{"/home/me/work/app.k5d"}, RegSwitch::kNone, false, "/home/me/work/app.k5d"},
      {{"/home/RegServer"}, RegSwitch::kNone, false, "/home/RegServer"},
      {{"x-RegServer"}, RegSwitch::kNone, false, "x-RegServer"},
      {{}, RegSwitch::kNone, false, ""},
  };
  for (const auto& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    // The last case has no arguments, so args[0] may not be read for its failure message.
    EXPECT_EQ(cl.reg, c.reg) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(cl.embedding, c.embedding);
    EXPECT_EQ(cl.file, c.file);
  }
}

// With no platform named, either display variable is enough. A named one needs its own: "xcb" with
// only "wayland-0" set is missing, and "xcb:foo=1" is still treated as xcb. "offscreen" and
// "minimal" need neither.
TEST(CommandLine, MissingDisplayIsSaidPlainly) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool missing;
  } cases[] = {
      {"", "", "", true},           {"", ":0", "", false},          {"", "", "wayland-0", false},
      {"xcb", "", "wayland-0", true}, {"xcb", ":99", "", false},     {"wayland", ":0", "", true},
      {"wayland-egl", "", "w", false}, {"offscreen", "", "", false}, {"minimal", "", "", false},
      {"xcb:foo=1", "", "", true},
  };
  for (const Case& c : cases) {
    const std::string reason = MissingDisplayReason(c.platform, c.display, c.wayland);
    EXPECT_EQ(!reason.empty(), c.missing) << c.platform << "|" << c.display << "|" << c.wayland;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (c.missing) EXPECT_EQ(reason.rfind("Calcdbg needs a display", 0), 0u) << reason;
  }
}

TEST(Models, NewOffersTheModelsInOrderAndTheyResolveByKey) {
  const auto models = Models();
  // Stops the test here on a wrong size, before the indexing below.
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(DebuggerFacts(models[0]).new_name, "QW-K5 Plus");
  EXPECT_EQ(DebuggerFacts(models[1]).new_name, "QW-K5 Plus Gilt Edition");
  EXPECT_EQ(DebuggerFacts(models[2]).new_name, "QW-K3");
  ASSERT_NE(FindDebuggerModel("QWK3"), nullptr);
  EXPECT_EQ(FindDebuggerModel("QWK3")->extension, ".k3d");
  EXPECT_EQ(FindModel("QWK5pg")->code, 152);
  EXPECT_EQ(FindModel("qwk3"), nullptr);  // keys compare exactly
  EXPECT_EQ(FindDebuggerModel("qwk3"), nullptr);
}

TEST(Models, TheDebuggersTableHasOneRowForEveryModelInTheSameOrder) {
  ASSERT_EQ(DebuggerModels().size(), Models().size());
  for (size_t i = 0; i < Models().size(); ++i) {
    EXPECT_EQ(DebuggerModels()[i].key, Models()[i].key);
    // Compares addresses, not contents: DebuggerFacts must return the table's own row, not an
    // equal copy.
    EXPECT_EQ(&DebuggerFacts(Models()[i]), &DebuggerModels()[i]);
  }
}

struct StateCase {
  const char* what;
  AppState state;
};

TEST(Commands, EnablingRulesOverApplicationStates) {
  AppState none;
  AppState stopped;
  stopped.document = stopped.simulator = true;
  // Copied after document and simulator are set, so running, like playing below, differs from
  // stopped only in its own flags.
  AppState running = stopped;
  running.running = true;
  AppState closed;  // after File Close: the Simulator stays
  closed.simulator = true;
  AppState playing = stopped;
  playing.playing = true;
  playing.paused = true;

  struct Row {
    Cmd cmd;
    // The columns follow the states above: Go is enabled when stopped or playing, but not with no
    // document, while running, or after File Close.
    bool none, stopped, running, closed, playing;
  } rows[] = {
      {Cmd::kDebugGo, false, true, false, false, true},
      {Cmd::kDebugStop, false, false, true, false, false},
      {Cmd::kDebugStep, false, true, false, false, true},
      {Cmd::kViewFlash, true, true, false, true, true},
      {Cmd::kLoadApplication, true, true, false, true, true},
      {Cmd::kLinkSettings, false, true, true, true, true},
      {Cmd::kToolsPlayStart, false, true, true, true, false},
      {Cmd::kToolsPlaySetup, true, true, true, true, false},
      {Cmd::kToolsPlayRecordEnd, false, false, false, false, true},
      {Cmd::kToolsPause, false, false, false, false, true},
      {Cmd::kDebugBreakpoints, true, true, true, true, true},
      {Cmd::kViewCalcOnTop, true, true, true, true, true},
  };
  for (const auto& r : rows) {
    const auto* info = FindCommand(r.cmd);
    // The failure messages below read info->name, so a null must end the test first.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(CommandStateFor(r.cmd, none).enabled, r.none) << info->name;
    EXPECT_EQ(CommandStateFor(r.cmd, stopped).enabled, r.stopped) << info->name;
    EXPECT_EQ(CommandStateFor(r.cmd, running).enabled, r.running) << info->name;
    EXPECT_EQ(CommandStateFor(r.cmd, closed).enabled, r.closed) << info->name;
    EXPECT_EQ(CommandStateFor(r.cmd, playing).enabled, r.playing) << info->name;
  }
  EXPECT_TRUE(CommandStateFor(Cmd::kToolsPause, playing).checked);
  // Accelerators stay live with no document; the command then does nothing.
  EXPECT_FALSE(CommandStateFor(Cmd::kDebugBreakpoints, none).acts);
  EXPECT_FALSE(CommandStateFor(Cmd::kDebugGo, none).acts);
  EXPECT_TRUE(CommandStateFor(Cmd::kLinkSettings, closed).acts);
  EXPECT_FALSE(CommandStateFor(Cmd::kViewCalculator, none).acts);

  EXPECT_EQ(RunStatusText(none), "");
  EXPECT_EQ(RunStatusText(stopped), "Status : Halted");
  EXPECT_EQ(RunStatusText(running), "Status : Running");
}

TEST(Commands, TableIsConsistent) {
  std::set<int32_t> ids;
  std::set<std::string_view> keys;
  for (const auto& c : Commands()) {
    // insert reports false for a value already present, which exposes a duplicate id.
    EXPECT_TRUE(ids.insert(static_cast<int32_t>(c.id)).second) << c.name;
    // Several commands may have no key, so empty ones are left out of the duplicate check.
    if (!c.key.empty()) {
      EXPECT_TRUE(keys.insert(c.key).second) << c.key;
    }
  }
  for (Cmd c : DocumentToolBar())
    if (c != Cmd{0}) {
      EXPECT_NE(FindCommand(c), nullptr);
    }
  EXPECT_EQ(DocumentToolBar().size(), 29u);
}

}  // namespace
}  // namespace calcdbg
