#pragma once
// The QW-K3 has no delete packet: a variable is deleted by pressing the keys a
// user would press in the calculator's delete menu. This builds those key
// strings (key_names.h grammar) from a variable's type and name.
//
// A name is pasted into a key string only when it is made of the
// calculator's own name characters; anything else could press keys of its
// own ("A_enter_clear") and is refused.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"

namespace qwlink {

// The key strings of one deletion, each sent as a key transaction of its own:
// "_quit", "_clear", "_clear", then for most types "_cat D _down", and last
// the string that picks the variable and deletes it (its result is the
// deletion's). `dataType` is the host's qw_data_types value, `name` the
// variable's name as the host gives it (upper-cased here).
// LINK_E_NO_NAME: empty name; LINK_E_BAD_NAME: a pasted name with other
// characters than A-Z, 0-9 and "_theta_", or longer than 8 characters.
HRESULT K3DeleteKeyStrings(int32_t dataType, std::string_view name, std::vector<std::string>& out);

}  // namespace qwlink
