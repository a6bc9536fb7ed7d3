#pragma once
// MD5 of the application image: the raw bytes of a binary file, or the data
// bytes of an Intel HEX file's data records in file order.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/appseal/rabin_sign.h"

namespace appseal {

enum class InputMode { Binary, IntelHex };

// Case-sensitive, as the tool has always done it: ".bin" anywhere in the
// path means binary, else ".hex" means Intel HEX, else binary.
InputMode ChooseInputMode(std::string_view path);

// exclude / excludeLength: leave the last excludeLength + 1 bytes of a binary
// file out (an existing signature and the byte before it). No effect on HEX.
// An input that leaves no byte to hash (an empty file, one that -x leaves
// nothing of, a text without data records) is refused: its digest would be
// that of nothing, the same for every such file.
Digest HashInput(std::FILE* in, InputMode mode, bool exclude, int32_t excludeLength,
                 const std::string& path);

}  // namespace appseal
