/*
 * Holds the debugger's fixed table of models and finds rows in it by key, by the simulator's model
 * record or by a file's extension. The lookup by key returns null when nothing matches. The other
 * two always yield a row or abort, so their callers need no null check.
 */
#include "debugger/core/program/models.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace calcdbg {

namespace {

constexpr std::string_view kK5Programs = "Ram Program (*.q5?;*.k5?)";
constexpr std::string_view kK3Programs = "Ram Program (*.q3?;*.k3?)";
constexpr std::string_view kAllFiles = "All Files (*.*)";

// Write extensions in lower case: DebuggerModelOfFile lowers only the letters of the file's name,
// so a capital here would match nothing.
constexpr DebuggerModel kDebuggerModels[] = {
    {.key = "QWK5Plus",
     .template_resource = 134,
     .pauseItem = false,
     .new_name = "QW-K5 Plus",
     .filter = "QW-K5 Plus Debugger File (*.k5d)",
     .extension = ".k5d",
     .title = "QW-K5 Plus",
     .ramFilters = {kK5Programs, kK3Programs, kAllFiles},
     .osInclude = "QWK5PLUS.INC",
     .linkModule = "K5Xfer.K5Xfer",
     .goldRim = false,
     .blueBody = false},
    {.key = "QWK5pg",
     .template_resource = 135,
     .pauseItem = false,
     .new_name = "QW-K5 Plus Gilt Edition",
     .filter = "QW-K5 Gilt Edition Debugger File (*.k5gd)",
     .extension = ".k5gd",
     .title = "QW-K5 Plus Gilt Edition",
     .ramFilters = {kK5Programs, kK3Programs, kAllFiles},
     .osInclude = "QWK5PLUS.INC",
     .linkModule = "K5Xfer.K5Xfer",
     .goldRim = true,
     .blueBody = false},
    {.key = "QWK3",
     .template_resource = 136,
     .pauseItem = true,
     .new_name = "QW-K3",
     .filter = "QW-K3 Debugger File (*.k3d)",
     .extension = ".k3d",
     .title = "QW-K3",
     .ramFilters = {kK3Programs, kK5Programs, kAllFiles},
     .osInclude = "QWK3.INC",
     .linkModule = "K3Xfer.K3Xfer",
     .goldRim = false,
     .blueBody = true},
};

}  // namespace

std::span<const DebuggerModel> DebuggerModels() { return kDebuggerModels; }

const DebuggerModel* FindDebuggerModel(std::string_view key) {
  for (const DebuggerModel& m : kDebuggerModels)
    if (m.key == key) return &m;
  return nullptr;
}

const DebuggerModel& DebuggerFacts(const sim::ModelInfo& model) {
  const DebuggerModel* row = FindDebuggerModel(model.key);
  // Both tables are ours and row for row alike (a test holds them so).
  if (!row) std::abort();
  return *row;
}

const DebuggerModel& DebuggerModelOfFile(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // The dot must come after the last separator: in "dir.k3d/file" it stands at 3 and the slash at
  // 7, so the file has no extension.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view ext = path.substr(dot);
    for (const DebuggerModel& m : kDebuggerModels) {
      // Equal lengths keep the index below within both texts, and tell ".k5d" from ".k5gd" at
      // once.
      if (m.extension.size() != ext.size()) continue;
      bool same = true;
      for (size_t i = 0; i < ext.size() && same; ++i)
        same = std::tolower(static_cast<unsigned char>(ext[i])) == static_cast<unsigned char>(m.extension[i]);
      if (same) return m;
    }
  }
  return DebuggerFacts(FallbackModel());
}

// Empty braces take the defaults written in the struct, so a new version number is set there.
ProgramVersion GetProgramVersion() { return {}; }

std::string VersionText(const ProgramVersion& v) {
  char buf[64];
  // Fits: 18 fixed characters and three numbers of at most 11 make 51, plus the terminator.
  std::snprintf(buf, sizeof buf, "Version %d.%d (build %d)", v.major, v.minor, v.build);
  return buf;
}

}  // namespace calcdbg
