#pragma once
// Padhex's own rules for its one file, on top of the platform's file helpers:
// the input must be a regular file, and a file the user may not write is not
// replaced behind their back.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tools/padhex/padhex.h"

namespace padhex {

// Reads the whole file. A FIFO or a device is refused before any read ("input
// is not a regular file."; it is opened without waiting for a writer); a
// folder or a file that cannot be opened or read gives "cannot open input file.".
platform::Result ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& out);

// Replaces the file with `bytes` through the platform's write-then-rename
// (platform::ReplaceFile): the old content survives any failure, a symbolic
// link's target is replaced, mode and owner are kept. A file that is missing
// or that the user may not write, or a folder where no file can be made,
// gives "cannot open output file."; a failed write "cannot write output file.".
platform::Result ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace padhex
