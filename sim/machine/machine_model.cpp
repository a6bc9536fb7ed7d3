#include "sim/machine/machine_model.h"

#include "sim/hardware/gatearray.h"
#include "sim/hardware/gatearray1.h"

namespace {

constexpr ModelInfo kModels[] = {
    {"QWK5Plus", kModelK5Plus, {0x80000, 0x8000, 32}, 21, 12, -1, 24, 45, 68},
    {"QWK5pg", kModelGilt, {0x200000, 0x20000, 128}, 105, 12, -1, 24, 45, 136},
    {"QWK3", kModelK3, {0x80000, 0x8000, 32}, 8, 15, +1, 20, 41, 68},
};

}  // namespace

const ModelInfo* FindModel(std::string_view modelKey) {
  for (const ModelInfo& m : kModels)
    if (m.key == modelKey) return &m;
  return nullptr;
}

std::unique_ptr<GatearrayBase> CreateGatearray(std::string_view modelKey) {
  const ModelInfo* model = FindModel(modelKey);
  if (!model) return nullptr;
  if (model->code == kModelGilt) return std::make_unique<Gatearray1>();
  return std::make_unique<Gatearray>(modelKey);
}
