#pragma once
// Which class stands for which calculator type byte, per model, and the factory
// that makes a variable object for a header received from the calculator. The
// table is data: every type byte has a row (most of them empty), and a per-type
// class joins by giving its row a creator in var_factory.cpp.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "link/common/model_profile.h"
#include "link/vars/calc_var.h"

namespace qwlink {

// What CreateVariable does with a type byte.
enum class FactoryRule : uint8_t {
  kUnknown,  // no class: the model's unknown-type failure
  kMake,     // the class is made
  kRefuse,   // a class exists but is not made from received headers (unknown-type failure)
  kNothing,  // S_OK with no object: the caller skips the entry
};

using VarCreator = std::unique_ptr<CCalcVar> (*)(const ModelProfile& profile);

struct VarClassInfo {
  std::string_view class_name;  // "CRealVar"; empty for a byte without a class
  std::string_view type_name;   // what GetTypeName answers: "Real"
  int32_t data_type = -1;       // the host's data-type value, -1 for none
  FactoryRule rule = FactoryRule::kUnknown;
  bool lock_on_create = false;  // protected programs arrive locked
  VarCreator create = nullptr;  // null until the class is built
};

class VarClassTable {
 public:
  VarClassTable(const ModelProfile& profile, HRESULT bad_machine, HRESULT bad_type);

  void Set(uint8_t type_byte, const VarClassInfo& info) { rows_[type_byte] = info; }
  void SetCreator(uint8_t type_byte, VarCreator create) { rows_[type_byte].create = create; }
  const VarClassInfo& Row(uint8_t type_byte) const { return rows_[type_byte]; }
  const ModelProfile& profile() const { return *profile_; }

  // The object for a type id received from a calculator of machine `machine`.
  // On failure, and for kNothing rows, `out` is left empty.
  HRESULT CreateVariable(uint32_t machine, uint32_t type_id, std::unique_ptr<CCalcVar>& out) const;
  HRESULT CreateVarForType(uint32_t machine, uint8_t type_byte, std::unique_ptr<CCalcVar>& out) const;

 private:
  const ModelProfile* profile_;
  HRESULT bad_machine_;
  HRESULT bad_type_;
  std::array<VarClassInfo, 256> rows_{};
};

const VarClassTable& MainVarClasses();
const VarClassTable& SecondVarClasses();
// The table of the model `profile` describes (by its calculator machine id).
const VarClassTable& VarClassesFor(const ModelProfile& profile);

// The factory of the model, as the transactions call it.
HRESULT CreateVariable(const ModelProfile& profile, uint32_t machine, uint32_t type_id,
                       std::unique_ptr<CCalcVar>& out);
HRESULT CreateVarForType(const ModelProfile& profile, uint32_t machine, uint8_t type_byte,
                         std::unique_ptr<CCalcVar>& out);

// A creator for class T (constructed from the profile), for table rows.
template <class T>
std::unique_ptr<CCalcVar> MakeVar(const ModelProfile& profile) {
  return std::make_unique<T>(profile);
}

}  // namespace qwlink
