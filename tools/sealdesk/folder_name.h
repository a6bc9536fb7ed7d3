#pragma once
// One spelling of a folder, so that the server's list and the dialog's
// search-path check agree on when two folders are the same.
#include <string>
#include <string_view>

namespace sealdesk {

// Absolute, "." and ".." resolved lexically (links are not followed), no
// trailing separator; "" for an empty text.
std::string NormaliseFolder(std::string_view folder);

}  // namespace sealdesk
