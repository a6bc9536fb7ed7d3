// The signing server's work, called directly: padding, header check, signing,
// result codes, key detection and the search folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tools/sealdesk/server/app_header.h"
#include "tools/sealdesk/server/signer.h"
#include "tools/sealdesk/sign_codes.h"
#include "tools/sealdesk/tests/sealdesk_fixtures.h"

namespace sealdesk {
namespace {

using namespace sealdesk_test;
namespace fs = std::filesystem;

// Runs `work` where file permissions bind: as user nobody in a child process
// when the tests run as root (the folders it needs must be open to others).
template <class Work>
uint32_t Unprivileged(Work work) {
  // Without root the work runs in this process and its changes to objects stay. In the forked
  // child such changes are lost with it, and only the returned value comes back, through the pipe.
  if (::geteuid() != 0) return work();
  int fds[2];
  // No result code has this value, so a failure of the helper itself shows up as a mismatch in the
  // test.
  if (::pipe(fds) != 0) return 0xFFFFFFFF;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The group is changed first, because after setuid the process may no longer change it. The
    // child leaves by _exit so that it does not run the parent's exit handlers or go on with the
    // tests.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    const uint32_t r = work();
    ::_exit(::write(fds[1], &r, sizeof r) == sizeof r ? 0 : 1);
  }
  ::close(fds[1]);
  uint32_t r = 0xFFFFFFFF;
  // The parent has closed its own write end, so a child that dies without answering gives end of
  // file here instead of a read that waits forever.
  if (::read(fds[0], &r, sizeof r) != sizeof r) r = 0xFFFFFFFF;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return r;
}

// Sets mode 0755: the unprivileged child can enter and list the folder but cannot create, rename
// or delete files in it.
void OpenToOthers(const fs::path& dir) {
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
}

class SignerTest : public ::testing::Test {
 protected:
  SignerTest() : signer_(SearchDirs((dir_ / "dirs").string())) {
    // The keys folder is not put on the search list, so nothing can be detected until a test adds
    // it.
    fs::create_directory(dir_ / "keys");
    WriteFile(app_, DemoApp());
    WriteFile(key_, KeyText(0));
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The order of these members matters: the paths and the signer's store file are built from dir_,
  // which must therefore be constructed first.
  TempDir dir_;
  fs::path app_ = dir_ / "demo.hex", key_ = dir_ / "keys" / "0104.key";
  Signer signer_;
};

TEST_F(SignerTest, SigningPadsTheApplicationAndWritesASignatureThatVerifies) {
  const std::string before = ReadFile(app_);
  // Signing rewrites the application in place, so the padding checker needs this copy of the input
  // to compare with.
  WriteFile(dir_ / "before.hex", before);
  EXPECT_EQ(signer_.GetOutputFile(app_.string()), Path("demo.sig"));
  ASSERT_EQ(signer_.SignApp(app_.string(), key_.string(), Path("demo.sig")), kSignOk);
  // The demo image is 3 * 64 + 55 = 247 bytes long, a length that needs padding, so the file has
  // to change.
  EXPECT_NE(ReadFile(app_), before);
  EXPECT_EQ(CheckPadded(app_, dir_ / "before.hex", dir_ / "pad.txt"), "ok\n");
  EXPECT_EQ(VerifySignature(key_, app_, dir_ / "demo.sig", dir_ / "report.txt"), "ok\n");

  // Signing again: the application is already padded and stays as it is; an
  // empty output path means the usual one.
  const std::string padded = ReadFile(app_);
  // With the first signature gone, the one checked below can only come from the second run.
  fs::remove(dir_ / "demo.sig");
  ASSERT_EQ(signer_.SignApp(app_.string(), key_.string(), ""), kSignOk);
  EXPECT_EQ(ReadFile(app_), padded);
  EXPECT_EQ(VerifySignature(key_, app_, dir_ / "demo.sig", dir_ / "report.txt"), "ok\n");
}

TEST_F(SignerTest, FillOnlyPadsAndWritesNoSignature) {
  WriteFile(dir_ / "before.hex", ReadFile(app_));
  signer_.SetMode(kModeFill);
  // The later put replaces the earlier one; the values 1 and then 9 are those the dialog sends.
  signer_.SetMode(kModeFill | kModeFillOnly);
  EXPECT_EQ(signer_.GetOutputFile(app_.string()), app_.string());
  // In a signing run this empty key would give kSealKeyNotDetected, as no search folder is set; a
  // fill-only run asks for no key.
  ASSERT_EQ(signer_.SignApp(app_.string(), "", app_.string()), kSignOk);
  EXPECT_EQ(CheckPadded(app_, dir_ / "before.hex", dir_ / "pad.txt"), "ok\n");
  EXPECT_FALSE(fs::exists(dir_ / "demo.sig"));
}

TEST_F(SignerTest, EveryFailureHasItsCodeAndWritesNothing) {
  auto hex = [](std::vector<std::string> records) { return padhex_test::Join(records); };
  // The header fields take 25 bytes (6 opening, 4 key id, 6 name, 9 closing) and filler makes up
  // the 40.
  const std::vector<uint8_t> head = AppImage("DEMO", {1, 4}, 40);
  struct Case {
    const char* what;
    std::function<void(const fs::path& app)> setup;
    std::string key;  // "" = the test key
    std::string out;  // "" = demo.sig
    uint32_t code;
  };
  // Each row breaks one thing and leaves the rest good, so the code can only come from that fault.
  // The last three rows use the demo application, which needs padding: its unchanged bytes show
  // that a refused output leaves no padding behind either.
  const Case cases[] = {
      {"no application", [](const fs::path& app) { fs::remove(app); }, "", "", kSealFileNotFound},
      {"application is a folder",
       [](const fs::path& app) {
         fs::remove(app);
         fs::create_directory(app);
       },
       "", "", kSealInvalidApp},
      {"no key file", nullptr, "keys/none.key", "", kSealFileNotFound},
      {"key file is a folder", nullptr, "keys", "", kSealInvalidKey},
      {"malformed key", [](const fs::path&) {}, "bad.key", "", kSealInvalidKey},
      {"no key given, none to detect", nullptr, "-", "", kSealKeyNotDetected},
      {"bad checksum",
       [&](const fs::path& app) { WriteFile(app, hex({padhex_test::PageRecord(0), padhex_test::Record(0, 0x4000, head, "\n", 1)})); },
       "", "", kFillBadLrc},
      {"page 10", [&](const fs::path& app) { WriteFile(app, hex({padhex_test::PageRecord(10)})); }, "", "", kFillPageOutOfRange},
      {"record type 05",
       [&](const fs::path& app) { WriteFile(app, hex({padhex_test::PageRecord(0), padhex_test::Record(5, 0, {1, 2})})); },
       "", "", kFillUnknownRecord},
      {"not Intel HEX", [](const fs::path& app) { WriteFile(app, "hello\n:ZZ\n"); }, "", "", kFillNotIntelHex},
      {"no header tag", [](const fs::path& app) { WriteFile(app, HexOf(AppImage("DEMO", {1, 4}, 300, false))); }, "", "",
       kHeaderInvalid},
      {"no name", [](const fs::path& app) { WriteFile(app, HexOf(AppImage("", {1, 4}, 300))); }, "", "", kHeaderInvalid},
      {"output over the key", nullptr, "", "keys/0104.key", kSealCannotOpenOutput},
      {"output over the application", nullptr, "", "demo.hex", kSealCannotOpenOutput},
      {"output in a missing folder", nullptr, "", "nowhere/demo.sig", kSealCannotOpenOutput},
  };
  // Two lines, where KeyText writes three numbers.
  WriteFile(dir_ / "bad.key", "03AABBCC\n01FF\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(app_, DemoApp());
    if (c.setup) c.setup(app_);
    const std::string appBefore = fs::is_regular_file(app_) ? ReadFile(app_) : "";
    // An empty field already means the test key, so "-" stands for passing an empty key path.
    const std::string key = c.key.empty() ? key_.string() : c.key == "-" ? "" : Path(c.key);
    const std::string out = c.out.empty() ? Path("demo.sig") : Path(c.out);
    EXPECT_EQ(signer_.SignApp(app_.string(), key, out), c.code);
    EXPECT_FALSE(fs::exists(dir_ / "demo.sig"));
    // Some rows delete the application or put a folder in its place; those have no content to
    // compare.
    if (fs::is_regular_file(app_)) {
      EXPECT_EQ(ReadFile(app_), appBefore);
    }
    // Matters most for the row whose output path is the key file itself.
    EXPECT_EQ(ReadFile(key_), KeyText(0));
    std::error_code ec;
    // One row leaves a folder at this path, which would block the next row's WriteFile; remove_all
    // takes files and folders alike.
    fs::remove_all(app_, ec);
  }
}

TEST_F(SignerTest, FilesTheUserMayNotTouchGiveTheFillCodes) {
  OpenToOthers(dir_.path());
  OpenToOthers(dir_ / "keys");
  const std::string before = ReadFile(app_);
  const std::string app = app_.string(), key = key_.string(), sig = Path("demo.sig");
  // Everyone may read but nobody may write, so the run gets through its reading and fails only
  // when it stores the padded file.
  fs::permissions(app_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Unprivileged([&] { return signer_.SignApp(app, key, sig); }), kFillCannotWrite);
  EXPECT_EQ(Unprivileged([&] {
              // In a forked child this mode ends with the child. Without root it stays on signer_,
              // and the last case below runs fill-only; it expects the same code either way.
              signer_.SetMode(kModeFill | kModeFillOnly);
              return signer_.SignApp(app, "", app);
            }),
            kFillCannotWrite);
  EXPECT_EQ(ReadFile(app_), before);
  // The file still exists but cannot be read, which must give the open error and not
  // kSealFileNotFound.
  fs::permissions(app_, fs::perms::none);
  EXPECT_EQ(Unprivileged([&] { return signer_.SignApp(app, key, sig); }), kFillCannotOpen);
  fs::permissions(app_, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(dir_ / "demo.sig"));
}

TEST_F(SignerTest, AnEmptyKeyPathSignsWithTheDetectedKey) {
  ASSERT_TRUE(signer_.Dirs().Add((dir_ / "keys").string()));
  ASSERT_EQ(signer_.SignApp(app_.string(), "", Path("demo.sig")), kSignOk);
  EXPECT_EQ(VerifySignature(key_, app_, dir_ / "demo.sig", dir_ / "report.txt"), "ok\n");
}

// The rule: "<key id in hex>.key" in the search folders, in list order; in one
// folder the exact name before one that differs only in case.
TEST_F(SignerTest, KeyDetectionFollowsTheKeyIdThroughTheSearchFolders) {
  const fs::path a = dir_ / "a", b = dir_ / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  EXPECT_EQ(signer_.DetectKeyFile(app_.string()), "") << "no search folders yet";
  ASSERT_TRUE(signer_.Dirs().Add(a.string()));
  ASSERT_TRUE(signer_.Dirs().Add(b.string()));
  EXPECT_EQ(signer_.DetectKeyFile(app_.string()), "");

  // Only the second folder has the key, so the search must go on past the first.
  WriteFile(b / "0104.key", KeyText(1));
  EXPECT_EQ(signer_.DetectKeyFile(app_.string()), (b / "0104.key").string());
  // The name differs in case, yet it beats the exact name in b: folder order counts before
  // exactness.
  WriteFile(a / "0104.KEY", KeyText(1));
  EXPECT_EQ(signer_.DetectKeyFile(app_.string()), (a / "0104.KEY").string()) << "the first folder wins";
  WriteFile(a / "0104.key", KeyText(1));
  EXPECT_EQ(signer_.DetectKeyFile(app_.string()), (a / "0104.key").string()) << "the exact name wins";
  fs::create_directory(dir_ / "c");
  fs::create_directory(dir_ / "c" / "00FF.key");
  WriteFile(app_, DemoApp({0x00, 0xFF}));
  EXPECT_EQ(signer_.DetectKeyFile(app_.string()), "") << "a folder is no key file";

  // An empty id makes AppImage leave the field out, so there is no file name to look for. This
  // input and the unreadable and missing files below all give an empty path, not an error.
  WriteFile(app_, DemoApp({}));
  EXPECT_EQ(signer_.DetectKeyFile(app_.string()), "") << "no key id";
  WriteFile(app_, "not a hex file");
  EXPECT_EQ(signer_.DetectKeyFile(app_.string()), "");
  EXPECT_EQ(signer_.DetectKeyFile(Path("missing.hex")), "");
}

TEST(AppHeader, FieldsAreReadWithinTheBytesGiven) {
  const std::vector<uint8_t> image = AppImage("ABCDE", {0x12, 0x34, 0x56}, 64);
  const AppHeader h = ReadAppHeader(image);
  EXPECT_TRUE(h.Valid());
  EXPECT_EQ(h.name, "ABCDE");
  EXPECT_EQ(h.keyId, (std::vector<uint8_t>{0x12, 0x34, 0x56}));
  // Each id byte becomes two hex digits, so leading zeros are kept: 01 04 gives 0104.
  EXPECT_EQ(KeyFileName(h), "123456.key");
  // A name field cut by the end of the bytes keeps what is there.
  const std::vector<uint8_t> cut(image.begin(), image.begin() + 15);
  // The opening takes 6 bytes, the key id field 2 + 3 and the name's lead bytes 2, 13 in all; the
  // 15 bytes kept leave room for two of the five letters.
  const AppHeader c = ReadAppHeader(cut);
  EXPECT_EQ(c.name, "AB");
  EXPECT_FALSE(ReadAppHeader({}).Valid());
  // Long enough for a header, but without the opening tag.
  EXPECT_FALSE(ReadAppHeader(std::vector<uint8_t>(128, 0xFF)).Valid());
}

class SearchDirsTest : public ::testing::Test {
 protected:
  // Twelve folders exist, more than the list can hold, so an Add refused at the limit is not
  // refused for a missing folder.
  SearchDirsTest() {
    for (int i = 0; i < 12; ++i) fs::create_directories(dir_ / ("d" + std::to_string(i)));
  }
  std::string D(int i) const { return (dir_ / ("d" + std::to_string(i))).string(); }
  TempDir dir_;
  // The cfg folder does not exist yet; the first successful Add has to create it along with the
  // file.
  SearchDirs dirs_{(dir_ / "cfg" / "dirs").string()};
};

TEST_F(SearchDirsTest, FoldersAreComparedNormalised) {
  EXPECT_TRUE(dirs_.Add(D(0) + "/"));
  EXPECT_EQ(dirs_.At(0), D(0));
  // The path resolves to d0, which is already listed.
  EXPECT_FALSE(dirs_.Add(D(1) + "/../d0")) << "the same folder again";
  EXPECT_TRUE(dirs_.Add(D(1) + "/./"));
  EXPECT_TRUE(dirs_.Remove(D(0) + "//"));
  EXPECT_EQ(dirs_.List(), std::vector<std::string>{D(1)});
  EXPECT_FALSE(dirs_.Remove(D(0)));
  // After the removal d1 has moved to index 0, so 1 is past the end; a negative index is answered
  // the same way.
  EXPECT_EQ(dirs_.At(1), "");
  EXPECT_EQ(dirs_.At(-1), "");
}

TEST_F(SearchDirsTest, AtMostTenExistingFoldersAreKeptAcrossObjects) {
  EXPECT_FALSE(dirs_.Add(""));
  EXPECT_FALSE(dirs_.Add((dir_ / "missing").string()));
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(dirs_.Add(D(i))) << i;
  EXPECT_FALSE(dirs_.Add(D(10)));
  // A second object on the same store file must see the ten folders the first one saved.
  SearchDirs again(dirs_.StorePath());
  ASSERT_EQ(again.List().size(), 10u);
  EXPECT_EQ(again.At(9), D(9));
  EXPECT_TRUE(again.Remove(D(3)));
  // Removing d3 closes the gap, so d4 moves from index 4 to 3. The change was made through the
  // other object, so this one must read the stored list again and not answer from a copy of its
  // own.
  EXPECT_EQ(dirs_.At(3), D(4));
  EXPECT_TRUE(dirs_.Add(D(10)));
}

TEST_F(SearchDirsTest, AListThatCannotBeSavedIsNotChanged) {
  ASSERT_TRUE(dirs_.Add(D(0)));
  OpenToOthers(dir_.path());
  OpenToOthers(dir_ / "cfg");
  // This stops the owner when the tests run without root; under root the child is already held off
  // by mode 0755.
  fs::permissions(dir_ / "cfg", fs::perms::owner_write, fs::perm_options::remove);
  // Both answers are packed into one number: 2 would mean that Add succeeded, 1 that Remove did,
  // and 0 that both were refused.
  EXPECT_EQ(Unprivileged([&] { return uint32_t(dirs_.Add(D(1))) << 1 | uint32_t(dirs_.Remove(D(0))); }), 0u);
  fs::permissions(dir_ / "cfg", fs::perms::owner_all);
  // The child's memory is gone under root, so this checks what the store file still holds.
  EXPECT_EQ(dirs_.List(), std::vector<std::string>{D(0)});
}

}  // namespace
}  // namespace sealdesk
