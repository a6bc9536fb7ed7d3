#pragma once
// The whole signing run behind the command line, so that other programs can
// sign the same way and tests can run it in process; and the steps another
// program signs with. These are the library's boundary: the tool fails by
// exception inside (appseal_error.h), and nothing here lets one out. A
// failure's message is the text the tool prints for it, and its code the
// tool's exit code.

#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "tools/appseal/hash_input.h"
#include "tools/appseal/key_file.h"
#include "tools/appseal/rabin_sign.h"

namespace appseal {

struct RunSettings {
  // Where the side copy of the signature goes; the tool writes it in the
  // current directory.
  std::string sideFilePath = "testing.txt";
};

// args are the arguments after the program name. Returns the exit code;
// messages go to out (informational lines, arithmetic faults) and err.
int RunAppseal(std::span<const std::string> args, std::ostream& out, std::ostream& err,
               const RunSettings& settings = {});

// ParseKeyText: a key file's text, parsed and checked.
platform::Result ReadSigningKey(std::string_view text, const std::string& path, RabinKey* key);
// HashInput of a whole input, nothing excluded.
platform::Result HashApplication(std::FILE* in, InputMode mode, const std::string& path, Digest* digest);
// SignDigest.
platform::Result SignApplication(const Digest& digest, const RabinKey& key, Signature* signature);

}  // namespace appseal
