/*
 * Splits the arguments into option letters and three operands. ParseCommandLine calls GetOption
 * until it returns -1; the OptionScan they share keeps the argument and the place within a group
 * of letters between calls, and the operands start at the index it ends on. From "-vl20" the calls
 * return v, then l with "20".
 */
#include "tools/appseal/command_line.h"

#include <limits>

namespace appseal {

const char kUsageText[] =
    "Version 1.2\n\nUsage: appseal [flags] keyfile infile sigfile\n"
    "           -l n  the length of a fixed-length signature\n"
    "           -v    verbose - print unsigned hash\n"
    "           -x    exclude existing signature at end of file\n"
    "-x option requires -l n to be specified so it knows length of existing\n"
    "signature at end of file\n";

const char kBadOptionText[] = "get command line option: Invalid argument\n";

int GetOption(OptionScan& scan, std::span<const std::string> args, std::string_view optstring,
              std::string* optarg) {
  if (scan.pos == 0) {
    if (scan.index >= args.size()) return -1;
    const std::string& arg = args[scan.index];
    if (arg.empty() || arg[0] != '-') return -1;
    // Both forms end the options and are themselves skipped, so "--verbose" is passed over whole,
    // not read as letters.
    if (arg == "-" || arg.starts_with("--")) {
      ++scan.index;
      return -1;
    }
    scan.pos = 1;
  }
  const std::string& arg = args[scan.index];
  const char letter = arg[scan.pos++];
  const bool groupDone = scan.pos >= arg.size();
  auto nextArgument = [&scan] {
    ++scan.index;
    scan.pos = 0;
  };
  // A colon is only a marker in optstring, so it must not be found there as an option letter.
  const std::size_t at = letter == ':' ? std::string_view::npos : optstring.find(letter);
  if (at == std::string_view::npos) {
    if (groupDone) nextArgument();
    return '?';
  }
  if (at + 1 < optstring.size() && optstring[at + 1] == ':') {
    if (!groupDone) {
      *optarg = arg.substr(scan.pos);
      nextArgument();
      return letter;
    }
    nextArgument();
    // A missing argument is returned as a bad option; one that is there is taken even if it starts
    // with '-'.
    if (scan.index >= args.size()) return '?';
    *optarg = args[scan.index];
    nextArgument();
    return letter;
  }
  if (groupDone) nextArgument();
  return letter;
}

namespace {

// A plain decimal count; anything else is a usage error rather than a
// silently different length.
std::optional<int32_t> ParseLength(const std::string& text) {
  // Ten digits hold the largest int32_t, 2147483647, and keep value far below the int64_t limit;
  // leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return int32_t(value);
}

}  // namespace

std::optional<Options> ParseCommandLine(std::span<const std::string> args, std::ostream& err) {
  Options options;
  OptionScan scan;
  bool lengthValid = true;
  std::string optarg;
  for (int letter; (letter = GetOption(scan, args, "xvl:", &optarg)) != -1;) {
    switch (letter) {
      case 'x': options.exclude = true; break;
      case 'v': options.verbose = true; break;
      case 'l': {
        const std::optional<int32_t> length = ParseLength(optarg);
        // Each -l replaces both the value and the validity of an earlier one, so the last one
        // decides.
        lengthValid = length.has_value();
        options.signatureLength = length.value_or(0);
        break;
      }
      default: err << kBadOptionText; break;
    }
  }
  const std::span<const std::string> operands = args.subspan(scan.index);
  // A length of 0 counts as none given, so -x with -l 0 is refused too.
  if (operands.size() != 3 || !lengthValid || (options.exclude && options.signatureLength == 0)) {
    return std::nullopt;
  }
  options.keyPath = operands[0];
  options.inputPath = operands[1];
  options.signaturePath = operands[2];
  return options;
}

}  // namespace appseal
