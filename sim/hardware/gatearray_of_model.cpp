/*
 * Looks the key up in the model table and lets that entry's giltChip flag alone pick the class;
 * only Gatearray also receives the key.
 */
#include "sim/hardware/gatearray_of_model.h"

#include "sim/hardware/gatearray.h"
#include "sim/hardware/gatearray1.h"
#include "sim/model/machine_model.h"

namespace sim {

std::unique_ptr<GatearrayBase> CreateGatearray(std::string_view modelKey) {
  const ModelInfo* model = FindModel(modelKey);
  if (!model) return nullptr;
  if (model->giltChip) return std::make_unique<Gatearray1>();
  return std::make_unique<Gatearray>(modelKey);
}

}  // namespace sim
