#include "tools/padhex/file_io.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace padhex {

namespace {

Error FileError(const char* message) { return Error{message, std::nullopt}; }

}  // namespace

Status ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& out) {
  // Never waits (a FIFO has no writer to wait for) and reads disk files only.
  const platform::FileStatus st = platform::ReadWholeFile(file.string(), platform::UserFile::kApplication, &out);
  if (st.ok()) return {};
  // A folder has always been a file that cannot be opened.
  if (st.error == EINVAL) return FileError(msg::kInputNotAFile);
  if (st.error == EFBIG) return FileError(msg::kInputTooLarge);
  return FileError(msg::kCannotOpenInput);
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
