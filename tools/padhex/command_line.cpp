#include <algorithm>
#include <new>

#include "tools/padhex/padhex.h"

namespace padhex {

namespace {

// The one option there is; it is accepted and changes nothing.
bool IsWhatOption(std::string_view rest) {
  constexpr std::string_view kWhat = "what";
  return rest.size() == kWhat.size() &&
         std::equal(rest.begin(), rest.end(), kWhat.begin(),
                    [](char c, char w) { return (c | 0x20) == w; });
}

}  // namespace

int RunPadhex(std::span<const std::string_view> args, std::ostream& err,
              const std::filesystem::path& base) {
  if (args.empty()) {
    err << msg::kUsage << std::flush;
    return kExitUsage;
  }
  FileName name;
  for (std::string_view arg : args) {
    if (arg.starts_with('-')) {
      if (!IsWhatOption(arg.substr(1)))
        return FatalError(Error{msg::kUnrecognizedOption + std::string(arg), std::nullopt}, err);
      continue;
    }
    name = SplitFileName(arg);
  }
  if (name.name.empty()) return FatalError(Error{msg::kNoFileName, std::nullopt}, err);

  std::filesystem::path file;
  if (auto e = FindFile(name.Joined(), base, file)) return FatalError(*e, err);
  try {
    if (auto e = PadHexFile(file)) return FatalError(*e, err);
  } catch (const std::bad_alloc&) {  // a file far too large to be an application
    return FatalError(Error{msg::kNoMemory, std::nullopt}, err);
  }
  return kExitOk;
}

}  // namespace padhex
