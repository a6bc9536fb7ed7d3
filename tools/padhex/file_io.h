#pragma once
// Whole-file reads and the write-then-rename replacement of a file.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tools/padhex/padhex.h"

namespace padhex {

// False when the file cannot be opened, is no regular file or cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& out);

// Replaces the file (a symbolic link's target) with `bytes`: they go to a
// temporary file in the same folder, which is synced and then renamed over the
// file, so the old content survives any failure. Keeps the file's permissions.
Status ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace padhex
