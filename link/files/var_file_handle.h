#pragma once
// An open file as the variable classes see it: written front to back after a
// rewind, or read from the current position to the end. The OS-backed kind
// wraps a file descriptor; the memory kind serves in-memory images and tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/user_files.h"

namespace qwlink {

class VarFileHandle {
 public:
  virtual ~VarFileHandle() = default;
  // Back to the start for a disk file; devices and pipes stay where they are.
  virtual HRESULT Rewind() = 0;
  // All of `bytes` or a failure (LINK_E_FILE_WRITE for a short write).
  virtual HRESULT Write(std::span<const uint8_t> bytes) = 0;
  // Everything from the current position to the end, but at most `max` bytes.
  virtual HRESULT ReadRest(size_t max, std::vector<uint8_t>& out) = 0;
};

// A failed or short write gives LINK_E_FILE_WRITE.
HRESULT WriteFileChecked(VarFileHandle& file, const void* bytes, size_t count);

class FdFile final : public VarFileHandle {
 public:
  // Borrows `fd`, or owns and closes it when `owns` is set.
  explicit FdFile(int fd, bool owns = false) : fd_(fd), owns_(owns) {}
  ~FdFile() override;
  FdFile(const FdFile&) = delete;
  FdFile& operator=(const FdFile&) = delete;

  // Opens `path` for reading as a `kind` (platform::OpenForReading: never
  // blocks, disk files only); fails with the OS error, a file that is no disk
  // file with STG_E_NOTFILEBASEDSTORAGE and one too large with
  // LINK_E_NOT_VAR_FILE.
  static HRESULT OpenForRead(const std::string& path, platform::UserFile kind, std::unique_ptr<FdFile>& out);

  HRESULT Rewind() override;
  HRESULT Write(std::span<const uint8_t> bytes) override;
  HRESULT ReadRest(size_t max, std::vector<uint8_t>& out) override;
  int fd() const { return fd_; }

 private:
  int fd_;
  bool owns_;
};

class MemoryFile final : public VarFileHandle {
 public:
  MemoryFile() = default;
  explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  HRESULT Rewind() override;
  HRESULT Write(std::span<const uint8_t> bytes) override;
  HRESULT ReadRest(size_t max, std::vector<uint8_t>& out) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t pos() const { return pos_; }
  void set_pos(size_t pos) { pos_ = pos; }
  // Writes that would take the file beyond `limit` bytes write what fits and fail.
  void set_write_limit(size_t limit) { write_limit_ = limit; }
  // Behaves like a pipe: Rewind leaves the position.
  void set_unseekable(bool on) { unseekable_ = on; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  size_t write_limit_ = SIZE_MAX;
  bool unseekable_ = false;
};

}  // namespace qwlink
