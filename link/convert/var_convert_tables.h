#pragma once
// The per-model rows of the value conversion: one table a model, read by
// var_convert.cpp.
#include <cstdint>
#include <span>
#include <string_view>

#include "link/common/model_profile.h"
#include "link/vars/var_factory.h"

namespace qwlink {

// How a host value becomes a variable value, and back.
enum class ValueKind : uint8_t {
  kReal,         // VT_R8
  kComplex,      // VT_ARRAY|VT_R8, exactly 2 doubles
  kRealList,     // VT_ARRAY|VT_R8, rows doubles
  kComplexList,  // VT_ARRAY|VT_R8, rows doubles (two per element)
  kMatrix,       // VT_ARRAY|VT_R8, rows x columns doubles
  kText,         // VT_BSTR
  kProgram,      // VT_BSTR (or the raw bytes of an assembly program); lock follows the IVar
  kStrings,      // VT_ARRAY|VT_BSTR (graph database)
  kSettings,     // VT_ARRAY|VT_BSTR; without one the defaults stay
  kCategorical,  // VT_ARRAY|VT_BSTR, one text per element
  kBytes,        // VT_ARRAY|VT_UI1, the IVar's size in bytes (application variable)
  kGroup,        // VT_ARRAY|VT_UI1, rows bytes, archived
  kFlashApp,     // any value: the name only
  kPicture,      // VT_DISPATCH picture, drawn into 96 x 64
  kNameOnly,     // the name only (fractions)
  kFraction,     // VarToIVar: VT_BSTR, the text form of the value
};

// IVarToVar: the class for a host type.
struct ConvertInRow {
  int32_t data_type;
  uint8_t type_byte;       // the class of this byte in the model's class table
  ValueKind kind;
  VarCreator create = nullptr;  // a class of its own instead of the table's
};

// VarToIVar: what a type name becomes.
struct ConvertOutRow {
  std::string_view type_name;
  int32_t data_type;
  ValueKind kind;
};

struct AccessRow {
  int32_t data_type;
  int32_t level;
};

struct ConversionModel {
  const ModelProfile* profile;
  std::string_view model_key;
  bool memory_types;  // memory types cross (main model) or only flash apps are archived
  std::span<const ConvertInRow> in;
  std::span<const ConvertOutRow> out;
  std::span<const AccessRow> access;
};

const ConversionModel& ConversionFor(const ModelProfile& profile);

}  // namespace qwlink
