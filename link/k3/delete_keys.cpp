#include "link/k3/delete_keys.h"

#include "link/common/link_errors.h"

namespace qwlink {

namespace {

// qw_data_types values the deletion treats apart.
constexpr int32_t kEquation = 13;
constexpr int32_t kPicture = 26;
constexpr int32_t kRealList = 30;
constexpr int32_t kReal = 32;
constexpr int32_t kConstant = 53;

constexpr size_t kMaxNameChars = 8;
constexpr std::string_view kTheta = "_theta_";

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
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

// "_down" once less than the digit at `index` of the name; none when there is
// no digit there or it is 1 or less.
std::string Downs(std::string_view name, size_t index) {
  std::string out;
  if (index >= name.size() || name[index] < '0' || name[index] > '9') return out;
  for (int d = name[index] - '0'; d > 1; --d) out += "_down";
  return out;
}

}  // namespace

HRESULT K3DeleteKeyStrings(int32_t dataType, std::string_view name, std::vector<std::string>& out) {
  out.clear();
  if (name.empty()) return LINK_E_NO_NAME;
  const std::string upper = Upper(name);
  std::vector<std::string> keys = {"_quit", "_clear", "_clear"};

  if (dataType == kConstant) {
    if (!IsCalculatorName(upper)) return LINK_E_BAD_NAME;
    keys.push_back(Pasted(upper) + "_enter");
    out = std::move(keys);
    return S_OK;
  }

  std::string prefix;
  std::string rest;
  const bool function_real = dataType == kReal && upper.rfind("Y_", 0) == 0;
  if (dataType == kPicture) {
    prefix = "_vars_down_down_down_enter" + Downs(upper, 3) + "_enter";
  } else if (dataType == kEquation || function_real) {
    prefix = "_vars_down_enter" + Downs(upper, 2) + "_enter";
  } else {
    if (!IsCalculatorName(upper)) return LINK_E_BAD_NAME;
    if (dataType == kRealList) prefix = "_cat L _enter ";
    rest = Pasted(upper);
  }
  keys.push_back("_cat D _down");
  keys.push_back("_enter " + prefix + rest + "_enter");
  out = std::move(keys);
  return S_OK;
}

}  // namespace qwlink
