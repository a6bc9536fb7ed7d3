#include "link/k3/delete_keys.h"

#include <algorithm>

#include "idl/var.h"
#include "link/common/link_errors.h"
#include "link/common/model_profile.h"
#include "link/convert/var_convert_tables.h"
#include "link/k3/k3_link_model.h"

namespace qwlink {

namespace {

constexpr size_t kMaxNameChars = 8;
constexpr std::string_view kTheta = "_theta_";

// A VARS submenu: the keys that open it from the home screen, and the names
// it lists (prefix, one digit, suffix; upper case), 1 to 9 and then 0.
struct VarsMenu {
  int32_t dataType;
  std::string_view opens;
  std::string_view prefix;
  std::string_view suffix;
};

constexpr VarsMenu kVarsMenus[] = {
    {QW_String, "_vars_enter", "STR", ""},
    {QW_Equation, "_vars_down_enter", "Y_", "_"},
    {QW_Gdb, "_vars_down_down_enter", "GDB", ""},
    {QW_Picture, "_vars_down_down_down_enter", "PIC", ""},
};

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// Real and categorical lists share their names (5D and the name), so both
// are named the same way.
bool IsList(int32_t dataType) { return dataType == QW_RealList || dataType == QW_CategoricalList; }

// The built-in lists "L_1_" to "L_6_" (5D 01 to 5D 06): the key of list n
// pastes exactly that name. A list of the host's own named "L1" (5D 'L' '1')
// is another variable, typed after the catalog's list marker. The marker, L
// and a digit name the built-in list only while no list of the host's has
// that name, so the keys never spell a built-in list that way. Empty for
// any other name.
std::string BuiltInListKey(std::string_view upper) {
  if (upper.size() == 4 && upper.starts_with("L_") && upper[2] >= '1' && upper[2] <= '6' && upper[3] == '_')
    return std::string("_l") + upper[2];
  return {};
}

// A real named "Y_..." is a function: the calculator keeps it as an equation.
bool IsFunctionReal(int32_t dataType, std::string_view upper) {
  return dataType == QW_RealNum && upper.starts_with("Y_");
}

const VarsMenu* MenuFor(int32_t dataType, std::string_view upper) {
  if (IsFunctionReal(dataType, upper)) dataType = QW_Equation;
  for (const VarsMenu& menu : kVarsMenus)
    if (menu.dataType == dataType) return &menu;
  return nullptr;
}

// A name as the calculator spells it: letters, digits and theta, at most 8
// of them. Upper-casing turns "_theta_" into "_THETA_", so both are taken.
bool IsCalculatorName(std::string_view name) {
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++chars) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      ++i;
      continue;
    }
    if (name.substr(i, kTheta.size()) != Upper(kTheta)) return false;
    i += kTheta.size();
  }
  return chars > 0 && chars <= kMaxNameChars;
}

// The key string's spelling of a checked name: theta by its key name, ended
// by a blank so the letters after it stay letters.
std::string Pasted(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    if (name[i] == '_') {
      out += "_theta ";
      i += kTheta.size();
    } else {
      out += name[i++];
    }
  }
  return out;
}

// The keys that select the menu's item for `upper` once the submenu is open:
// the list runs 1 to 9, then 0, so 0 is the tenth item. False when the menu
// does not list the name.
bool SelectItem(const VarsMenu& menu, std::string_view upper, std::string& keys) {
  if (upper.size() != menu.prefix.size() + 1 + menu.suffix.size() || !upper.starts_with(menu.prefix) ||
      !upper.ends_with(menu.suffix))
    return false;
  const char digit = upper[menu.prefix.size()];
  if (digit < '0' || digit > '9') return false;
  const int item = digit == '0' ? 9 : digit - '1';
  for (int i = 0; i < item; ++i) keys += "_down";
  return true;
}

}  // namespace

HRESULT K3DeleteKeyStrings(int32_t dataType, std::string_view name, std::vector<std::string>& out) {
  out.clear();
  if (name.empty()) return LINK_E_NO_NAME;
  const std::string upper = Upper(name);
  std::vector<std::string> keys = {"_quit", "_clear", "_clear"};

  if (dataType == QW_Constant) {
    if (!IsCalculatorName(upper)) return LINK_E_BAD_NAME;
    keys.push_back(Pasted(upper) + "_enter");
    out = std::move(keys);
    return S_OK;
  }

  std::string prefix;
  std::string rest;
  const std::string list_key = IsList(dataType) ? BuiltInListKey(upper) : std::string();
  if (const VarsMenu* menu = MenuFor(dataType, upper)) {
    prefix = std::string(menu->opens);
    if (!SelectItem(*menu, upper, prefix)) return LINK_E_BAD_NAME;
    prefix += "_enter";
  } else if (!list_key.empty()) {
    prefix = list_key;
  } else {
    if (!IsCalculatorName(upper)) return LINK_E_BAD_NAME;
    if (IsList(dataType)) prefix = "_cat L _enter ";
    rest = Pasted(upper);
  }
  keys.push_back("_cat D _down");
  keys.push_back("_enter " + prefix + rest + "_enter");
  out = std::move(keys);
  return S_OK;
}

bool K3Lists(const CDirectory& directory, int32_t dataType, std::string_view name) {
  if (IsFunctionReal(dataType, Upper(name))) dataType = QW_Equation;
  const ConversionModel& conversion = ConversionFor(SecondModel());
  const auto files = SecondFileTypes();
  // The host types an entry answers to: its type byte's (as a file names it
  // or the host sends it, so a protected program is both) and its class's. A
  // constant is an equation by its byte and answers only as a constant.
  const auto answers_to = [&](const CCalcVar& entry) {
    const uint8_t type_byte = static_cast<uint8_t>(entry.GetTypeId());
    const std::string type_name = entry.GetTypeName();
    if (dataType == QW_Constant || type_name == "Constant") return dataType == QW_Constant && type_name == "Constant";
    return std::any_of(files.begin(), files.end(),
                       [&](const FileTypeRow& r) { return r.typeByte == type_byte && r.dataType == dataType; }) ||
           std::any_of(conversion.in.begin(), conversion.in.end(),
                       [&](const ConvertInRow& r) { return r.type_byte == type_byte && r.data_type == dataType; }) ||
           std::any_of(conversion.out.begin(), conversion.out.end(),
                       [&](const ConvertOutRow& r) { return r.type_name == type_name && r.data_type == dataType; });
  };
  // Names are compared as the listing spells them: "L1" is not "L_1_".
  return std::any_of(directory.entries.begin(), directory.entries.end(), [&](const auto& entry) {
    return entry && SameText(entry->GetNameText(), name) && answers_to(*entry);
  });
}

}  // namespace qwlink
