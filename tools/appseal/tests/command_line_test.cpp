/*
 * Tests the signing tool at three depths: the option scanner and parser by themselves, whole runs
 * inside the test process through RunAppseal, and the built executable started through the shell.
 * The RunTest fixture gives each test a new folder with a valid key and input, and the tests then
 * look at exit code, both output streams and the files left behind. Runs within one test share
 * that folder, so the order of steps matters where a file must not exist yet or an earlier
 * signature must survive. The last test hands the finished signatures to a separate Python
 * verifier.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "tools/appseal/appseal_run.h"
#include "tools/appseal/command_line.h"
#include "tools/appseal/tests/test_util.h"

namespace {

#include "tools/appseal/tests/vectors.inc"

using namespace appseal;
using appseal_test::Num;
using appseal_test::ReadFile;
using appseal_test::TempDir;
using appseal_test::WriteFile;

// Each option as letter, or letter=argument; '?' for a reported one.
std::string Scan(std::vector<std::string> args) {
  OptionScan scan;
  std::string seen, optarg;
  // The position lives in scan, so repeated calls walk on through groups such as -xv. The result
  // is held as an int to keep the end mark -1 apart from the characters.
  for (int c; (c = GetOption(scan, args, "xvl:", &optarg)) != -1;) {
    seen += char(c);
    if (c == 'l') seen += "=" + optarg;
    seen += ' ';
  }
  // The index left at the end is that of the first operand, counted without a program name.
  return seen + "@" + std::to_string(scan.index);
}

TEST(GetOption, ScansGroupsArgumentsAndTheEndOfOptions) {
  struct Case { std::vector<std::string> args; const char* want; };
  // In "-vl16x" the rest of the word after l is its argument, so the x is no option. A bare -l
  // takes the next word even if that is "-v". A word starting with "--", or a lone "-", ends the
  // options and is itself passed over, giving @1, while an empty word ends them but stays as the
  // first operand.
  const Case cases[] = {
      {{}, "@0"},
      {{"k", "-v"}, "@0"},
      {{"-xv", "k"}, "x v @1"},
      {{"-l8", "-x", "k"}, "l=8 x @2"},
      {{"-l", "8", "k"}, "l=8 @2"},
      {{"-vl", "16", "k"}, "v l=16 @2"},
      {{"-vl16x", "k"}, "v l=16x @1"},
      {{"-l", "-v", "k"}, "l=-v @2"},
      {{"-l"}, "? @1"},
      {{"-q", "-v", "k"}, "? v @2"},
      {{"-qv:", "k"}, "? v ? @1"},
      {{"--", "-v"}, "@1"},
      {{"--verbose", "-v"}, "@1"},
      {{"-", "-v"}, "@1"},
      {{"-v", "", "-x"}, "v @1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.args), c.want);
}

TEST(ParseCommandLine, OperandCountAndTheExclusionRule) {
  struct Case { std::vector<std::string> args; bool ok; };
  // Exactly three operands are needed, and -x needs a length above zero from -l. The length must
  // be a number, not negative, and 99999999999 is too large for 32 bits. After "--" the word "-k"
  // counts as an operand, here the key path.
  const Case cases[] = {
      {{}, false},
      {{"k", "i"}, false},
      {{"k", "i", "s", "t"}, false},
      {{"-x", "k", "i", "s"}, false},
      {{"-x", "-l", "0", "k", "i", "s"}, false},
      {{"-l", "abc", "k", "i", "s"}, false},
      {{"-l", "-3", "k", "i", "s"}, false},
      {{"-l", "99999999999", "k", "i", "s"}, false},
      {{"k", "i", "s"}, true},
      {{"-l16", "-x", "k", "i", "s"}, true},
      {{"-v", "--", "-k", "i", "s"}, true},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(ParseCommandLine(c.args, err).has_value(), c.ok) << ::testing::PrintToString(c.args);
  }
  std::ostringstream err;
  const std::optional<Options> o = ParseCommandLine(std::vector<std::string>{"-q", "-l16", "-xv", "a", "b", "c"}, err);
  ASSERT_TRUE(o);
  EXPECT_EQ(err.str(), "get command line option: Invalid argument\n");
  EXPECT_TRUE(o->exclude && o->verbose);
  EXPECT_EQ(o->signatureLength, 16);
  // Joining the three paths checks their order too: a swap would give another string.
  EXPECT_EQ(o->keyPath + o->inputPath + o->signaturePath, "abc");
}

class RunTest : public ::testing::Test {
 protected:
  // The key file holds n, p and q, one per line in the BigToHex form, here with CRLF line ends;
  // the verifier test writes them with LF. Key and message come from the same reference row, so
  // the expected s and f are known.
  void SetUp() override {
    key_ = dir_ / "test.key";
    const KeyCase& k = kKeys[kSignCases[0].key];
    WriteFile(key_, BigToHex(Num(k.n)) + "\r\n" + BigToHex(Num(k.p)) + "\r\n" + BigToHex(Num(k.q)) + "\r\n");
    input_ = dir_ / "app.bin";
    WriteFile(input_, kSignCases[0].message);
    sig_ = dir_ / "app.sig";
    // The test process does not run inside dir_, so the side file gets a full path to land there.
    settings_.sideFilePath = dir_ / "testing.txt";
  }

  int Run(std::vector<std::string> args) {
    // Emptied before each call, so a test can compare the whole text of its latest run.
    out_.str("");
    err_.str("");
    return RunAppseal(args, out_, err_, settings_);
  }

  // The built program, run in the test's folder; its outputs land in
  // ProgramOut() and ProgramErr().
  int RunProgram(const std::string& args) {
    // APPSEAL_EXE must be a string literal, as it is joined to its neighbours at compile time. The
    // quotes keep paths with spaces whole, while args stays unquoted so that the shell splits it
    // into words.
    const std::string cmd = "cd '" + dir_.path().string() + "' && '" APPSEAL_EXE "' " + args + " >'" +
                            ProgramOut() + "' 2>'" + ProgramErr() + "'";
    const int status = std::system(cmd.c_str());
    // system() returns a wait status, not an exit code. A program ended by a signal gives -1,
    // which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string ProgramOut() const { return dir_ / "out.txt"; }
  std::string ProgramErr() const { return dir_ / "err.txt"; }

  bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  TempDir dir_;
  std::string key_, input_, sig_;
  // Kept between runs of one test, so a changed side file path holds for the later ones.
  RunSettings settings_;
  std::ostringstream out_, err_;
};

TEST_F(RunTest, SignsIntoTheSignatureFileAndTheSideFile) {
  ASSERT_EQ(Run({key_, input_, sig_}), 0) << err_.str() << out_.str();
  const BigNum s = Num(kSignCases[0].s);
  const int f = kSignCases[0].f;
  EXPECT_EQ(out_.str(), "f = " + std::to_string(f) + "\n");
  EXPECT_EQ(err_.str(), "");
  // The signature file is s in stored form followed by f in stored form. Zero is stored as the
  // single count byte 0, while f = 2 becomes the bytes 1, 2.
  std::vector<uint8_t> want = s.Stored();
  if (f == 0) {
    want.push_back(0);
  } else {
    want.insert(want.end(), {1, uint8_t(f)});
  }
  const std::string bytes = ReadFile(sig_);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), want);
  // The side file has the same two numbers as hex lines, so f = 2 reads "0102" and f = 0 reads
  // "00".
  EXPECT_EQ(ReadFile(settings_.sideFilePath),
            BigToHex(s) + "\n" + BigToHex(BigNum::FromUint(uint64_t(f))) + "\n");
  EXPECT_FALSE(Exists(dir_ / "testing.txt.tmp"));
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 4);  // key, input, signature, side file: no temporaries left
}

TEST_F(RunTest, VerboseListsTheDigestWithoutItsZeroTopBytes) {
  WriteFile(input_, kZeroTopMessage);
  ASSERT_EQ(Run({"-v", key_, input_, sig_}), 0) << err_.str();
  EXPECT_TRUE(out_.str().starts_with(kZeroTopHashLine)) << out_.str();
  // The leading newline demands that the f line starts on its own line after the digest.
  EXPECT_NE(out_.str().find("\nf = "), std::string::npos);
}

TEST_F(RunTest, UsageErrorsPrintTheUsageTextAndExitOne) {
  // Too few operands, too many, and -x with no length or a length of zero.
  const std::vector<std::vector<std::string>> cases = {
      {}, {key_, input_}, {key_, input_, sig_, "x"}, {"-x", key_, input_, sig_}, {"-x", "-l0", key_, input_, sig_}};
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(err_.str(), kUsageText);
    EXPECT_EQ(out_.str(), "");
  }
  EXPECT_FALSE(Exists(sig_));
}

TEST_F(RunTest, AnUnknownOptionIsReportedAndSigningGoesOn) {
  EXPECT_EQ(Run({"-q", key_, input_, sig_}), 0);
  EXPECT_EQ(err_.str(), "get command line option: Invalid argument\n");
  EXPECT_TRUE(Exists(sig_));
}

TEST_F(RunTest, FilesThatCannotBeOpenedAreNamedAndNoSignatureAppears) {
  const std::string missing = dir_ / "missing";
  EXPECT_EQ(Run({missing, input_, sig_}), 1);
  EXPECT_EQ(err_.str(), "appseal: cannot open " + missing + " for input\n");
  EXPECT_EQ(Run({key_, missing, sig_}), 1);
  EXPECT_EQ(err_.str(), "appseal: cannot open " + missing + " for input\n");
  // Checked before the output cases, while the failures so far were on the input side.
  EXPECT_FALSE(Exists(sig_));
  const std::string noDir = dir_ / "no/such/dir.sig";
  EXPECT_EQ(Run({key_, input_, noDir}), 1);
  EXPECT_EQ(err_.str(), "appseal: cannot open " + noDir + " for output\n");
  // A folder given as the signature path gets the same message as a path whose folder is missing.
  EXPECT_EQ(Run({key_, input_, dir_.path().string()}), 1);
  EXPECT_EQ(err_.str(), "appseal: cannot open " + dir_.path().string() + " for output\n");
}

TEST_F(RunTest, AFailedRunLeavesAnEarlierSignatureAlone) {
  WriteFile(sig_, "earlier");
  WriteFile(key_, "junk\n");
  EXPECT_EQ(Run({key_, input_, sig_}), 1);
  EXPECT_EQ(err_.str(), "appseal: bad key file " + key_ +
                            ": line 1 is not a number of the key form (hex count, then that many hex digit pairs)\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(ReadFile(sig_), "earlier");
  EXPECT_FALSE(Exists(settings_.sideFilePath));
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_.path())) ++files;
  // Key, input and the earlier signature: the failed run added nothing.
  EXPECT_EQ(files, 3);
}

TEST_F(RunTest, InputsThatAreNoRegularFilesAreRefusedWithoutWaiting) {
  // A FIFO without a writer would hold an ordinary open for ever.
  const std::string fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(30);  // a run that blocks fails the test instead of hanging it
  EXPECT_EQ(Run({fifo, input_, sig_}), 1);
  EXPECT_EQ(err_.str(), "appseal: cannot use " + fifo + " for input: it is a pipe, not a regular file\n");
  EXPECT_EQ(Run({key_, fifo, sig_}), 1);
  EXPECT_EQ(err_.str(), "appseal: cannot use " + fifo + " for input: it is a pipe, not a regular file\n");
  // Linux lets a directory be opened for reading and fails at the first read, so a successful open
  // alone would not show this mistake.
  EXPECT_EQ(Run({key_, dir_.path().string(), sig_}), 1);
  EXPECT_EQ(err_.str(), "appseal: cannot use " + dir_.path().string() +
                            " for input: it is a directory, not a regular file\n");
  // Cancels the timer, which would otherwise kill the process during a later test. The checks
  // since alarm(30) are EXPECTs for this reason: a failing ASSERT would return early and leave it
  // running.
  alarm(0);
  EXPECT_FALSE(Exists(sig_));
}

TEST_F(RunTest, AReplacedSignatureKeepsItsModeAndItsLink) {
  std::filesystem::create_directory(dir_ / "store");
  const std::string real = dir_ / "store/app.sig";
  WriteFile(real, "earlier");
  // Set outright, because the mode of a new file depends on the umask.
  std::filesystem::permissions(real, std::filesystem::perms(0640));
  // The target is relative to the folder of the link, not to the working directory. Renaming a new
  // file onto sig_ itself would replace the link, so the run has to write to the file it points
  // to.
  std::filesystem::create_symlink("store/app.sig", sig_);

  ASSERT_EQ(Run({key_, input_, sig_}), 0) << err_.str();
  EXPECT_TRUE(std::filesystem::is_symlink(sig_));
  EXPECT_NE(ReadFile(real), "earlier");
  EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_ / "store")) ++files;
  // A temporary left beside the real file would be counted here.
  EXPECT_EQ(files, 1);

  // A read-only signature: refused unless the user may write it anyway
  // (root), and then it stays read-only.
  std::filesystem::permissions(real, std::filesystem::perms(0444));
  // Another message gives another signature, so a replaced file can be told from an untouched one.
  WriteFile(input_, kZeroTopMessage);
  const std::string before = ReadFile(real);
  if (geteuid() == 0) {
    ASSERT_EQ(Run({key_, input_, sig_}), 0) << err_.str();
    EXPECT_NE(ReadFile(real), before);
  } else {
    EXPECT_EQ(Run({key_, input_, sig_}), 1);
    EXPECT_EQ(ReadFile(real), before);
  }
  EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0444));
}

TEST_F(RunTest, OutputsNeverReplaceAnInput) {
  const std::string keyText = ReadFile(key_);
  EXPECT_EQ(Run({key_, input_, key_}), 1);
  EXPECT_EQ(err_.str(), "appseal: not writing " + key_ + ": it is one of the input files\n");
  EXPECT_EQ(ReadFile(key_), keyText);
  // A side file that would hit an input is reported and skipped, but the run still succeeds and
  // writes the signature. The same clash for the signature path, above, ends the run with 1.
  settings_.sideFilePath = key_;
  EXPECT_EQ(Run({key_, input_, sig_}), 0);
  EXPECT_EQ(err_.str(), "appseal: not writing " + key_ + ": it is one of the input files\n");
  EXPECT_EQ(ReadFile(key_), keyText);
  EXPECT_TRUE(Exists(sig_));
}

TEST_F(RunTest, TheProgramPrintsAndExitsAsTheCoreSays) {
  EXPECT_EQ(RunProgram(""), 1);
  EXPECT_EQ(ReadFile(ProgramErr()), kUsageText);
  // Relative names work because RunProgram changes into the folder first, which is also why
  // testing.txt appears there.
  EXPECT_EQ(RunProgram("test.key app.bin app.sig"), 0);
  EXPECT_EQ(ReadFile(ProgramOut()), "f = " + std::to_string(kSignCases[0].f) + "\n");
  EXPECT_TRUE(Exists(dir_ / "testing.txt"));
}

// An input with nothing to hash would be signed as the digest of no bytes
// and reported as a success. The program refuses it, naming the file, and
// writes neither the signature nor the side file; an earlier signature stays.
TEST_F(RunTest, TheProgramRefusesAnInputWithNothingToSign) {
  WriteFile(dir_ / "empty.bin", "");
  WriteFile(dir_ / "empty.app", "");  // no ".bin" nor ".hex": binary too
  WriteFile(dir_ / "empty.hex", "");
  WriteFile(dir_ / "notes.hex", "These are notes, not an application.\r\nNo record in here.\r\n");
  // With -x and -l16 the last 16 + 1 = 17 bytes are left out, which is the whole of this file.
  WriteFile(dir_ / "signed.bin", std::string(17, 'S'));
  WriteFile(dir_ / "kept.sig", "earlier");
  const struct {
    const char* args;
    const char* sig;
    std::string error;
  } cases[] = {
      {"test.key empty.bin", "new.sig", "appseal: empty.bin is empty: nothing to sign\n"},
      {"test.key empty.app", "new.sig", "appseal: empty.app is empty: nothing to sign\n"},
      {"-v test.key empty.hex", "new.sig", "appseal: empty.hex has no data records to sign\n"},
      {"test.key notes.hex", "kept.sig", "appseal: notes.hex has no data records to sign\n"},
      {"-x -l16 test.key signed.bin", "new.sig",
       "appseal: signed.bin has 17 bytes, all of them left out by -x: nothing to sign\n"},
  };
  // The refused runs come before the successful one below, since that one creates new.sig and
  // testing.txt, whose absence is checked here after each row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(RunProgram(std::string(c.args) + " " + c.sig), 1);
    EXPECT_EQ(ReadFile(ProgramErr()), c.error);
    EXPECT_EQ(ReadFile(ProgramOut()), "");
    EXPECT_FALSE(Exists(dir_ / "new.sig"));
    EXPECT_EQ(ReadFile(dir_ / "kept.sig"), "earlier");
    EXPECT_FALSE(Exists(dir_ / "testing.txt"));
  }
  // The same key and folder sign an input that holds something.
  EXPECT_EQ(RunProgram("test.key app.bin new.sig"), 0) << ReadFile(ProgramErr());
  EXPECT_TRUE(Exists(dir_ / "new.sig"));
  EXPECT_TRUE(Exists(dir_ / "testing.txt"));
}

// The program's signature files, checked by a verifier script written from the
// mathematics of the signature (not from this code), for every test key and
// messages chosen so that all four tweak codes occur.
TEST_F(RunTest, AnIndependentVerifierAcceptsTheProgramsSignatures) {
  const std::string out = dir_ / "out.txt", report = dir_ / "report.txt";
  auto sh = [&](const std::string& cmd) {
    const int status = std::system(("cd '" + dir_.path().string() + "' && " + cmd).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // One verifier run over every signature made: "ok" per signature, in order.
  std::vector<std::string> specs;
  // The EXPECT form is required in this lambda and the next, since ASSERT works only in functions
  // returning void.
  auto verify = [&] {
    std::string cmd = "python3 '" APPSEAL_VERIFIER "'";
    for (const std::string& s : specs) cmd += " '" + s + "'";
    // Both streams go to the report, so an error message from Python also breaks the comparison
    // with the "ok" lines.
    const int rc = sh(cmd + " >'" + report + "' 2>&1");
    std::string want;
    for (std::size_t i = 0; i < specs.size(); ++i) want += "ok\n";
    EXPECT_EQ(ReadFile(report), want);
    return rc;
  };
  auto sign = [&](const std::string& args, const std::string& keyAndInput, const std::string& exclude = "") {
    // The count of specs numbers the signatures sig0, sig1 and so on, so each call must add its
    // spec after taking the name, or two signatures would share a file.
    const std::string sig = "sig" + std::to_string(specs.size());
    EXPECT_EQ(sh("'" APPSEAL_EXE "' " + args + " " + sig + " >'" + out + "' 2>&1"), 0) << args << ReadFile(out);
    // A spec reads key,input,signature, with the excluded length as an optional fourth part.
    specs.push_back(keyAndInput + "," + sig + exclude);
    return ReadFile(out);
  };
  std::set<int> codes;
  for (std::size_t k = 0; k < std::size(kKeys); ++k) {
    const std::string key = "k" + std::to_string(k) + ".key";
    WriteFile(dir_ / key, BigToHex(Num(kKeys[k].n)) + "\n" + BigToHex(Num(kKeys[k].p)) + "\n" +
                              BigToHex(Num(kKeys[k].q)) + "\n");
    for (int m = 0; m < 6; ++m) {
      const std::string msg = "msg" + std::to_string(k) + "_" + std::to_string(m) + ".bin";
      WriteFile(dir_ / msg, "message " + std::to_string(m) + " for key " + std::to_string(k));
      const std::string said = sign(key + " " + msg, key + "," + msg);
      // From "f = 2" the character at index 4 gives the code 2. Other output enters -1, which
      // makes the comparison of the sets below fail.
      codes.insert(said.substr(0, 4) == "f = " ? said[4] - '0' : -1);
    }
  }
  EXPECT_EQ(codes, (std::set<int>{0, 1, 2, 3}));

  // Intel HEX input, and a binary with an old signature excluded.
  WriteFile(dir_ / "app.hex", kHexFixture);
  sign("k3.key app.hex", "k3.key,app.hex");
  // The exclusion drops the 17 S bytes, so the signature covers the 300 A bytes. The verifier is
  // told the same through ",16".
  WriteFile(dir_ / "signed.bin", std::string(300, 'A') + std::string(17, 'S'));
  sign("-x -l16 k2.key signed.bin", "k2.key,signed.bin", ",16");
  EXPECT_EQ(verify(), 0);

  // The verifier is no rubber stamp: a signature for other bytes fails.
  const std::string lastSig = "sig" + std::to_string(specs.size() - 1);
  // The spec now lacks ",16", so the verifier takes all 317 bytes against a signature made over
  // 300.
  specs = {"k2.key,signed.bin," + lastSig};
  const int rc = sh("python3 '" APPSEAL_VERIFIER "' '" + specs[0] + "' >'" + report + "' 2>&1");
  EXPECT_EQ(rc, 1) << ReadFile(report);
}

}  // namespace
