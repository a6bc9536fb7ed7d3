/*
 * Keeps the constant table of models and answers lookups by key or code with a linear search. The
 * pointers and the span it returns refer to static storage, so they stay valid and callers never
 * free them. CreateGatearray goes through the same lookup to choose a chip class.
 */
#include "sim/machine/machine_model.h"

#include "sim/hardware/gatearray.h"
#include "sim/hardware/gatearray1.h"

namespace {

// Values are positional and must follow the field order of ModelInfo.
constexpr ModelInfo kModels[] = {
    {"QWK5Plus", kModelK5Plus, {0x80000, 0x8000, 32}, 21, 12, -1, 24, 45, 68, false, true,
     134, "QW-K5 Plus", "QW-K5 Plus Debugger File (*.k5d)", ".k5d", "QW-K5 Plus",
     "QWK5PLUS.INC", "K5Xfer.K5Xfer", false},
    {"QWK5pg", kModelGilt, {0x200000, 0x20000, 128}, 105, 12, -1, 24, 45, 136, true, true,
     135, "QW-K5 Plus Gilt Edition", "QW-K5 Gilt Edition Debugger File (*.k5gd)", ".k5gd",
     "QW-K5 Plus Gilt Edition", "QWK5PLUS.INC", "K5Xfer.K5Xfer", false},
    {"QWK3", kModelK3, {0x80000, 0x8000, 32}, 8, 15, +1, 20, 41, 68, false, false,
     136, "QW-K3", "QW-K3 Debugger File (*.k3d)", ".k3d", "QW-K3",
     "QWK3.INC", "K3Xfer.K3Xfer", true},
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

std::unique_ptr<GatearrayBase> CreateGatearray(std::string_view modelKey) {
  const ModelInfo* model = FindModel(modelKey);
  if (!model) return nullptr;
  if (model->giltChip) return std::make_unique<Gatearray1>();
  // Two models share this class, so the key is passed on to it.
  return std::make_unique<Gatearray>(modelKey);
}
