#pragma once
// Whole-file helpers: saving goes to a temporary file beside the target that is
// renamed over it only when everything was written, so a failed save never
// destroys the file that was there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "link/files/var_file_handle.h"

namespace qwlink {

// Runs `write` on a fresh temporary file next to `path` and renames it onto
// `path` when `write` succeeded and the data reached the disk; otherwise the
// temporary file is removed and `path` is left as it was.
HRESULT ReplaceFileWith(const std::string& path, const std::function<HRESULT(VarFileHandle&)>& write);
HRESULT WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

// Reads `path` as a `kind` (FdFile::OpenForRead); a file longer than its
// kind allows fails with LINK_E_NOT_VAR_FILE.
HRESULT ReadWholeFile(const std::string& path, platform::UserFile kind, std::vector<uint8_t>& out);

}  // namespace qwlink
