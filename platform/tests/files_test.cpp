/*
 * Exercises the file layer on real files, FIFOs, sockets and links in a temporary folder. The
 * fixture gives each test an empty folder and removes it afterwards, and counting the folder's
 * entries shows whether a save left a temporary behind. Saves build the new contents in a
 * temporary beside the target, so one that fails or is killed leaves the old contents readable.
 * Such half-done saves are staged with a callback that returns an error, or with a forked child
 * that stops in the middle of writing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using platform::FileKind;

// The folder's name holds the process id and the test's name, which keeps test programs running
// side by side apart. SetUp removes the folder before making it, because files left by a crashed
// run with the same process id would upset the entry counts.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qw-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const char* name) const { return (dir_ / name).string(); }
  std::string Read(const std::string& path) {
    std::string s;
    EXPECT_TRUE(platform::ReadWholeText(path, platform::UserFile::kStateFile, &s).ok()) << path;
    return s;
  }
  // Counts direct entries only. Names that begin with a dot are included, which the tests need
  // because a save's temporary has such a name.
  size_t Entries() const { return std::distance(fs::directory_iterator(dir_), fs::directory_iterator()); }

  fs::path dir_;
};

TEST_F(FilesTest, TellsDiskFilesDevicesPipesAndFoldersApart) {
  ASSERT_TRUE(platform::ReplaceFile(P("a.k5d"), std::string_view("x")).ok());
  platform::UniqueFd file, null;
  ASSERT_TRUE(platform::OpenFile(P("a.k5d"), O_RDONLY, &file).ok());
  ASSERT_TRUE(platform::OpenFile("/dev/null", O_WRONLY, &null).ok());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Both ends get an owner at once, so a failing check further down cannot leak them.
  platform::UniqueFd rd(fds[0]), wr(fds[1]);
  EXPECT_EQ(platform::KindOf(file.Get()), FileKind::Disk);
  EXPECT_EQ(platform::KindOf(null.Get()), FileKind::CharacterDevice);
  EXPECT_EQ(platform::KindOf(rd.Get()), FileKind::Pipe);
  EXPECT_EQ(platform::KindOf(wr.Get()), FileKind::Pipe);
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  // Nobody has the FIFO's other end open, so its kind must be found without an open that waits for
  // a partner.
  EXPECT_EQ(platform::KindOfPath(P("fifo")), FileKind::Pipe);
  EXPECT_EQ(platform::KindOfPath(dir_.string()), FileKind::Directory);
  EXPECT_EQ(platform::KindOfPath(P("none")), FileKind::Missing);
  EXPECT_EQ(platform::KindOf(-1), FileKind::Missing);
}

TEST_F(FilesTest, ReportsFreeSpaceOfTheFilesOwnFileSystem) {
  platform::UniqueFd fd;
  ASSERT_TRUE(platform::OpenFile(dir_.string(), O_RDONLY | O_DIRECTORY, &fd).ok());
  uint64_t by_fd = 0, by_path = 0;
  ASSERT_TRUE(platform::FreeSpace(fd.Get(), &by_fd).ok());
  ASSERT_TRUE(platform::FreeSpaceAt(dir_.string(), &by_path).ok());
  EXPECT_GT(by_fd, 0u);
  // Same file system; other writers may change the figure a little in between.
  EXPECT_LT(by_fd > by_path ? by_fd - by_path : by_path - by_fd, uint64_t(1) << 30);
  EXPECT_FALSE(platform::FreeSpaceAt(P("none/deeper"), &by_path).ok());
}

TEST_F(FilesTest, ReadingAWholeFileNamesTheFileOnFailure) {
  std::vector<uint8_t> bytes;
  platform::Result s = platform::ReadWholeFile(P("missing.q5p"), platform::UserFile::kVariableFile, &bytes);
  EXPECT_EQ(s.code(), ENOENT);
  // A Result carries the plain errno value; turning it into an HRESULT is a separate step.
  EXPECT_EQ(platform::HresultFromErrno(s.code()), STG_E_FILENOTFOUND);
  EXPECT_NE(s.message().find("missing.q5p"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("No such file"), std::string::npos) << s.message();

  // The limit is the kind's: 64 KB for a cable settings file.
  const std::string data(100000, '\xA5');
  // 100000 bytes are more than the 64 KB for cable settings but within the limit for a state file,
  // so the same file passes as one kind and fails as the other.
  ASSERT_TRUE(platform::ReplaceFile(P("big"), data).ok());
  EXPECT_EQ(Read(P("big")), data);
  s = platform::ReadWholeFile(P("big"), platform::UserFile::kCableSettings, &bytes);
  EXPECT_EQ(s.code(), EFBIG);
  EXPECT_EQ(s.message(), "Cannot read \"" + P("big") + "\": too large for a cable settings file (more than 64 KB)");
  EXPECT_TRUE(bytes.empty());
  // An empty file is a success without bytes, so the result tells it from a failure and the vector
  // does not.
  ASSERT_TRUE(platform::ReplaceFile(P("empty"), std::string_view()).ok());
  ASSERT_TRUE(platform::ReadWholeFile(P("empty"), platform::UserFile::kCableSettings, &bytes).ok());
  EXPECT_TRUE(bytes.empty());
}

// A FIFO without a writer would hold an ordinary open for ever, /dev/zero a
// read until memory runs out; each is refused before a byte is read, and the
// message names the file and says what it is.
TEST_F(FilesTest, OnlyDiskFilesAreOpenedForReadingAndNothingWaits) {
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  // The link is followed: the refusal below names the character device behind it, not a link.
  fs::create_symlink("/dev/zero", dir_ / "zero");
  fs::create_directory(dir_ / "folder");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  platform::UniqueFd sock_fd(sock);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // strcpy checks no length itself. Strictly less than the array size leaves room for the closing
  // zero.
  ASSERT_LT(P("sock").size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, P("sock").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // No handler is set for SIGALRM, so its default action would end the whole test program;
  // alarm(0) further down cancels it.
  alarm(30);  // a read that blocks fails the test instead of hanging it
  const struct {
    const char* name;
    int error;
    const char* what;
  } cases[] = {
      {"fifo", EINVAL, "it is a pipe, not a disk file"},
      {"zero", EINVAL, "it is a character device, not a disk file"},
      {"folder", EISDIR, "it is a directory, not a disk file"},
      {"sock", EINVAL, "it is a socket, not a disk file"},
  };
  for (const auto& c : cases) {
    platform::UniqueFd fd;
    platform::Result s = platform::OpenForReading(P(c.name), platform::UserFile::kStateFile, &fd);
    EXPECT_EQ(s.code(), c.error) << c.name;
    EXPECT_EQ(s.message(), "Cannot read \"" + P(c.name) + "\": " + c.what);
    EXPECT_FALSE(fd) << c.name;
    std::vector<uint8_t> bytes;
    // The whole-file read must meet the same refusal, here with another kind of file, and leave
    // its output empty.
    s = platform::ReadWholeFile(P(c.name), platform::UserFile::kOsImage, &bytes);
    EXPECT_EQ(s.code(), c.error) << c.name;
    EXPECT_TRUE(bytes.empty()) << c.name;
  }
  alarm(0);
  EXPECT_EQ(platform::KindOfPath(P("fifo")), FileKind::Pipe);

  // A disk file opens, its size is told, and the descriptor blocks as usual.
  ASSERT_TRUE(platform::ReplaceFile(P("state.clc"), std::string_view("12345")).ok());
  platform::UniqueFd fd;
  uint64_t size = 0;
  ASSERT_TRUE(platform::OpenForReading(P("state.clc"), platform::UserFile::kStateFile, &fd, &size).ok());
  EXPECT_EQ(size, 5u);
  // If the open uses O_NONBLOCK to avoid waiting on a FIFO, the flag has to be cleared again, or
  // the caller would get a descriptor that behaves differently from an ordinary one.
  EXPECT_EQ(::fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(FilesTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
  ASSERT_TRUE(platform::ReplaceFile(P("state.clc"), std::string_view("old contents")).ok());
  // The callback writes three bytes to the descriptor it is given and then reports a full disk.
  // ReplaceFileWith must hand that error on and drop what was written.
  platform::Result s = platform::ReplaceFileWith(P("state.clc"), [](int fd) {
    const uint8_t half[] = {'n', 'e', 'w'};
    EXPECT_TRUE(platform::WriteAll(fd, half, "state.clc").ok());
    return platform::FileFailure(ENOSPC, "Cannot write", "state.clc");
  });
  EXPECT_EQ(s.code(), ENOSPC);
  EXPECT_EQ(platform::HresultFromErrno(s.code()), STG_E_MEDIUMFULL);
  EXPECT_EQ(Read(P("state.clc")), "old contents");
  EXPECT_EQ(Entries(), 1u);

  // A folder that does not exist: nothing is created anywhere.
  s = platform::ReplaceFile(P("nofolder/x.clc"), std::string_view("x"));
  EXPECT_EQ(s.code(), ENOENT);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FilesTest, ReplaceKeepsTheModeFollowsLinksAndRefusesSpecialFiles) {
  ASSERT_TRUE(platform::ReplaceFile(P("tool.sh"), std::string_view("v1")).ok());
  // 0751 is a mode that a newly created file would not get by default, so finding it afterwards
  // shows that it was carried over from the old file.
  ASSERT_EQ(::chmod(P("tool.sh").c_str(), 0751), 0);
  ASSERT_TRUE(platform::ReplaceFile(P("tool.sh"), std::string_view("v2")).ok());
  struct stat st;
  ASSERT_EQ(::stat(P("tool.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(Read(P("tool.sh")), "v2");

  fs::create_symlink("tool.sh", dir_ / "link.sh");
  ASSERT_TRUE(platform::ReplaceFile(P("link.sh"), std::string_view("v3")).ok());
  // The save goes to the link's target. Replacing the link itself would turn link.sh into a plain
  // file and leave tool.sh at v2.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.sh"));
  EXPECT_EQ(Read(P("tool.sh")), "v3");

  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  platform::Result s = platform::ReplaceFile(P("fifo"), std::string_view("x"));
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("pipe"), std::string::npos) << s.message();
  EXPECT_EQ(platform::KindOfPath(P("fifo")), FileKind::Pipe);
  // The three are tool.sh, link.sh and the FIFO, so the refused save left no temporary.
  EXPECT_EQ(Entries(), 3u);
}

// A child process that starts replacing `path`, writes half of it and stops
// there until it is killed; the call returns once the child is mid-save.
pid_t StartSaveThatStops(const std::string& path) {
  // The pipe carries one byte from child to parent, sent after the partial write, so its arrival
  // proves that the temporary exists.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    // Never returns: the child is killed mid-save.
    static_cast<void>(platform::ReplaceFileWith(path, [&](int fd) {
      const uint8_t half[] = {'h', 'a', 'l', 'f'};
      static_cast<void>(platform::WriteAll(fd, half, path));
      [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
      // Returning would let ReplaceFileWith finish or clean up the save. pause() comes back after
      // a handled signal, hence the loop.
      for (;;) ::pause();
      return platform::Result::Ok();
    }));
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  // The parent has closed its own write end by now, so a child that dies before sending gives end
  // of file, a count of 0, and not an endless wait.
  const ssize_t n = pid > 0 ? ::read(ready[0], &c, 1) : -1;
  ::close(ready[0]);
  return n == 1 ? pid : -1;
}

// SIGKILL cannot be caught, so the child has no chance to tidy up its temporary. Waiting for it
// ensures that it has ended and its descriptors are closed before the caller saves again.
void Kill(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(FilesTest, ASaveAfterASaveKilledMidwayLeavesOneFile) {
  ASSERT_TRUE(platform::ReplaceFile(P("state.clc"), std::string_view("old")).ok());
  alarm(30);
  const pid_t writer = StartSaveThatStops(P("state.clc"));
  ASSERT_GT(writer, 0);
  Kill(writer);
  alarm(0);
  ASSERT_EQ(Entries(), 2u);  // the killed save's temporary
  EXPECT_EQ(Read(P("state.clc")), "old");

  ASSERT_TRUE(platform::ReplaceFile(P("state.clc"), std::string_view("new")).ok());
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(Read(P("state.clc")), "new");
}

TEST_F(FilesTest, ASaveLeavesALiveWritersTemporaryAndOtherNamesAlone) {
  ASSERT_TRUE(platform::ReplaceFile(P("state.clc"), std::string_view("old")).ok());
  // Another file's temporary and names that only look like ours.
  for (const char* name : {".other.clc.Ab12Cd", ".state.clc.Ab12Cde", ".state.clc.Ab-2Cd", "state.clc.Ab12Cd"})
    ASSERT_TRUE(platform::ReplaceFile(P(name), std::string_view("x")).ok());
  ASSERT_EQ(::mkfifo(P(".state.clc.Fifo00").c_str(), 0600), 0);
  // Each name misses being a leftover of state.clc in one way: another target, seven closing
  // characters where six are expected, a dash among them, no leading dot. The last one has a
  // fitting name but is a FIFO.
  const std::set<std::string> others = {".other.clc.Ab12Cd", ".state.clc.Ab12Cde", ".state.clc.Ab-2Cd",
                                        "state.clc.Ab12Cd", ".state.clc.Fifo00"};
  alarm(30);
  const pid_t writer = StartSaveThatStops(P("state.clc"));
  ASSERT_GT(writer, 0);
  ASSERT_TRUE(platform::ReplaceFile(P("state.clc"), std::string_view("mine")).ok());
  // state.clc, the five other names and the temporary make 7. Removing a live writer's temporary
  // would break a save still in progress.
  EXPECT_EQ(Entries(), 1 + others.size() + 1);  // the live writer's temporary stays
  Kill(writer);
  alarm(0);
  // The writer is dead now, so this save clears its temporary away but still has to spare the five
  // other names.
  ASSERT_TRUE(platform::ReplaceFile(P("state.clc"), std::string_view("last")).ok());
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.insert(e.path().filename().string());
  std::set<std::string> want = others;
  want.insert("state.clc");
  EXPECT_EQ(left, want);
  EXPECT_EQ(Read(P("state.clc")), "last");
}

TEST_F(FilesTest, MakeDirectoriesCreatesParentsAndRefusesAFileInTheWay) {
  EXPECT_TRUE(platform::MakeDirectories(P("a/b/c")).ok());
  EXPECT_EQ(platform::KindOfPath(P("a/b/c")), FileKind::Directory);
  ASSERT_TRUE(platform::ReplaceFile(P("plain"), std::string_view("x")).ok());
  // A folder cannot be made beneath a plain file, so this must be reported and not passed over
  // because something of that name exists.
  EXPECT_FALSE(platform::MakeDirectories(P("plain/sub")).ok());
}

}  // namespace
