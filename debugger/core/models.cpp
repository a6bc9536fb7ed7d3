/*
 * Keeps the table of models, finds a row by key or code, and formats the version text. Look-ups
 * return pointers into a constant table that lasts as long as the program, or null without a
 * match.
 */
#include "debugger/core/models.h"

#include <cstdio>

namespace calcdbg {

namespace {
constexpr ModelInfo kModels[] = {
    {"QWK5Plus", 158, 134, "QW-K5 Plus", "QW-K5 Plus Debugger File (*.k5d)", ".k5d", "QW-K5 Plus"},
    {"QWK5pg", 152, 135, "QW-K5 Plus Gilt Edition", "QW-K5 Gilt Edition Debugger File (*.k5gd)", ".k5gd",
     "QW-K5 Plus Gilt Edition"},
    {"QWK3", 178, 136, "QW-K3", "QW-K3 Debugger File (*.k3d)", ".k3d", "QW-K3"},
};
}  // namespace

std::span<const ModelInfo> Models() { return kModels; }

const ModelInfo* FindModel(std::string_view key) {
  for (const auto& m : kModels)
    if (m.key == key) return &m;
  return nullptr;
}

const ModelInfo* FindModelByCode(int32_t code) {
  for (const auto& m : kModels)
    if (m.code == code) return &m;
  return nullptr;
}

ProgramVersion GetProgramVersion() { return {}; }

std::string VersionText(const ProgramVersion& v) {
  char buf[64];
  // At most 18 fixed characters, three 11-character numbers and the zero byte, 52 in all, so the
  // text always fits.
  std::snprintf(buf, sizeof buf, "Version %d.%d (build %d)", v.major, v.minor, v.build);
  return buf;
}

}  // namespace calcdbg
