#pragma once
// Files as the tools use them: an owning descriptor, what kind of file a
// descriptor is, free space, whole-file reads with a message that names the
// file, and replacement by writing a temporary file and renaming it over the
// old one, so a failed write never leaves a half-written file behind.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"

namespace platform {

// Owns a file descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes what is held and takes fd; the close result of the old one is lost,
  // so writers call Close() themselves.
  void Reset(int fd = -1);
  // Closes and reports the close result (0 or an errno value).
  int Close();

 private:
  int fd_ = -1;
};

enum class FileKind { Missing, Disk, Directory, CharacterDevice, BlockDevice, Pipe, Socket, Other };

FileKind KindOf(int fd);
// Follows symbolic links; Missing when nothing is there.
FileKind KindOfPath(const std::string& path);
const char* FileKindName(FileKind kind);

// The outcome of a file operation: 0 or the errno value, and a message that
// names the file, e.g. "Cannot open \"x.k5d\": No such file or directory".
struct FileStatus {
  int error = 0;
  std::string message;
  bool ok() const { return error == 0; }
  HRESULT Hr() const;

  static FileStatus Ok() { return {}; }
  static FileStatus Fail(int error, std::string_view what, std::string_view path);
};

// Nearest standard failure value for an errno value (0 gives S_OK).
HRESULT HresultFromErrno(int error);

// open(2) with O_CLOEXEC added.
FileStatus OpenFile(const std::string& path, int flags, UniqueFd* out, mode_t mode = 0666);
// Bytes an unprivileged user may still write on the file system that holds fd
// (or path).
FileStatus FreeSpace(int fd, uint64_t* bytes);
FileStatus FreeSpaceAt(const std::string& path, uint64_t* bytes);
// Writes all bytes, across short writes and interruptions; `path` only names
// the file in the message.
FileStatus WriteAll(int fd, std::span<const uint8_t> bytes, std::string_view path);
// Reads a whole file; refuses directories and files above `limit` bytes.
FileStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>* out,
                         size_t limit = size_t(1) << 30);
FileStatus ReadWholeText(const std::string& path, std::string* out,
                         size_t limit = size_t(1) << 30);
// Creates a directory and its parents.
FileStatus MakeDirectories(const std::string& dir);

// Replaces `path` with what `write` puts into a new file beside it. The old
// file stays untouched unless every step succeeded. A symbolic link is
// followed and its target replaced; an existing file that is not a regular
// file (a device, a pipe) is refused. The new file keeps the old one's mode.
FileStatus ReplaceFileWith(const std::string& path,
                           const std::function<FileStatus(int fd)>& write);
FileStatus ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);
FileStatus ReplaceFile(const std::string& path, std::string_view text);

}  // namespace platform
