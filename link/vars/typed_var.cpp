/*
 * Converts variable names to the name bytes of an entry header and back, and keeps a typed
 * variable's header, type id and text name in step. On encoding, list and program names are looked
 * up as tokens before ParseVarName sees them, so a built-in name is not stored as a user name.
 * Decoding only yields text and leaves the header alone.
 */
#include "link/vars/typed_var.h"

#include <algorithm>
#include <charconv>

#include "link/common/link_errors.h"

namespace qwlink {

namespace {
constexpr uint8_t kListPrefix = 0x5D;
constexpr uint8_t kThetaByte = 0x5B;
constexpr size_t kListNameMax = 5;
}  // namespace

// The name byte is an int so that a negative value can mean "none" while 0 remains a usable byte.
CTypedVar::CTypedVar(const ModelProfile& profile, uint8_t type_byte, int fixed_name_byte)
    : CFileVar(profile), m_fixedNameByte(fixed_name_byte) {
  SetTypeByte(type_byte);
  if (fixed_name_byte >= 0) m_header[kEntryNameOffset] = static_cast<uint8_t>(fixed_name_byte);
}

// The id is derived from the byte, so writing the header byte alone would leave m_typeId stale.
void CTypedVar::SetTypeByte(uint8_t type_byte) {
  m_header[kEntryTypeOffset] = type_byte;
  m_typeId = MakeTypeId(m_machine, type_byte);
}

void CTypedVar::TakeName(const NameField& field, std::string_view text) {
  // The whole field is copied, so no byte of a longer earlier name survives.
  std::copy(field.begin(), field.end(), m_header.begin() + kEntryNameOffset);
  m_name = std::string(text);
}

void CTypedVar::ApplyInitMemoryFlag(uint8_t flag) {
  if (!m_profile.has_archive) return;
  SetMemoryType((flag & kArchivedFlag) ? kArchivedFlag : 0);
}

const char* TableTokenName(const TokenSet& set, uint8_t prefix, uint8_t second) {
  for (const auto& t : set.Names2())
    if (t.prefix == prefix && t.second == second) return t.name;
  return nullptr;
}

// `max` counts bytes, not characters: 41 5B 00 42 gives "A_theta_", eight characters from two
// bytes.
std::string DecodeUserName(std::span<const uint8_t> bytes, size_t max) {
  std::string name;
  for (size_t i = 0; i < bytes.size() && i < max && bytes[i] != 0; ++i) {
    if (bytes[i] == kThetaByte)
      name += "_theta_";
    else
      name += static_cast<char>(bytes[i]);
  }
  return name;
}

HRESULT EncodeNumberName(OptText name, NameField& field) {
  if (!name) return LINK_E_NO_NAME;
  return ParseVarName(*name, field, "Number");
}

HRESULT DecodeNumberName(NameBytes field, std::string& name) {
  name = DecodeUserName(field, field.size());
  return S_OK;
}

bool ParseNameNumber(std::string_view name, std::string_view prefix, int& number) {
  if (!name.starts_with(prefix)) return false;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return false;
  // Comparing the end pointer rejects "1x", where parsing stops early; `number` may already be
  // written then, so use it only on true.
  return std::from_chars(digits.data(), digits.data() + digits.size(), number).ptr == digits.data() + digits.size();
}

HRESULT EncodeProgramName(const TokenSet& set, OptText name, NameField& field) {
  if (!name) return LINK_E_NO_NAME;
  NameField token{};
  if (SUCCEEDED(NameToToken(set, *name, token))) return LINK_E_BAD_NAME;
  return ParseVarName(*name, field, "Program");
}

HRESULT EncodeListName(const TokenSet& set, OptText name, NameField& field) {
  if (!name) return LINK_E_NO_NAME;
  NameField token{};
  if (SUCCEEDED(NameToToken(set, *name, token))) {
    // A token of another kind is a system name too, and cannot name a list.
    if (token[0] != kListPrefix) return LINK_E_BAD_NAME;
    field = token;
    return S_OK;
  }
  NameField user{};
  user[0] = kListPrefix;
  HRESULT hr = ParseVarName(*name, std::span(user).subspan(1), "List");
  if (FAILED(hr)) return hr;
  // Assigned only after parsing succeeded, so a bad name leaves the caller's field as it was.
  field = user;
  return S_OK;
}

HRESULT DecodeListName(const TokenSet& set, NameBytes field, bool refuse_at, std::string& name) {
  if (refuse_at && field[1] == 0x40) return LINK_E_BAD_NAME;
  // Built-in numbers are tried before the byte is read as a letter.
  if (const char* builtin = TableTokenName(set, kListPrefix, field[1])) {
    name = builtin;
    return S_OK;
  }
  name = DecodeUserName(field.subspan(1), kListNameMax);
  return S_OK;
}

}  // namespace qwlink
