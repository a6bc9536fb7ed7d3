/*
 * Checks whether an output path can be written, replaces it, and tells whether two paths are one
 * file. CanReplace only looks at the current state, so ReplaceOutput can still fail afterwards and
 * its result counts.
 */
#include "tools/appseal/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.h"

namespace appseal {

bool CanReplace(const std::string& target) {
  std::error_code ec;
  // The platform replaces a symbolic link's target, so that is what is checked.
  const std::filesystem::path real = std::filesystem::weakly_canonical(target, ec);
  if (ec) return false;
  struct stat st {};
  if (stat(real.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || access(real.c_str(), W_OK) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  // A relative name without a folder part is checked against the current folder; making an entry
  // there takes both write and search permission.
  const std::filesystem::path folder = real.has_parent_path() ? real.parent_path() : ".";
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool ReplaceOutput(const std::string& target, const std::vector<uint8_t>& bytes) {
  return platform::ReplaceFile(target, bytes).ok();
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace appseal
