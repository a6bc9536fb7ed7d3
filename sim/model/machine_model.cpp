/*
 * Holds one constant table of the calculator models and the lookups that read it. Models() hands
 * out the whole table, the two Find functions scan it for an equal key or code, and
 * FallbackModel() takes its first row. What they return points into the same static table, so it
 * stays valid for the whole run and a model can be compared by address.
 */
#include "sim/model/machine_model.h"

namespace sim {

namespace {

// Shared by the QWK5Plus and QWK5pg rows, so a change here moves both.
constexpr SystemRam kK5FamilyRam = {.op1 = 0x8478, .tableTop = 0xFE66, .bottomPointer = 0x982E};

// pageFlags is the flash size in pages of 0x4000 bytes: 0x80000 gives 32, 0x200000 gives 128.
// appStep must lead from appFirst to appLast, as in 105 down to 12 or 8 up to 15.
constexpr ModelInfo kModels[] = {
    {.key = "QWK5Plus",
     .code = 158,
     .sizes = {.flash = 0x80000, .ram = 0x8000, .pageFlags = 32},
     .appFirst = 21, .appLast = 12, .appStep = -1,
     .clearsZeroEntries = false,
     .appLoad = {.probe = 0x78000, .ifProbeSet = 0x7BFE0, .ifProbeClear = 0x79FE0, .count = 2,
                 .ramFlags = true, .ramCleared = 0x5C87, .ramMasked = 0x4A14},
     .lcdLeft = 24, .lcdTop = 45,
     .gateArrayBytes = 68,
     .giltChip = false,
     .systemMark = true,
     .cableProbe = 0x83,
     .keyScripts = true,
     .secondModel = false,
     .os = kK5FamilyRam},
    {.key = "QWK5pg",
     .code = 152,
     .sizes = {.flash = 0x200000, .ram = 0x20000, .pageFlags = 128},
     .appFirst = 105, .appLast = 12, .appStep = -1,
     .clearsZeroEntries = false,
     .appLoad = {.probe = 0x1F8000, .ifProbeSet = 0x1FBFE0, .ifProbeClear = 0x1F9FE0, .count = 16,
                 .ramFlags = true, .ramCleared = 0x5C87, .ramMasked = 0x4A14},
     .lcdLeft = 24, .lcdTop = 45,
     .gateArrayBytes = 136,
     .giltChip = true,
     .systemMark = true,
     .cableProbe = 0x83,
     .keyScripts = true,
     .secondModel = false,
     .os = kK5FamilyRam},
    {.key = "QWK3",
     .code = 178,
     .sizes = {.flash = 0x80000, .ram = 0x8000, .pageFlags = 32},
     .appFirst = 8, .appLast = 15, .appStep = +1,
     .clearsZeroEntries = true,
     .appLoad = {.probe = 0x78000, .ifProbeSet = 0x7BFE0, .ifProbeClear = 0x79FE0, .count = 2,
                 .ramFlags = false, .ramCleared = 0, .ramMasked = 0},
     .lcdLeft = 20, .lcdTop = 41,
     .gateArrayBytes = 68,
     .giltChip = false,
     .systemMark = false,
     .cableProbe = 0x73,
     .keyScripts = false,
     .secondModel = true,
     .os = {.op1 = 0x842B, .tableTop = 0xFE66, .bottomPointer = 0x9BBC}},
};

}  // namespace

std::span<const ModelInfo> Models() { return kModels; }

const ModelInfo* FindModel(std::string_view modelKey) {
  for (const ModelInfo& m : kModels)
    if (m.key == modelKey) return &m;
  return nullptr;
}

const ModelInfo* FindModelByCode(int32_t code) {
  for (const ModelInfo& m : kModels)
    if (m.code == code) return &m;
  return nullptr;
}

// Tied to row order: putting another row first changes what an unknown key is sized and shown as.
const ModelInfo& FallbackModel() { return kModels[0]; }

}  // namespace sim
