#pragma once
// What the per-type classes share: a fixed type byte (and fixed first name
// byte) set at construction, a SetHeader that decodes the name before anything
// changes, the memory flag of Init, and the name rules several classes use.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "link/text/tokens.h"
#include "link/vars/file_var.h"

namespace qwlink {

using NameField = std::array<uint8_t, kEntryNameSize>;
using NameBytes = std::span<const uint8_t, kEntryNameSize>;

class CTypedVar : public CFileVar {
 public:
  const TokenSet& tokens() const { return TokensFor(m_profile); }

 protected:
  CTypedVar(const ModelProfile& profile, uint8_t type_byte, int fixed_name_byte = -1);

  // Header byte 4 and the type id.
  void SetTypeByte(uint8_t type_byte);
  uint8_t TypeByte() const { return m_header[kEntryTypeOffset]; }

  // Checks length and type (and the fixed name byte), then decodes the name
  // from the new bytes; only when all of that passes do header and name change.
  // No bytes are E_INVALIDARG; a header of another length than the model's
  // entry header is not taken (S_OK, nothing changes).
  template <class Decode>
  HRESULT SetHeaderNamed(std::span<const uint8_t> bytes, std::span<const uint8_t> types, Decode decode) {
    if (bytes.empty()) return E_INVALIDARG;
    if (bytes.size() != m_profile.entry_header_size) return S_OK;
    std::string name;
    HRESULT hr = decode(bytes.subspan(kEntryNameOffset).template first<kEntryNameSize>(), name);
    if (FAILED(hr)) return hr;
    hr = SetEntryHeaderChecked(bytes, types, m_fixedNameByte);
    if (FAILED(hr)) return hr;
    m_name = std::move(name);
    return S_OK;
  }

  // A name field accepted by the class's rule goes into the header with its text.
  void TakeName(const NameField& field, std::string_view text);

  // The memory flag an Init takes: bit 7 archives. A model without archive
  // memory has no such flag.
  void ApplyInitMemoryFlag(uint8_t flag);

  int m_fixedNameByte;
};

// The name of a two-byte token as the model's own table spells it, or nullptr.
// Unlike TokenSet::Name2 this knows no tokenizer-only forms, so a code the
// model does not name is not given a name of the other model.
const char* TableTokenName(const TokenSet& set, uint8_t prefix, uint8_t second);

// Name bytes up to the first zero (at most `max`), 0x5B spelled "_theta_".
std::string DecodeUserName(std::span<const uint8_t> bytes, size_t max);

// One letter A-Z or "_theta_" (reals, complex numbers, fractions).
HRESULT EncodeNumberName(OptText name, NameField& field);
HRESULT DecodeNumberName(NameBytes field, std::string& name);

// The number of a numbered name ("Pic12" after "Pic"): one or two digits, no
// sign and no leading zero. False for anything else.
bool ParseNameNumber(std::string_view name, std::string_view prefix, int& number);

// A program's name (programs, groups): up to 8 characters, never a system name.
HRESULT EncodeProgramName(const TokenSet& set, OptText name, NameField& field);

// A built-in list ("L_1_") as its token, or a user list of up to 5 characters
// behind 0x5D. Decoding reads the model's built-in list numbers; with
// `refuse_at` the byte 0x40 after 0x5D is refused.
HRESULT EncodeListName(const TokenSet& set, OptText name, NameField& field);
HRESULT DecodeListName(const TokenSet& set, NameBytes field, bool refuse_at, std::string& name);

}  // namespace qwlink
