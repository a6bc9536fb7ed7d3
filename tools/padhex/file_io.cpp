#include "tools/padhex/file_io.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace padhex {

platform::Result ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& out) {
  // Never waits (a FIFO has no writer to wait for) and reads disk files only.
  const platform::Result st = platform::ReadWholeFile(file.string(), platform::UserFile::kApplication, &out);
  if (st.ok()) return {};
  // A folder has always been a file that cannot be opened.
  if (st.code() == EINVAL) return platform::Result::Fail(msg::kInputNotAFile);
  if (st.code() == EFBIG) return platform::Result::Fail(msg::kInputTooLarge);
  return platform::Result::Fail(msg::kCannotOpenInput);
}

platform::Result ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  // The file was just read, so it exists; one the user may not write stays,
  // and so does one in a folder where no new file can be made beside it.
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(file, ec);
  if (ec || ::access(target.c_str(), W_OK) != 0 || ::access(target.parent_path().c_str(), W_OK) != 0)
    return platform::Result::Fail(msg::kCannotOpenOutput);
  if (!platform::ReplaceFile(file.string(), bytes).ok()) return platform::Result::Fail(msg::kCannotWriteOutput);
  return {};
}

}  // namespace padhex
