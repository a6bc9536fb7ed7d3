#pragma once
// Values between host variables (IVar, idl/var.h) and the link module's own
// variable objects (CCalcVar), and the access gate that decides which types a
// client may move. Each model has one table of what it converts, in either
// direction, and of the access level each type needs (var_convert_tables.cpp).
#include <memory>
#include <string_view>

#include "idl/var.h"
#include "link/common/model_profile.h"
#include "link/vars/calc_var.h"
#include "platform/hresult.h"

namespace qwlink {

// The model key a module's conversions accept: "QWK5Plus" or "QWK3".
std::string_view ConversionModelKey(const ModelProfile& profile);

// Access levels: 0 until the privileged-client code is given, then 2.
inline constexpr int32_t kAccessUser = 0;
inline constexpr int32_t kAccessPrivileged = 2;

// S_OK when a client of `level` may move `var`'s type; E_ACCESSDENIED when it
// needs a higher level; LINK_E_BAD_TYPE for a type no client may move.
// Without a variable: S_OK from level 2 on, else E_ACCESSDENIED.
HRESULT CheckTypeAccess(const ModelProfile& profile, IVar* var, int32_t level);
// The level a type needs, or -1 when it has no row.
int32_t RequiredAccessLevel(const ModelProfile& profile, int32_t data_type);

// Host variable -> variable object of the model. On failure `out` is empty.
HRESULT IVarToVar(const ModelProfile& profile, IVar* var, std::string_view model_key,
                  std::unique_ptr<CCalcVar>& out);
// Variable object -> host variable (IVar::Create with the model key as device).
// Not const: asking an assembly program for its text switches it to its byte form.
HRESULT VarToIVar(const ModelProfile& profile, CCalcVar& var, IVar* target, std::string_view model_key);

}  // namespace qwlink
