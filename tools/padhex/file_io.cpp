#include "tools/padhex/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace padhex {

namespace {

Error FileError(const char* message) { return Error{message, std::nullopt}; }

}  // namespace

Status ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& out) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; the
  // kind is then checked on what was opened, not on a name that may change.
  platform::UniqueFd fd;
  if (!platform::OpenFile(file.string(), O_RDONLY | O_NONBLOCK, &fd).ok()) return FileError(msg::kCannotOpenInput);
  // A folder has always been a file that cannot be opened.
  const platform::FileKind kind = platform::KindOf(fd.Get());
  if (kind == platform::FileKind::Directory) return FileError(msg::kCannotOpenInput);
  if (kind != platform::FileKind::Disk) return FileError(msg::kInputNotAFile);
  out.clear();
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError(msg::kCannotOpenInput);
    if (n == 0) return {};
    out.insert(out.end(), chunk, chunk + n);
  }
}

Status ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  // The file was just read, so it exists; one the user may not write stays,
  // and so does one in a folder where no new file can be made beside it.
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(file, ec);
  if (ec || ::access(target.c_str(), W_OK) != 0 || ::access(target.parent_path().c_str(), W_OK) != 0)
    return FileError(msg::kCannotOpenOutput);
  if (!platform::ReplaceFile(file.string(), bytes).ok()) return FileError(msg::kCannotWriteOutput);
  return {};
}

}  // namespace padhex
