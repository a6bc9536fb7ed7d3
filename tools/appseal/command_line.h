#pragma once
// The tool's own option scanner: it never reorders arguments and reports a
// bad option in the tool's own words, then carries on.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace appseal {

extern const char kUsageText[];
extern const char kBadOptionText[];

struct OptionScan {
  std::size_t index = 0;  // argument being scanned
  std::size_t pos = 0;    // letter within a group; 0 before the '-'
};

// Next option letter from args (the arguments after the program name), '?'
// for a letter not in optstring or a missing option argument, -1 when the
// options end; scan.index is then the first operand. A letter followed by
// ':' in optstring takes the rest of its group or the next argument.
int GetOption(OptionScan& scan, std::span<const std::string> args, std::string_view optstring,
              std::string* optarg);

struct Options {
  bool exclude = false;           // -x
  bool verbose = false;           // -v
  int32_t signatureLength = 0;    // -l n
  std::string keyPath, inputPath, signaturePath;
};

// Options and the three operands; none means the usage text applies. Bad
// option letters are reported on err as they are met.
std::optional<Options> ParseCommandLine(std::span<const std::string> args, std::ostream& err);

}  // namespace appseal
