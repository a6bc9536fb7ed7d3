#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using platform::FileKind;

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
    EXPECT_TRUE(platform::ReadWholeText(path, &s).ok()) << path;
    return s;
  }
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
  platform::UniqueFd rd(fds[0]), wr(fds[1]);
  EXPECT_EQ(platform::KindOf(file.Get()), FileKind::Disk);
  EXPECT_EQ(platform::KindOf(null.Get()), FileKind::CharacterDevice);
  EXPECT_EQ(platform::KindOf(rd.Get()), FileKind::Pipe);
  EXPECT_EQ(platform::KindOf(wr.Get()), FileKind::Pipe);
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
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
  platform::FileStatus s = platform::ReadWholeFile(P("missing.q5p"), &bytes);
  EXPECT_EQ(s.error, ENOENT);
  EXPECT_EQ(s.Hr(), STG_E_FILENOTFOUND);
  EXPECT_NE(s.message.find("missing.q5p"), std::string::npos) << s.message;
  EXPECT_NE(s.message.find("No such file"), std::string::npos) << s.message;

  s = platform::ReadWholeFile(dir_.string(), &bytes);
  EXPECT_EQ(s.error, EISDIR);

  const std::string data(100000, '\xA5');
  ASSERT_TRUE(platform::ReplaceFile(P("big"), data).ok());
  EXPECT_EQ(Read(P("big")), data);
  s = platform::ReadWholeFile(P("big"), &bytes, 1000);
  EXPECT_EQ(s.error, EFBIG);
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(platform::ReadWholeFile("/dev/null", &bytes).ok());
  EXPECT_TRUE(bytes.empty());
}

TEST_F(FilesTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
  ASSERT_TRUE(platform::ReplaceFile(P("state.clc"), std::string_view("old contents")).ok());
  platform::FileStatus s = platform::ReplaceFileWith(P("state.clc"), [](int fd) {
    const uint8_t half[] = {'n', 'e', 'w'};
    EXPECT_TRUE(platform::WriteAll(fd, half, "state.clc").ok());
    return platform::FileStatus::Fail(ENOSPC, "Cannot write", "state.clc");
  });
  EXPECT_EQ(s.error, ENOSPC);
  EXPECT_EQ(s.Hr(), STG_E_MEDIUMFULL);
  EXPECT_EQ(Read(P("state.clc")), "old contents");
  EXPECT_EQ(Entries(), 1u);

  // A folder that does not exist: nothing is created anywhere.
  s = platform::ReplaceFile(P("nofolder/x.clc"), std::string_view("x"));
  EXPECT_EQ(s.error, ENOENT);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FilesTest, ReplaceKeepsTheModeFollowsLinksAndRefusesSpecialFiles) {
  ASSERT_TRUE(platform::ReplaceFile(P("tool.sh"), std::string_view("v1")).ok());
  ASSERT_EQ(::chmod(P("tool.sh").c_str(), 0751), 0);
  ASSERT_TRUE(platform::ReplaceFile(P("tool.sh"), std::string_view("v2")).ok());
  struct stat st;
  ASSERT_EQ(::stat(P("tool.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(Read(P("tool.sh")), "v2");

  fs::create_symlink("tool.sh", dir_ / "link.sh");
  ASSERT_TRUE(platform::ReplaceFile(P("link.sh"), std::string_view("v3")).ok());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.sh"));
  EXPECT_EQ(Read(P("tool.sh")), "v3");

  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  platform::FileStatus s = platform::ReplaceFile(P("fifo"), std::string_view("x"));
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find("pipe"), std::string::npos) << s.message;
  EXPECT_EQ(platform::KindOfPath(P("fifo")), FileKind::Pipe);
  EXPECT_EQ(Entries(), 3u);
}

TEST_F(FilesTest, MakeDirectoriesCreatesParentsAndRefusesAFileInTheWay) {
  EXPECT_TRUE(platform::MakeDirectories(P("a/b/c")).ok());
  EXPECT_EQ(platform::KindOfPath(P("a/b/c")), FileKind::Directory);
  ASSERT_TRUE(platform::ReplaceFile(P("plain"), std::string_view("x")).ok());
  EXPECT_FALSE(platform::MakeDirectories(P("plain/sub")).ok());
}

}  // namespace
