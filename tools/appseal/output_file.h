#pragma once
// Outputs are written to a temporary file beside the target and renamed over
// it, so a failed run never leaves a half-written or emptied signature behind.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace appseal {

class PendingFile {
 public:
  // Creates the temporary file; none when the target cannot be written.
  static std::optional<PendingFile> Create(const std::string& target);
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();  // removes the temporary file unless committed

  // Writes the bytes and renames the file over the target.
  bool Commit(const std::vector<uint8_t>& bytes);

 private:
  PendingFile(std::string target, std::string temp, int fd);
  std::string target_, temp_;
  int fd_ = -1;
};

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace appseal
