#pragma once
// Appseal's outputs, the signature and its side copy, go through the
// platform's one write-then-rename (platform::ReplaceFile): a failed run never
// leaves a half-written or emptied signature behind, an existing file keeps its
// mode and owner, and a symbolic link keeps pointing at the rewritten file.

#include <cstdint>
#include <string>
#include <vector>

namespace appseal {

// Asked before the work is done, so that a run that could not deliver its
// output fails early: false for a folder or anything else that is not a
// regular file, for an existing file the user may not write, and for a
// folder where no new file can be made.
bool CanReplace(const std::string& target);

// Replaces the target with `bytes`; false when any step failed (the old file
// is then as it was).
bool ReplaceOutput(const std::string& target, const std::vector<uint8_t>& bytes);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace appseal
