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
        return FatalError(platform::Result::Fail(msg::kUnrecognizedOption + std::string(arg)), err);
      continue;
    }
    name = SplitFileName(arg);
  }
  if (name.name.empty()) return FatalError(platform::Result::Fail(msg::kNoFileName), err);
  // A cut name would find whatever file the shorter name happens to match.
  if (!name.whole) return FatalError(platform::Result::Fail(msg::kCannotOpenInput), err);

  std::filesystem::path file;
  if (auto r = FindFile(name.Joined(), base, file); !r.ok()) return FatalError(r, err);
  try {
    if (auto r = PadHexFile(file); !r.ok()) return FatalError(r, err);
  } catch (const std::bad_alloc&) {  // a file far too large to be an application
    return FatalError(platform::Result::Fail(msg::kNoMemory), err);
  }
  return kExitOk;
}

}  // namespace padhex
