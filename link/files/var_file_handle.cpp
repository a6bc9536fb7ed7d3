/*
 * Gives the variable code one way to write and read file bytes, whether they sit behind a file
 * descriptor or in a vector. A writer calls Rewind and then Write, and both kinds go on from their
 * current position. ReadRest takes what lies between that position and the end, up to a cap.
 */
#include "link/files/var_file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "link/common/link_errors.h"
#include "platform/files.h"

namespace qwlink {

HRESULT WriteFileChecked(VarFileHandle& file, const void* bytes, size_t count) {
  // Returns before `bytes` is looked at, so a null pointer is fine with a zero count.
  if (count == 0) return S_OK;
  HRESULT hr = file.Write(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), count));
  return FAILED(hr) ? LINK_E_FILE_WRITE : S_OK;
}

FdFile::~FdFile() {
  if (owns_ && fd_ >= 0) ::close(fd_);
}

// `out` is null after any failure. On success the descriptor moves from the UniqueFd to the
// FdFile, which then closes it.
HRESULT FdFile::OpenForRead(const std::string& path, platform::UserFile kind, std::unique_ptr<FdFile>& out) {
  out.reset();
  platform::UniqueFd fd;
  const platform::Result st = platform::OpenForReading(path, kind, &fd);
  if (st.code() == EISDIR || st.code() == EINVAL) return STG_E_NOTFILEBASEDSTORAGE;
  if (st.code() == EFBIG) return LINK_E_NOT_VAR_FILE;
  if (!st.ok()) return platform::HresultFromErrno(st.code());
  out = std::make_unique<FdFile>(fd.Release(), true);
  return S_OK;
}

HRESULT FdFile::Rewind() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return platform::HresultFromErrno(errno);
  // Seeking a pipe would fail, so these kinds report success without a seek.
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return S_OK;
  if (!S_ISREG(st.st_mode)) return STG_E_NOTFILEBASEDSTORAGE;
  if (::lseek(fd_, 0, SEEK_SET) < 0) return platform::HresultFromErrno(errno);
  return S_OK;
}

HRESULT FdFile::Write(std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since `done` would not move and the loop could spin forever.
    if (n <= 0) return LINK_E_FILE_WRITE;
    done += static_cast<size_t>(n);
  }
  return S_OK;
}

HRESULT FdFile::ReadRest(size_t max, std::vector<uint8_t>& out) {
  out.clear();
  uint8_t chunk[8192];
  while (out.size() < max) {
    // With a `max` of 10000 the first read asks for 8192 bytes and the next for at most 1808.
    size_t want = std::min(sizeof chunk, max - out.size());
    ssize_t n = ::read(fd_, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return platform::HresultFromErrno(errno);
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return S_OK;
}

HRESULT MemoryFile::Rewind() {
  if (!unseekable_) pos_ = 0;
  return S_OK;
}

HRESULT MemoryFile::Write(std::span<const uint8_t> bytes) {
  // With a limit of 10 and the position at 8, a 5-byte write stores 2 bytes, moves to 10 and
  // fails.
  size_t room = write_limit_ > pos_ ? write_limit_ - pos_ : 0;
  size_t n = std::min(room, bytes.size());
  if (bytes_.size() < pos_ + n) bytes_.resize(pos_ + n);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n),
            bytes_.begin() + static_cast<std::ptrdiff_t>(pos_));
  pos_ += n;
  return n == bytes.size() ? S_OK : LINK_E_FILE_WRITE;
}

HRESULT MemoryFile::ReadRest(size_t max, std::vector<uint8_t>& out) {
  // A position set past the end is pulled back to it and gives an empty result.
  size_t start = std::min(pos_, bytes_.size());
  size_t n = std::min(max, bytes_.size() - start);
  out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(start),
             bytes_.begin() + static_cast<std::ptrdiff_t>(start + n));
  pos_ = start + n;
  return S_OK;
}

}  // namespace qwlink
