// The console program as users run it: arguments, messages on the error
// stream, exit codes, and the file on disk before and after.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include "tools/padhex/padhex.h"
#include "tools/padhex/tests/hex_fixtures.h"

namespace padhex {
namespace {

using namespace padhex_test;
namespace fs = std::filesystem;

struct ProgramRun {
  int exit_code = -1;
  std::string err;
};

struct RunOptions {
  bool as_nobody = false;      // drop root so that folder permissions count
  rlim_t file_size_limit = 0;  // > 0: writes beyond it fail
};

ProgramRun RunPadhexProgram(const fs::path& dir, std::vector<std::string> args, RunOptions options = {}) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::alarm(30);  // a program that blocks fails its test instead of hanging it
    if (options.file_size_limit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // make the write fail instead of killing the program
      rlimit limit{options.file_size_limit, options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.as_nobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(PADHEX_EXE)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(PADHEX_EXE, argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ProgramRun run;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) run.err.append(buf, size_t(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(PadhexProgram, UsageAndOptions) {
  TempDir dir;
  ProgramRun r = RunPadhexProgram(dir.path(), {});
  EXPECT_EQ(r.exit_code, kExitUsage);
  EXPECT_EQ(r.err, "Padhex V2.1 (K5+)\nusage: Padhex file.hex\n");

  r = RunPadhexProgram(dir.path(), {"-x", "app.hex"});
  EXPECT_EQ(r.exit_code, kExitFatal);
  EXPECT_EQ(r.err, "***ERROR*** unrecognized option: -x\n");

  for (const char* no_name : {"-What", ".hex"}) {
    r = RunPadhexProgram(dir.path(), {no_name});
    EXPECT_EQ(r.exit_code, kExitFatal);
    EXPECT_EQ(r.err, "***ERROR*** must specify a file name\n");
  }

  WriteFile(dir / "toolongn.hex", AppText(0, 0x30));  // not the file the cut name opens
  r = RunPadhexProgram(dir.path(), {"toolongname.hex"});
  EXPECT_EQ(r.exit_code, kExitFatal);
  EXPECT_EQ(r.err, "***ERROR*** cannot open input file.\n");

  WriteFile(dir / "app.hex", AppText(0, 0x30));
  r = RunPadhexProgram(dir.path(), {"-WHAT", "other.hex", "app.hex"});  // the last name wins
  EXPECT_EQ(r.exit_code, kExitOk) << r.err;
  EXPECT_EQ(r.err, "");
}

// The name split would open another file than the one the argument names: a
// name part cut to 8, an extension cut to 3, or a second dot. Such an argument
// opens nothing, even when a file of the rebuilt name stands beside it.
TEST(PadhexProgram, AnArgumentTheSplitWouldChangeOpensNothing) {
  struct Case {
    const char* arg;
    const char* beside;  // the file the rebuilt name finds
  } cases[] = {
      {"abcdefghi.hex", "abcdefgh"},
      {"hello_app.hex", "hello_ap"},
      {"toolongname.hex", "TOOLONGN"},
      {"app.v2.hex", "app.v2"},
      {"my.app.hex", "my.app"},
      {"abcdefgh.hexx", "abcdefgh.hex"},
      {"app.hex.", "APP.HEX"},
      {"a.b.c", "a.b.c"},  // rebuilt whole, but no bare name has two dots
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    TempDir dir;
    const std::string beside = AppText(0, 0x36);  // a length Padhex would pad
    WriteFile(dir / c.beside, beside);
    struct stat before {};
    ASSERT_EQ(::stat((dir / c.beside).c_str(), &before), 0);

    const ProgramRun r = RunPadhexProgram(dir.path(), {c.arg});
    EXPECT_EQ(r.exit_code, kExitFatal);
    EXPECT_EQ(r.err, "***ERROR*** cannot open input file.\n");
    EXPECT_EQ(ReadFile(dir / c.beside), beside);
    struct stat after {};
    ASSERT_EQ(::stat((dir / c.beside).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{c.beside});
  }
}

// Every bare 8.3 name opens its own file, in any letter case; a name without
// an extension, or with a lone dot, opens the file without one.
TEST(PadhexProgram, BareNamesOpenTheirOwnFile) {
  struct Case {
    const char* arg;
    const char* file;
  } cases[] = {
      {"app.hex", "app.hex"},   {"APP.HEX", "app.hex"}, {"abcdefgh.hex", "abcdefgh.hex"},
      {"abcdefgh", "abcdefgh"}, {"my.app", "my.app"},   {"hello.", "hello"},
      {"a.b", "A.B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    TempDir dir;
    WriteFile(dir / c.file, AppText(0, 0x36));
    const ProgramRun r = RunPadhexProgram(dir.path(), {c.arg});
    EXPECT_EQ(r.exit_code, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CrLfLines(ReadFile(dir / c.file)).front(), ":020000020000FC");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{c.file});
  }
}

TEST(PadhexProgram, RewritesTheFileInPlace) {
  TempDir dir;
  const std::string input = AppText(0, 0x36);
  WriteFile(dir / "app.hex", input);
  fs::permissions(dir / "app.hex", fs::perms(0640));

  const ProgramRun r = RunPadhexProgram(dir.path(), {"app.hex"});
  ASSERT_EQ(r.exit_code, kExitOk) << r.err;
  // Same name, no upper-case twin, no temporary file left behind.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"app.hex"});
  EXPECT_EQ(fs::status(dir / "app.hex").permissions(), fs::perms(0640));

  const std::string out = ReadFile(dir / "app.hex");
  PadResult expected;
  ASSERT_TRUE(PadHexText(Bytes(input), expected).ok());
  EXPECT_EQ(out, expected.text);
  EXPECT_TRUE(expected.padded);
  const std::vector<std::string> lines = CrLfLines(out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], ":020000020000FC");
  // 0x37 + 1 bytes: the length 00 00 00 32 at offsets 2-5 and the added 00.
  EXPECT_EQ(lines[1].substr(0, 21), ":20400000" "800F" "00000032");
  EXPECT_EQ(lines[2].substr(0, 9), ":18402000");
  EXPECT_EQ(lines[2].substr(9 + 2 * 23, 2), "00");
  EXPECT_EQ(lines[3], ":00000001FF");
  EXPECT_TRUE(out.ends_with("\r\n"));
}

TEST(PadhexProgram, OwnOutputIsLeftAlone) {
  TempDir dir;
  PadResult padded;
  ASSERT_TRUE(PadHexText(Bytes(AppText(1, 0x1234)), padded).ok());
  WriteFile(dir / "APP.HEX", padded.text);
  struct stat before {};
  ASSERT_EQ(::stat((dir / "APP.HEX").c_str(), &before), 0);

  const ProgramRun r = RunPadhexProgram(dir.path(), {"app.hex"});
  ASSERT_EQ(r.exit_code, kExitOk) << r.err;
  EXPECT_EQ(ReadFile(dir / "APP.HEX"), padded.text);
  struct stat after {};
  ASSERT_EQ(::stat((dir / "APP.HEX").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not even replaced by an equal copy
}

TEST(PadhexProgram, InputErrorsLeaveTheFileByteIdentical) {
  const std::string ok = PageRecord(0) + Record(0, 0x4000, {0x80, 0x0F, 0, 0, 0, 0, 1, 2});
  struct Case {
    std::string text;
    const char* err;
  } cases[] = {
      {ok + Record(0, 0x4008, {1}, "\n", 1), "***ERROR in line 3*** Bad LRC\n"},
      {ok + PageRecord(10), "***ERROR in line 3*** extended address page number out of range\n"},
      {ok + Record(0x05, 0, {}), "***ERROR in line 3*** Unknown record type\n"},
      {ok + ":01400800x1B6\n", "***ERROR in line 3*** bad hex digit in record\n"},
      {ok + ":014008", "***ERROR in line 3*** unexpected end of file in record\n"},
      {ok + Record(0, 0x2000, {1}), "***ERROR in line 3*** data address out of range\n"},
      {"", "***ERROR*** no data records\n"},
      {"this is a text file\r\n", "***ERROR*** no data records\n"},
      {Record(0, 0x4000, {0x80}), "***ERROR*** application too short to hold its header\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "bad.hex", c.text);
    const ProgramRun r = RunPadhexProgram(dir.path(), {"bad.hex"});
    EXPECT_EQ(r.exit_code, kExitFatal) << c.text;
    EXPECT_EQ(r.err, c.err) << c.text;
    EXPECT_EQ(ReadFile(dir / "bad.hex"), c.text);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"bad.hex"});
  }
}

TEST(PadhexProgram, AFolderItCannotWriteLosesNothing) {
  TempDir dir;
  const std::string input = AppText(0, 0x36);
  WriteFile(dir / "app.hex", input);
  fs::permissions(dir / "app.hex", fs::perms(0644));
  fs::permissions(dir.path(), fs::perms(0555));

  const ProgramRun r = RunPadhexProgram(dir.path(), {"app.hex"}, {.as_nobody = true});
  fs::permissions(dir.path(), fs::perms(0700));
  EXPECT_EQ(r.exit_code, kExitFatal);
  EXPECT_EQ(r.err, "***ERROR*** cannot open output file.\n");
  EXPECT_EQ(ReadFile(dir / "app.hex"), input);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"app.hex"});
}

TEST(PadhexProgram, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  const std::string input = AppText(0, 0x36);
  WriteFile(dir / "app.hex", input);
  fs::permissions(dir / "app.hex", fs::perms(0444));
  fs::permissions(dir.path(), fs::perms(0777));  // the folder itself is writable

  const ProgramRun r = RunPadhexProgram(dir.path(), {"app.hex"}, {.as_nobody = true});
  EXPECT_EQ(r.exit_code, kExitFatal);
  EXPECT_EQ(r.err, "***ERROR*** cannot open output file.\n");
  EXPECT_EQ(ReadFile(dir / "app.hex"), input);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"app.hex"});
}

TEST(PadhexProgram, AFailedWriteLosesNothing) {
  TempDir dir;
  const std::string input = AppText(1, 0x1234);
  WriteFile(dir / "app.hex", input);
  // The rewritten text is larger than the input; let the write stop halfway.
  const ProgramRun r = RunPadhexProgram(dir.path(), {"app.hex"}, {.file_size_limit = 4096});
  EXPECT_EQ(r.exit_code, kExitFatal);
  EXPECT_EQ(r.err, "***ERROR*** cannot write output file.\n");
  EXPECT_EQ(ReadFile(dir / "app.hex"), input);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"app.hex"});
}

TEST(PadhexProgram, ALinkKeepsPointingAtTheRewrittenFile) {
  TempDir dir;
  fs::create_directory(dir / "src");
  WriteFile(dir / "src" / "real.hex", AppText(0, 0x30));
  fs::create_symlink("src/real.hex", dir / "app.hex");

  const ProgramRun r = RunPadhexProgram(dir.path(), {"APP.HEX"});
  ASSERT_EQ(r.exit_code, kExitOk) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "app.hex"));
  EXPECT_TRUE(CrLfLines(ReadFile(dir / "src" / "real.hex")).front() == ":020000020000FC");
  EXPECT_EQ(FolderEntries(dir / "src"), std::vector<std::string>{"real.hex"});
}

TEST(PadhexProgram, AnythingButARegularFileIsRefusedAtOnce) {
  TempDir dir;
  // A FIFO without a writer: opening it to read would wait for ever.
  ASSERT_EQ(::mkfifo((dir / "app.hex").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir / "null.hex");
  for (const char* name : {"app.hex", "null.hex"}) {
    const ProgramRun r = RunPadhexProgram(dir.path(), {name});
    EXPECT_EQ(r.exit_code, kExitFatal) << name;
    EXPECT_EQ(r.err, "***ERROR*** input is not a regular file.\n") << name;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "app.hex"));
}

TEST(PadhexProgram, RootRewritingSomeoneElsesFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  TempDir dir;
  WriteFile(dir / "app.hex", AppText(0, 0x36));
  ASSERT_EQ(::chown((dir / "app.hex").c_str(), 65534, 65534), 0);
  fs::permissions(dir / "app.hex", fs::perms(0604));

  const ProgramRun r = RunPadhexProgram(dir.path(), {"app.hex"});
  ASSERT_EQ(r.exit_code, kExitOk) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "app.hex").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_NE(ReadFile(dir / "app.hex"), AppText(0, 0x36));
}

// Runs the checker script (written from the file format, not from this code)
// once over every pair of rewritten file and its text before padhex ran; "ok"
// per pair when all is well, else what the checker found.
std::string CheckWithScript(const fs::path& report,
                            const std::vector<std::pair<fs::path, fs::path>>& outputs_and_inputs) {
  std::string cmd = "python3 '" PADHEX_CHECKER "'";
  for (const auto& [output, input] : outputs_and_inputs) cmd += " '" + output.string() + "," + input.string() + "'";
  const int status = std::system((cmd + " >'" + report.string() + "' 2>&1").c_str());
  std::string text = ReadFile(report);
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) text += "(checker did not run)";
  return text;
}

std::string Oks(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "ok\n";
  return s;
}

TEST(PadhexProgram, AnIndependentCheckerAcceptsEveryRewrite) {
  struct Case {
    unsigned last_page;
    uint32_t end_offset;
  } cases[] = {
      {0, 0x30},    // n = 49: nothing added
      {0, 0x36},    // n = 55 mod 64
      {0, 0x3C},    // n = 61 mod 128
      {0, 0x3FFF},  // a full page
      {1, 0x36},    // 55 mod 64 on the second page
      {1, 0x1234},  // two pages
      {3, 0x00BC},  // n = 0xC0BD: 61 mod 128
  };
  TempDir dir;
  std::vector<std::pair<fs::path, fs::path>> checks;
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.last_page << ":" << c.end_offset << (reversed ? " reversed" : ""));
      const fs::path folder = dir / ("case" + std::to_string(checks.size()));
      fs::create_directory(folder);
      std::vector<std::string> records = AppRecords(c.last_page, c.end_offset);
      if (reversed) {
        // Each data record behind its own page record, last page first.
        std::vector<std::string> out;
        unsigned page = 0;
        for (const std::string& r : records) {
          if (r.compare(7, 2, "02") == 0) {
            page = static_cast<unsigned>(std::stoul(r.substr(11, 2), nullptr, 16));
            continue;
          }
          out.push_back(r);
          out.push_back(PageRecord(page));
        }
        records.assign(out.rbegin(), out.rend());
      }
      const std::string input = Join(records);
      WriteFile(folder / "before.hex", input);
      WriteFile(folder / "app.hex", input);
      ProgramRun r = RunPadhexProgram(folder, {"app.hex"});
      ASSERT_EQ(r.exit_code, kExitOk) << r.err;
      checks.emplace_back(folder / "app.hex", folder / "before.hex");
      // Running it again changes nothing.
      const std::string once = ReadFile(folder / "app.hex");
      r = RunPadhexProgram(folder, {"app.hex"});
      ASSERT_EQ(r.exit_code, kExitOk) << r.err;
      EXPECT_EQ(ReadFile(folder / "app.hex"), once);
    }
  }
  EXPECT_EQ(CheckWithScript(dir / "report.txt", checks), Oks(checks.size()));
}

TEST(PadhexProgram, TheCheckerItselfCatchesFaults) {
  TempDir dir;
  const std::string input = AppText(0, 0x36);
  WriteFile(dir / "before.hex", input);
  WriteFile(dir / "unpadded.hex", input);  // LF line ends, 16-byte records, no length

  PadResult padded;
  ASSERT_TRUE(PadHexText(Bytes(input), padded).ok());
  std::string wrong_length = padded.text;
  const size_t field = wrong_length.find(":20400000") + 9 + 4;  // offsets 2-5 of page 0
  wrong_length.replace(field, 8, "00000031");
  WriteFile(dir / "wrong.hex", wrong_length);
  WriteFile(dir / "good.hex", padded.text);

  const std::string report = CheckWithScript(
      dir / "report.txt",
      {{dir / "unpadded.hex", dir / "before.hex"}, {dir / "wrong.hex", dir / "before.hex"},
       {dir / "good.hex", dir / "before.hex"}});
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> v;
    std::stringstream in(report);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }();
  ASSERT_EQ(lines.size(), 3u) << report;
  EXPECT_NE(lines[0], "ok");
  EXPECT_NE(lines[1], "ok");
  EXPECT_EQ(lines[2], "ok");
}

}  // namespace
}  // namespace padhex
