// Keypress scripts: what the recorder writes for key presses, and what the
// player presses into our firmware, line by line, with its skip rules.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/keys/calc_keys.h"
#include "sim/keys/key_script.h"
#include "sim/keys/key_table.h"
#include "sim/testing/recording_sim_host.h"
#include "sim/testing/simulator_fixture.h"
#include "testsupport/result_check.h"

namespace keys {
namespace {

// A folder of the running test's own: CTest runs the tests of this file in
// parallel processes, which must not write one another's files.
std::string TestFile(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto dir = std::filesystem::path(QW_BINARY_DIR) / "key_script_test" /
                   (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- recording ----

std::string Record(std::string_view modelKey, const std::vector<uint16_t>& codes, bool paused = false) {
  auto sim = sim::Simulator::Create(modelKey);
  const std::string path = TestFile("record.txt");
  std::filesystem::remove(path);
  KeyRecorder rec;
  EXPECT_TRUE(testsupport::Succeeded(rec.Start(*sim, path)));
  sim->SetPaused(paused);
  for (uint16_t c : codes) rec.RecordKey(*sim, c);
  rec.End(*sim);
  return std::filesystem::exists(path) ? ReadText(path) : std::string("(no file)");
}

TEST(KeyRecorder, FoldsModifiersIntoTheNamesItWrites) {
  constexpr uint16_t k2 = kKey2nd, kA = kKeyAlpha;
  struct Case {
    std::vector<uint16_t> codes;
    const char* text;
  } const cases[] = {
      {{k2, 0x4040}, "_Quit\n"},
      {{kA, 0x2040}, "A\n"},
      {{0x0202}, "+\n"},                       // the first name of the code, not "_Add"
      {{k2, kA, 0x2040}, "A\n"},               // state 3
      {{k2, kA, k2, 0x2040}, "_Test\n"},       // state 4
      {{kA, k2, 0x2040}, "A\n"},               // 2nd is ignored after Alpha
      {{k2, k2, 0x1002}, "1\n"},               // 2nd twice cancels
      {{k2, 0x1002, 0x0802}, "_L1\n2\n"},       // the state returns to none after a name
      {{k2, 0x0480, 0x1002}, "_L1\n"},          // no key there: nothing written, 2nd still holds
      {{k2, kA}, ""},                          // modifiers alone write nothing
      {{0x1008, k2, 0x1008, kA, 0x1008}, "7\nu\nO\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream what;
    for (uint16_t code : c.codes) what << std::hex << code << " ";
    EXPECT_EQ(Record("QWK5Plus", c.codes), c.text) << what.str();
  }
  EXPECT_EQ(Record("QWK5pg", {k2, 0x4040}), "_Quit\n");
}

TEST(KeyRecorder, RecordsNothingWhilePausedOrOnTheK3) {
  EXPECT_EQ(Record("QWK5Plus", {0x1002}, true), "");
  EXPECT_EQ(Record("QWK3", {0x1002, kKey2nd, 0x4040}), "");
}

// Start makes the file or empties an older one at once, on every model: a
// recording with no key leaves an empty script, not the older one.
TEST(KeyRecorder, StartEmptiesTheFileAtOnceOnEveryModel) {
  for (const char* key : {"QWK5Plus", "QWK5pg", "QWK3"}) {
    SCOPED_TRACE(key);
    auto sim = sim::Simulator::Create(key);
    const bool k3 = std::string(key) == "QWK3";
    for (bool older : {false, true}) {
      const std::string path = TestFile(std::string(key) + (older ? "-older.txt" : "-new.txt"));
      if (older) std::ofstream(path) << "1\n2\n";
      KeyRecorder rec;
      ASSERT_TRUE(testsupport::Succeeded(rec.Start(*sim, path)));
      EXPECT_TRUE(sim->Recording());
      ASSERT_TRUE(std::filesystem::exists(path));
      EXPECT_EQ(ReadText(path), "");
      rec.RecordKey(*sim, kKey2nd);
      rec.RecordKey(*sim, 0x4040);
      EXPECT_EQ(ReadText(path), k3 ? "" : "_Quit\n");
      rec.End(*sim);
      EXPECT_EQ(ReadText(path), k3 ? "" : "_Quit\n") << "End keeps what was recorded";
    }
  }
}

// A file that cannot be made refuses the start and leaves what is there.
TEST(KeyRecorder, AFileThatCannotBeMadeIsRefusedAtStart) {
  const std::string folder = TestFile("a-folder");
  std::filesystem::create_directories(folder);
  const std::string fifo = TestFile("a-fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {TestFile("no-such-folder/keys.txt"), folder, fifo}) {
    SCOPED_TRACE(path);
    auto sim = sim::Simulator::Create("QWK5Plus");
    KeyRecorder rec;
    const platform::Result r = rec.Start(*sim, path);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message().find(path), std::string::npos) << r.message();
    EXPECT_FALSE(rec.Recording());
    EXPECT_FALSE(sim->Recording());
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_FALSE(std::filesystem::exists(TestFile("no-such-folder")));
}

// The file opened at Start is the one recorded into until End: every line
// is appended to it, and is in it as soon as its key is recorded.
TEST(KeyRecorder, KeepsTheFileItOpenedAtStartAndAppendsEachLineAtOnce) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  const std::string path = TestFile("keys.txt");
  std::ofstream(path) << "an older script\n";
  struct stat at_start {};
  KeyRecorder rec;
  ASSERT_TRUE(testsupport::Succeeded(rec.Start(*sim, path)));
  ASSERT_EQ(::stat(path.c_str(), &at_start), 0);
  EXPECT_EQ(at_start.st_size, 0);
  const struct {
    uint16_t code;
    const char* text;
  } presses[] = {{0x1002, "1\n"}, {0x0202, "1\n+\n"}, {kKey2nd, "1\n+\n"}, {0x4040, "1\n+\n_Quit\n"},
                 {0x0802, "1\n+\n_Quit\n2\n"}};
  for (const auto& p : presses) {
    rec.RecordKey(*sim, p.code);
    EXPECT_EQ(ReadText(path), p.text) << std::hex << p.code;
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, at_start.st_ino) << "another file after key " << std::hex << p.code;
  }
  rec.End(*sim);
  EXPECT_FALSE(rec.Recording());
  EXPECT_EQ(ReadText(path), "1\n+\n_Quit\n2\n");
  // Nothing was written beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                          std::filesystem::directory_iterator()),
            1);
  // After End the file is left alone.
  rec.RecordKey(*sim, 0x1002);
  EXPECT_EQ(ReadText(path), "1\n+\n_Quit\n2\n");
}

// Runs `work` where file permissions bind: as user nobody in a child process
// when the tests run as root. Its text comes back; the folders it needs must
// be open to others.
std::string Unprivileged(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  int fds[2];
  if (::pipe(fds) != 0) return "(no pipe)";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    const std::string r = work();
    ::_exit(::write(fds[1], r.data(), r.size()) == static_cast<ssize_t>(r.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string r;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? r : "(child failed)";
}

// What the permissions let the user write decides at Start: a file the user
// may write is recorded into even in a folder the user may not write (it is
// emptied, never replaced), while a read-only file, or a new file in such a
// folder, is refused and left as it was.
TEST(KeyRecorder, StartOpensWhatTheUserMayWriteAndRefusesTheRest) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(TestFile("perms")).parent_path();
  const fs::path open_dir = root / "open", closed_dir = root / "closed";
  fs::create_directories(open_dir);
  fs::create_directories(closed_dir);
  std::ofstream((open_dir / "read-only.txt").string()) << "kept\n";
  std::ofstream((closed_dir / "writable.txt").string()) << "older\n";
  fs::permissions(root, fs::perms(0755));
  fs::permissions(open_dir, fs::perms(0777));
  fs::permissions(open_dir / "read-only.txt", fs::perms(0444));
  fs::permissions(closed_dir / "writable.txt", fs::perms(0666));
  fs::permissions(closed_dir, fs::perms(0555));
  const struct {
    fs::path path;
    bool records;
    const char* after;  // the file's text afterwards
  } cases[] = {
      {closed_dir / "writable.txt", true, "1\n2\n"},
      {open_dir / "read-only.txt", false, "kept\n"},
      {closed_dir / "new.txt", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const std::string seen = Unprivileged([&] {
      auto sim = sim::Simulator::Create("QWK5Plus");
      KeyRecorder rec;
      const platform::Result started = rec.Start(*sim, c.path.string());
      std::string r = started.ok() ? "started" : "refused: " + started.message();
      rec.RecordKey(*sim, 0x1002);
      rec.RecordKey(*sim, 0x0802);
      rec.End(*sim);
      return r;
    });
    if (c.records) {
      EXPECT_EQ(seen, "started");
    } else {
      EXPECT_EQ(seen.rfind("refused: ", 0), 0u) << seen;
      EXPECT_NE(seen.find(c.path.string()), std::string::npos) << seen;
    }
    if (c.after) EXPECT_EQ(ReadText(c.path.string()), c.after);
    else EXPECT_FALSE(fs::exists(c.path));
  }
  fs::permissions(closed_dir, fs::perms(0755));
}

// A write that fails in mid-recording (here the file-size limit stands in
// for a full disk, cutting the third line short) ends recording with one
// message that names the file; the file ends with the last whole line.
TEST(KeyRecorder, AFileThatCannotBeWrittenEndsRecordingWithAMessage) {
  sim::RecordingSimHost host;
  sim::ScopedSimHost scoped(host);
  auto sim = sim::Simulator::Create("QWK5Plus");
  KeyRecorder rec;
  const std::string path = TestFile("keys.txt");
  ASSERT_TRUE(testsupport::Succeeded(rec.Start(*sim, path)));
  rec.RecordKey(*sim, 0x1002);
  rec.RecordKey(*sim, 0x0802);
  ASSERT_EQ(ReadText(path), "1\n2\n");
  rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const rlimit limit{6, old_limit.rlim_max};
  const auto old_signal = ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the test
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  rec.RecordKey(*sim, kKey2nd);
  rec.RecordKey(*sim, 0x4040);  // "_Quit\n": two of its bytes would fit
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_signal);
  EXPECT_FALSE(rec.Recording());
  EXPECT_FALSE(sim->Recording());
  EXPECT_EQ(ReadText(path), "1\n2\n");
  ASSERT_EQ(host.Entries().size(), 1u);
  EXPECT_NE(host.Entries()[0].text.find("keys.txt"), std::string::npos) << host.Entries()[0].text;
  rec.RecordKey(*sim, 0x0802);
  rec.End(*sim);
  EXPECT_EQ(host.Entries().size(), 1u) << "reported once";
  EXPECT_EQ(ReadText(path), "1\n2\n");
}

TEST(CalcKeys, FacePressesAndMappedKeysAreRecorded) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  CalcKeys keys;
  keys.map.ReadPcKeyNames("VK_Q = 0x51\n");
  keys.map.ReadCalcKeyNames("_Alpha = 0x2080\n9 = 0x0408\n");
  keys.map.ReadSequences("VK_Q=_Alpha,9\n");
  const std::string path = TestFile("calc_keys.txt");
  ASSERT_TRUE(testsupport::Succeeded(keys.recorder.Start(*sim, path)));
  keys.PressFromFace(*sim, 0x1002);
  keys.KeyUp(*sim);
  EXPECT_TRUE(keys.KeyDown(*sim, 0x51));
  EXPECT_EQ(sim->m_pGateArray->GetKey(), 0x0408) << "the last key of the sequence stays down";
  keys.KeyUp(*sim);
  EXPECT_EQ(sim->m_pGateArray->GetKey(), 0);
  EXPECT_FALSE(keys.KeyDown(*sim, 0x52));
  EXPECT_EQ(ReadText(path), "1\nQ\n");
}

// ---- playback on our firmware ----

class KeyPlayback : public ::testing::Test {
 protected:
  void SetUp() override { Boot("QWK5Plus"); }

  void Boot(const char* key) {
    fw_ = simtest::FirmwareFor(key);
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::BootedMachine(key, fw_);
    ASSERT_TRUE(sim_);
    player_.movePointer = [this](int32_t x, int32_t y) { pointer_.emplace_back(x, y); };
  }

  // Steps until playback has ended; false if it runs past `maxSteps`.
  bool RunUntilPlayed(uint32_t maxSteps = 40000000) {
    for (uint32_t i = 0; i < maxSteps && sim_->IsPlaying(); ++i)
      if (sim_->Step() == 0) return false;
    return !sim_->IsPlaying();
  }
  // One manual line, with a few timer ticks after it.
  void PlayOne() {
    sim_->PlayNextKeyFromUi();
    simtest::Run(*sim_, 30000);
  }
  std::string Typed() { return simtest::LineText(*sim_, fw_, 3); }

  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
  KeyScriptPlayer player_;
  std::vector<std::pair<int32_t, int32_t>> pointer_;
};

TEST_F(KeyPlayback, AScriptTypesOnTheFirmwaresScreen) {
  const std::string path = TestFile("play.txt");
  std::ofstream(path) << "1\n+\n2\n_Enter\n";
  ASSERT_TRUE(testsupport::Succeeded(player_.Open(path)));
  player_.Start(*sim_, /*automatic=*/true, /*loop=*/false, 1);
  ASSERT_TRUE(RunUntilPlayed());
  EXPECT_EQ(Typed().substr(0, 4), "1+2 ");
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 2), '2');
  EXPECT_EQ(sim_->m_cpu.m_bHaltFast.load(), 0) << "playback has ended";
  EXPECT_EQ(sim_->m_pPlayback, nullptr);
  EXPECT_EQ(sim_->m_nLastKey, 0x0201);
}

TEST_F(KeyPlayback, TheGiltEditionPlaysToo) {
  Boot("QWK5pg");
  player_.SetScript("7\n-\n_Neg\n");
  player_.Start(*sim_, true, false, 1);
  ASSERT_TRUE(RunUntilPlayed());
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 0), '7');
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 1), '-');
  EXPECT_NE(simtest::Ram(*sim_, fw_["textBuf"] + 2), ' ');
}

TEST_F(KeyPlayback, ALowerCaseNameBetweenBlanksPressesItsModifierFirst) {
  player_.SetScript("   _quit \n");
  player_.Start(*sim_, false, false, 1);
  sim_->SetMouseTracking(true);
  PlayOne();
  // 2nd's place, then MODE's key rectangle (62, 229) moved in by (10, 32).
  const std::vector<std::pair<int32_t, int32_t>> want = {{32, 261}, {72, 261}};
  EXPECT_EQ(pointer_, want);
  EXPECT_EQ(sim_->m_nLastKey, 0x4040);
  player_.SetScript("A\n_Enter\n");
  player_.Start(*sim_, false, false, 1);
  PlayOne();
  EXPECT_EQ(pointer_.at(2), (std::pair<int32_t, int32_t>{32, 289})) << "Alpha's place";
  EXPECT_EQ(Typed().substr(0, 1), "A");
}

TEST_F(KeyPlayback, UnknownAndEmptyLinesPressNothingAndNeverRepeatAKey) {
  player_.SetScript("1\n\nno such key\n2\n");
  player_.Start(*sim_, false, false, 1);
  for (int i = 0; i < 4; ++i) PlayOne();
  EXPECT_EQ(player_.NextLine(), 4u);
  EXPECT_EQ(Typed().substr(0, 2), "12");
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 2), ' ');
}

TEST_F(KeyPlayback, AKeyTheSystemHasNotReadIsPressedAgain) {
  player_.SetScript("1\n2\n");
  player_.Start(*sim_, false, false, 1);
  PlayOne();
  sim_->m_cpu.m_bKeyPolled = 0;  // as if the system had missed the key
  PlayOne();
  EXPECT_EQ(player_.NextLine(), 1u) << "no line was read";
  EXPECT_EQ(Typed().substr(0, 2), "11");
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 2), ' ');
  PlayOne();
  EXPECT_EQ(Typed().substr(0, 3), "112");
}

TEST_F(KeyPlayback, WithoutAnEarlierKeyNothingIsPressedAgain) {
  player_.SetScript("1\n");
  player_.Start(*sim_, false, false, 1);
  ASSERT_EQ(sim_->m_nLastKey, kNoLastKey);
  sim_->m_cpu.m_bKeyPolled = 0;
  PlayOne();
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0);
  EXPECT_EQ(player_.NextLine(), 0u);
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"]), ' ') << "no key reached the system";
}

TEST_F(KeyPlayback, WaitsWhileTheSystemCannotTakeAKey) {
  player_.SetScript("1\n");
  player_.Start(*sim_, false, false, 1);
  ASSERT_FALSE(player_.Busy(*sim_));
  struct Case {
    const char* what;
    std::function<void()> set, clear;
  };
  sim::Simulator& s = *sim_;
  const uint8_t mask = s.m_pGateArray->InPort(3);
  const std::vector<Case> cases = {
      {"paused", [&] { s.SetPaused(true); }, [&] { s.SetPaused(false); }},
      {"interrupts off", [&] { s.m_cpu.m_IFF1 = 0; }, [&] { s.m_cpu.m_IFF1 = 1; }},
      {"timer interrupt off", [&] { s.m_pGateArray->OutPort(3, mask & ~0x02); },
       [&] { s.m_pGateArray->OutPort(3, mask); }},
      {"flag 4A02h bit 2", [&] { s.m_ram.WriteRaw(0x4A02, 0x04); }, [&] { s.m_ram.WriteRaw(0x4A02, 0); }},
      {"flag 49F0h bit 3", [&] { s.m_ram.WriteRaw(0x49F0, s.m_ram.Peek(0x49F0) | 0x08); },
       [&] { s.m_ram.WriteRaw(0x49F0, s.m_ram.Peek(0x49F0) & ~0x08); }},
      {"flag 49F3h bit 1", [&] { s.m_ram.WriteRaw(0x49F3, s.m_ram.Peek(0x49F3) | 0x02); },
       [&] { s.m_ram.WriteRaw(0x49F3, s.m_ram.Peek(0x49F3) & ~0x02); }},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_TRUE(player_.Busy(s)) << c.what;
    s.PlayNextKey();  // the stepping thread is this one
    EXPECT_EQ(player_.NextLine(), 0u) << c.what;
    c.clear();
    EXPECT_FALSE(player_.Busy(s)) << c.what;
  }
  PlayOne();
  EXPECT_EQ(player_.NextLine(), 1u);
}

TEST_F(KeyPlayback, LoopingStartsTheScriptAgain) {
  player_.SetScript("1\n");
  player_.Start(*sim_, false, true, 1);
  for (int i = 0; i < 3; ++i) PlayOne();  // 1, end (rewind), 1
  EXPECT_TRUE(sim_->IsPlaying());
  EXPECT_EQ(Typed().substr(0, 2), "11");
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 2), ' ');
  player_.End(*sim_);
  EXPECT_FALSE(sim_->IsPlaying());
}

TEST_F(KeyPlayback, EnterPlaysALineInManualModeAndOtherKeysDoNothing) {
  CalcKeys keys(std::string(QW_SOURCE_DIR) + "/sim/keys/maps");
  keys.player.SetScript("7\n");
  keys.player.Start(*sim_, false, false, 1);
  EXPECT_FALSE(keys.KeyDown(*sim_, 'A'));
  EXPECT_EQ(keys.player.NextLine(), 0u);
  EXPECT_TRUE(keys.KeyDown(*sim_, kVkReturn));
  simtest::Run(*sim_, 30000);
  EXPECT_EQ(Typed().substr(0, 1), "7");
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 1), ' ');
}

TEST_F(KeyPlayback, ARecordedScriptPlaysBackToTheSameScreen) {
  // Typed on one machine with recording on...
  auto typed = simtest::BootedMachine("QWK5Plus", fw_);
  ASSERT_TRUE(typed);
  CalcKeys keys;
  const std::string path = TestFile("typed.txt");
  ASSERT_TRUE(testsupport::Succeeded(keys.recorder.Start(*typed, path)));
  for (uint16_t code : {uint16_t(0x0402), uint16_t(0x0202), uint16_t(0x1004), uint16_t(0x0201)}) {
    keys.PressFromFace(*typed, code);
    simtest::Run(*typed, 30000);
    keys.KeyUp(*typed);
    simtest::Run(*typed, 30000);
  }
  keys.recorder.End(*typed);
  EXPECT_EQ(ReadText(path), "3\n+\n4\n_Enter\n");
  ASSERT_TRUE(simtest::RunToIdle(*typed, fw_));

  // ...and played into another: the same picture.
  ASSERT_TRUE(testsupport::Succeeded(player_.Open(path)));
  player_.Start(*sim_, /*automatic=*/true, /*loop=*/false, 1);
  ASSERT_TRUE(RunUntilPlayed());
  ASSERT_TRUE(simtest::RunToIdle(*sim_, fw_));
  EXPECT_EQ(Typed().substr(0, 4), "3+4 ");
  // The same picture, but for the firmware's tick counter (text line 2),
  // which counts the time each machine has run.
  auto played = sim_->m_lcd.Snapshot(), wanted = typed->m_lcd.Snapshot();
  const size_t tickLine = 2 * 8 * sim::CLcdDriver::kStride;
  std::fill_n(played.begin() + tickLine, 8 * sim::CLcdDriver::kStride, 0);
  std::fill_n(wanted.begin() + tickLine, 8 * sim::CLcdDriver::kStride, 0);
  EXPECT_EQ(played, wanted);
  EXPECT_NE(std::count(played.begin(), played.end(), 0), sim::CLcdDriver::kPictureBytes) << "something is shown";
}

TEST(KeyPlaybackK3, ScriptsPressNothingOnTheK3) {
  const auto fw = simtest::FirmwareFor("QWK3");
  auto sim = simtest::BootedMachine("QWK3", fw);
  ASSERT_TRUE(sim);
  KeyScriptPlayer player;
  player.SetScript("1\n2\n");
  player.Start(*sim, false, false, 1);
  for (int i = 0; i < 3; ++i) {
    sim->PlayNextKeyFromUi();
    simtest::Run(*sim, 30000);
  }
  EXPECT_FALSE(sim->IsPlaying()) << "the end of the script ends playback";
  EXPECT_EQ(simtest::Ram(*sim, fw["textBuf"]), ' ');
}

}  // namespace
}  // namespace keys
