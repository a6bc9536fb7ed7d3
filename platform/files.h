#pragma once
// Files as the tools use them: an owning descriptor, what kind of file a
// descriptor is, free space, the one way to read a file a user named (never
// blocking, regular files only, bounded by what its format allows; messages
// name the file), and replacement by writing a temporary file and renaming it
// over the old one, so a failed write never leaves a half-written file behind.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"
#include "platform/result.h"
#include "platform/user_files.h"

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

// File operations return a platform::Result: on failure its code is the errno
// value and its message names the file, e.g.
// "Cannot open \"x.k5d\": No such file or directory".
// FileFailure builds that failure ("<what> \"<path>\": <strerror>"; an error
// value of 0 reads as EIO).
Result FileFailure(int error, std::string_view what, std::string_view path);

// Nearest standard failure value for an errno value (0 gives S_OK), e.g. for
// a file failure's code().
HRESULT HresultFromErrno(int error);

// open(2) with O_CLOEXEC added: for files written, locks, folders and
// devices. A file a user named is read through OpenForReading below.
Result OpenFile(const std::string& path, int flags, UniqueFd* out, mode_t mode = 0666);
// Bytes an unprivileged user may still write on the file system that holds fd
// (or path).
Result FreeSpace(int fd, uint64_t* bytes);
Result FreeSpaceAt(const std::string& path, uint64_t* bytes);
// Writes all bytes, across short writes and interruptions; `path` only names
// the file in the message.
Result WriteAll(int fd, std::span<const uint8_t> bytes, std::string_view path);
// ---- Files a user named ----
// The one way to read a file whose name came from a user or a setting. The
// file is opened without waiting (O_NONBLOCK: a FIFO with no writer or a
// terminal would otherwise hang the caller in open or read), and anything
// but a regular file -- a FIFO, a device, a socket, a directory -- is refused
// before a byte is read, as is a file larger than `kind` allows
// (platform/user_files.h); every message names the file. The error values
// sort the refusals: EISDIR for a directory, EINVAL for any other file that
// is no disk file, EFBIG for one too large; anything else comes from open.
// On success the descriptor blocks again as usual and *size (when given) is
// the file's size.
Result OpenForReading(const std::string& path, UserFile kind, UniqueFd* out, uint64_t* size = nullptr);
// The whole file through OpenForReading; a file that grows beyond its limit
// while it is read is refused too.
Result ReadWholeFile(const std::string& path, UserFile kind, std::vector<uint8_t>* out);
Result ReadWholeText(const std::string& path, UserFile kind, std::string* out);
// Creates a directory and its parents.
Result MakeDirectories(const std::string& dir);

// Replaces `path` with what `write` puts into a new file beside it,
// ".<name>.XXXXXX", which is renamed over the old file. The old file stays
// untouched unless every step succeeded. A symbolic link is followed and its
// target replaced; an existing file that is not a regular file (a device, a
// pipe) is refused. The new file keeps the old one's mode.
//
// A writer killed mid-save cannot remove its temporary file, so every save
// that succeeded also removes the temporaries of its own file name that such
// writers left. A live writer holds an flock on its temporary file from
// creation until after the rename (a killed one's lock died with it); one
// that no lock holds is stale, except an empty one younger than a minute,
// which may belong to a writer between creating and locking it. Other
// names, other users' files and anything but a regular file stay.
Result ReplaceFileWith(const std::string& path,
                           const std::function<Result(int fd)>& write);
Result ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);
Result ReplaceFile(const std::string& path, std::string_view text);

}  // namespace platform
