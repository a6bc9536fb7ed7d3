#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace platform {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  // Linux releases the descriptor even when close fails; never retry.
  return rc == 0 || errno == EINTR ? 0 : errno;
}

namespace {

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Disk;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISCHR(mode)) return FileKind::CharacterDevice;
  if (S_ISBLK(mode)) return FileKind::BlockDevice;
  if (S_ISFIFO(mode)) return FileKind::Pipe;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

std::string DirName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Cannot read "<path>": <why>", with an errno value for callers that sort failures.
Result Refused(int error, std::string_view path, std::string_view why) {
  return Result::Fail("Cannot read \"" + std::string(path) + "\": " + std::string(why), error);
}

std::string SizeText(uint64_t bytes) {
  if (bytes >= (uint64_t(1) << 20) && bytes % (uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= (uint64_t(1) << 10) && bytes % (uint64_t(1) << 10) == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

Result TooLarge(std::string_view path, UserFile kind) {
  const UserFileFacts& facts = FactsOf(kind);
  return Refused(EFBIG, path, "too large for " + std::string(facts.what) + " (more than " + SizeText(facts.limit) + ")");
}

Result NotADiskFile(std::string_view path, mode_t mode) {
  return Refused(S_ISDIR(mode) ? EISDIR : EINVAL, path,
                 std::string("it is a ") + FileKindName(KindOfMode(mode)) + ", not a disk file");
}

// ".<base>." and six letters or digits: a temporary file of ReplaceFileWith.
bool IsTemporaryOf(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + 8 || name[0] != '.' || name.substr(1, base.size()) != base ||
      name[base.size() + 1] != '.')
    return false;
  for (char c : name.substr(base.size() + 2))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Removes the temporaries of `base` in `dir` that no writer holds: their
// writer was killed (a lock dies with its process). The folder's exclusive
// lock keeps out writers that have created a temporary but not locked it
// yet (they hold the folder shared meanwhile); when one is there, the
// cleaning waits for the next save.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  UniqueFd folder;
  if (!OpenFile(dir, O_RDONLY | O_DIRECTORY, &folder).ok() || flock(folder.Get(), LOCK_EX | LOCK_NB) != 0) return;
  const int listed = fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return;
  DIR* d = fdopendir(listed);
  if (!d) {
    ::close(listed);
    return;
  }
  const uid_t me = geteuid();
  while (const dirent* e = readdir(d)) {
    if (!IsTemporaryOf(e->d_name, base)) continue;
    UniqueFd fd(openat(folder.Get(), e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat st, named;
    if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live writer's
    // Still the file that was locked, not one put under the name since.
    if (fstatat(folder.Get(), e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != st.st_ino ||
        named.st_dev != st.st_dev)
      continue;
    unlinkat(folder.Get(), e->d_name, 0);
  }
  closedir(d);
}

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

}  // namespace

FileKind KindOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return FileKind::Missing;
  return KindOfMode(st.st_mode);
}

FileKind KindOfPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileKind::Missing;
  return KindOfMode(st.st_mode);
}

const char* FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Missing: return "missing";
    case FileKind::Disk: return "disk file";
    case FileKind::Directory: return "directory";
    case FileKind::CharacterDevice: return "character device";
    case FileKind::BlockDevice: return "block device";
    case FileKind::Pipe: return "pipe";
    case FileKind::Socket: return "socket";
    case FileKind::Other: return "special file";
  }
  return "special file";
}

HRESULT HresultFromErrno(int error) {
  switch (error) {
    case 0: return S_OK;
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case ENOMEM: return E_OUTOFMEMORY;
    case EINVAL: return E_INVALIDARG;
    case EIO: return STG_E_WRITEFAULT;
    default: return E_FAIL;
  }
}

Result FileFailure(int error, std::string_view what, std::string_view path) {
  if (error == 0) error = EIO;
  return Result::Fail(std::string(what) + " \"" + std::string(path) + "\": " + std::generic_category().message(error),
                      error);
}

Result OpenFile(const std::string& path, int flags, UniqueFd* out, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FileFailure(errno, "Cannot open", path);
  out->Reset(fd);
  return Result::Ok();
}

Result FreeSpace(int fd, uint64_t* bytes) {
  struct statvfs vfs;
  if (fstatvfs(fd, &vfs) != 0) return FileFailure(errno, "Cannot query the free space of", "fd " + std::to_string(fd));
  *bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
  return Result::Ok();
}

Result FreeSpaceAt(const std::string& path, uint64_t* bytes) {
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) != 0) return FileFailure(errno, "Cannot query the free space of", path);
  *bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
  return Result::Ok();
}

Result WriteAll(int fd, std::span<const uint8_t> bytes, std::string_view path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileFailure(errno, "Cannot write", path);
    }
    if (n == 0) return FileFailure(ENOSPC, "Cannot write", path);
    done += static_cast<size_t>(n);
  }
  return Result::Ok();
}

Result OpenForReading(const std::string& path, UserFile kind, UniqueFd* out, uint64_t* size) {
  out->Reset();
  // The kind is looked at before opening too: opening a device can have
  // effects of its own (a serial port raises its modem lines).
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileFailure(errno, "Cannot open", path);
  if (!S_ISREG(st.st_mode)) return NotADiskFile(path, st.st_mode);
  UniqueFd fd;
  if (Result s = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, &fd); !s.ok()) return s;
  // What was opened decides; the name may have been given to another file since.
  if (fstat(fd.Get(), &st) != 0) return FileFailure(errno, "Cannot read", path);
  if (!S_ISREG(st.st_mode)) return NotADiskFile(path, st.st_mode);
  if (uint64_t(st.st_size) > FactsOf(kind).limit) return TooLarge(path, kind);
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return FileFailure(errno, "Cannot read", path);
  if (size) *size = uint64_t(st.st_size);
  *out = std::move(fd);
  return Result::Ok();
}

Result ReadWholeFile(const std::string& path, UserFile kind, std::vector<uint8_t>* out) {
  out->clear();
  UniqueFd fd;
  uint64_t size = 0;
  if (Result s = OpenForReading(path, kind, &fd, &size); !s.ok()) return s;
  const uint64_t limit = FactsOf(kind).limit;
  out->reserve(static_cast<size_t>(size));
  // Read to the end rather than trust the size: a file may grow while it is read.
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      out->clear();
      return FileFailure(err, "Cannot read", path);
    }
    if (n == 0) break;
    if (uint64_t(out->size()) + uint64_t(n) > limit) {
      out->clear();
      return TooLarge(path, kind);
    }
    out->insert(out->end(), buf, buf + n);
  }
  return Result::Ok();
}

Result ReadWholeText(const std::string& path, UserFile kind, std::string* out) {
  std::vector<uint8_t> bytes;
  Result s = ReadWholeFile(path, kind, &bytes);
  out->assign(bytes.begin(), bytes.end());
  return s;
}

Result MakeDirectories(const std::string& dir) {
  if (dir.empty()) return Result::Ok();
  if (KindOfPath(dir) == FileKind::Directory) return Result::Ok();
  const std::string parent = DirName(dir);
  if (parent != dir) {
    if (Result s = MakeDirectories(parent); !s.ok()) return s;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    return FileFailure(errno, "Cannot create the folder", dir);
  if (KindOfPath(dir) != FileKind::Directory) return FileFailure(ENOTDIR, "Cannot create the folder", dir);
  return Result::Ok();
}

Result ReplaceFileWith(const std::string& path, const std::function<Result(int fd)>& write) {
  std::string target = path;
  struct stat st;
  bool exists = false;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    } else if (errno != ENOENT) {
      return FileFailure(errno, "Cannot replace", path);
    } else {
      // A dangling link: write the file the link names.
      char buf[4096];
      const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
      if (n <= 0) return FileFailure(errno, "Cannot replace", path);
      buf[n] = 0;
      target = buf[0] == '/' ? std::string(buf) : DirName(path) + "/" + buf;
    }
  }
  if (stat(target.c_str(), &st) == 0) {
    exists = true;
    if (!S_ISREG(st.st_mode)) {
      return Result::Fail("Cannot replace \"" + path + "\": it is a " + FileKindName(KindOfMode(st.st_mode)) +
                              ", not a disk file",
                          EINVAL);
    }
  } else if (errno != ENOENT) {
    return FileFailure(errno, "Cannot replace", path);
  }

  const std::string dir = DirName(target);
  std::string temp = dir + "/." + BaseName(target) + ".XXXXXX";
  // The temporary is locked from its first moment to after the rename, so a
  // later save tells it from one a killed writer left (RemoveStaleTemporaries).
  // Holding the folder shared covers the moment between creating and locking.
  UniqueFd folder;
  if (OpenFile(dir, O_RDONLY | O_DIRECTORY, &folder).ok()) {
    while (flock(folder.Get(), LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  const int raw = mkostemp(temp.data(), O_CLOEXEC);
  if (raw < 0) return FileFailure(errno, "Cannot write", path);
  UniqueFd fd(raw);
  // A second descriptor of the same open file keeps the lock after fd is
  // closed (fd is closed before the rename to learn of a late write error).
  flock(fd.Get(), LOCK_EX | LOCK_NB);
  UniqueFd lock(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
  folder.Reset();
  auto fail = [&](Result s) {
    fd.Reset();
    ::unlink(temp.c_str());
    return s;
  };

  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(fd.Get(), mode) != 0) return fail(FileFailure(errno, "Cannot write", path));
  if (exists && geteuid() == 0) {
    // Keep the owner when root rewrites someone else's file; not fatal.
    [[maybe_unused]] int ignored = fchown(fd.Get(), st.st_uid, st.st_gid);
  }
  if (Result s = write(fd.Get()); !s.ok()) return fail(s);
  if (fsync(fd.Get()) != 0) return fail(FileFailure(errno, "Cannot write", path));
  if (int err = fd.Close(); err != 0) return fail(FileFailure(err, "Cannot write", path));
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(FileFailure(errno, "Cannot replace", path));
  lock.Reset();

  // Make the rename itself durable; a failure here loses nothing.
  if (OpenFile(dir, O_RDONLY | O_DIRECTORY, &folder).ok()) fsync(folder.Get());
  folder.Reset();
  RemoveStaleTemporaries(dir, BaseName(target));
  return Result::Ok();
}

Result ReplaceFile(const std::string& path, std::span<const uint8_t> bytes) {
  return ReplaceFileWith(path, [&](int fd) { return WriteAll(fd, bytes, path); });
}

Result ReplaceFile(const std::string& path, std::string_view text) {
  return ReplaceFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace platform
