/*
 * Turns equation, string and program text into counted token data and back, and matches variable
 * names with their name bytes in the entry header. Host text is tokenized and stored through
 * CCalcVar::SetData, which goes past the decoding done for received data, and the text is kept
 * beside it. Equations and strings decode received data at once; programs decode it when the text
 * is first asked for, because an assembly program can have bytes but no text. In programs the type
 * byte and the lock flag change together.
 */
#include "link/vars/text_vars.h"

#include <algorithm>
#include <charconv>

#include "link/common/link_errors.h"

namespace qwlink {

namespace {

constexpr uint8_t kEquationPrefix = 0x5E;
constexpr uint8_t kStringPrefix = 0xAA;
constexpr uint8_t kConstantTypeByte = 0x09;
constexpr uint8_t kProgramType = 0x05;
constexpr uint8_t kProtectedProgramType = 0x06;
constexpr size_t kStringMaxChars = 255;
constexpr uint8_t kRawBytesForm = 2;

// Count (2 bytes) and tokens. An empty text is an empty value, not a failure:
// the calculator keeps empty programs, strings and functions.
HRESULT TextToData(const TokenSet& set, std::string_view text, std::vector<uint8_t>& data,
                   int32_t* new_token) {
  std::vector<uint8_t> tokens;
  // A result of 0 or less counts as failure, so an empty text has to bypass Tokenize to be stored
  // as the count 00 00.
  if (!text.empty() && Tokenize(set, text, tokens, new_token) <= 0) return LINK_E_NO_DATA;
  // 65533 token bytes and the 2 of the count make 65535, the most a 16-bit data length can hold.
  if (tokens.size() > 0xFFFF - 2) return LINK_E_NO_DATA;
  data = {static_cast<uint8_t>(tokens.size()), static_cast<uint8_t>(tokens.size() >> 8)};
  data.insert(data.end(), tokens.begin(), tokens.end());
  return S_OK;
}

// Data whose leading count is not the number of bytes after it is not token data.
HRESULT CheckCountedData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  if (bytes.size() < 2 || size_t(bytes[0] | bytes[1] << 8) != bytes.size() - 2) return LINK_E_NO_DATA;
  return S_OK;
}

uint32_t TextResult(const std::string& text, std::string& out) {
  out = text;
  return static_cast<uint32_t>(text.size() + 1);
}

}  // namespace

// --- CEquationVar --------------------------------------------------------------

bool CEquationVar::IsConstantByte(uint8_t second) const {
  return m_profile.has_equation_constants && second >= 0x80 && second <= 0x83;
}

// Sets the id for a constant and leaves it alone otherwise. Both callers run SetTypeByte first, so
// this has the last word on m_typeId.
void CEquationVar::SetKind(uint8_t second) {
  m_constant = IsConstantByte(second);
  if (m_constant) m_typeId = MakeTypeId(m_machine, kConstantTypeByte);
}

HRESULT CEquationVar::DecodeName(NameBytes field, std::string& name) const {
  const char* n = TableTokenName(tokens(), kEquationPrefix, field[1]);
  if (!n) return LINK_E_BAD_NAME;
  name = n;
  return S_OK;
}

HRESULT CEquationVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  NameField field{};
  if (FAILED(NameToToken(tokens(), *text, field))) return LINK_E_BAD_NAME;
  // Only a name this class reads back as itself: another system name would
  // put a string's or list's name under an equation's type byte.
  std::string back;
  if (field[0] != kEquationPrefix || FAILED(DecodeName(field, back)) || back != *text)
    return LINK_E_BAD_NAME;
  TakeName(field, *text);
  // A constant named by the host is the same variable as one received.
  SetTypeByte(TypeByte());
  SetKind(field[1]);
  return S_OK;
}

HRESULT CEquationVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x03, 0x0B};
  HRESULT hr = SetHeaderNamed(bytes, types, [this](NameBytes f, std::string& n) { return DecodeName(f, n); });
  if (FAILED(hr)) return hr;
  // The received byte replaces the one given at construction, so an object made for 0x03 can go on
  // as 0x0B.
  SetTypeByte(m_header[kEntryTypeOffset]);
  SetKind(m_header[kEntryNameOffset + 1]);
  return S_OK;
}

HRESULT CEquationVar::SetText(OptText text) {
  if (!text) return LINK_E_NO_HEADER;
  std::vector<uint8_t> data;
  HRESULT hr = TextToData(tokens(), *text, data, nullptr);
  if (FAILED(hr)) return hr;
  // The base is called directly: CTokenTextVar::SetData would decode the tokens again and keep
  // that text instead of the host's.
  if (FAILED(hr = CCalcVar::SetData(data))) return hr;
  m_text = std::string(*text);
  m_hasText = true;
  return S_OK;
}

HRESULT CEquationVar::Init(OptText name, OptText text, uint8_t) {
  SetMemoryType(0);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  return text ? SetText(text) : S_OK;
}

// --- CTokenTextVar ------------------------------------------------------------

HRESULT CTokenTextVar::SetData(std::span<const uint8_t> bytes) {
  HRESULT hr = CheckCountedData(bytes);
  if (FAILED(hr)) return hr;
  std::string text;
  if (FAILED(hr = Detokenize(tokens(), bytes, text))) return hr;
  if (FAILED(hr = CCalcVar::SetData(bytes))) return hr;
  m_text = std::move(text);
  m_hasText = true;
  return S_OK;
}

uint32_t CTokenTextVar::GetText(std::string& out) const { return m_hasText ? TextResult(m_text, out) : 0; }

// --- CStringVar ----------------------------------------------------------------

HRESULT CStringVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  const std::string_view n = *text;
  if (!n.starts_with("Str")) return LINK_E_BAD_NAME;
  const std::string_view digits = n.substr(3);
  int number = -1;
  // The parse has to end at the last character, which refuses "1x"; "-5" parses, but fits none of
  // the ranges below.
  if (digits.empty() || digits.size() > 2 ||
      std::from_chars(digits.data(), digits.data() + digits.size(), number).ptr != digits.data() + digits.size())
    return LINK_E_BAD_NAME;
  // Byte 9 belongs to Str0, so Str1 to Str9 take 0 to 8, and from Str10 on number and byte are
  // equal.
  uint8_t byte;
  if (digits == "0")
    byte = 9;
  else if (number >= 1 && number <= 9)
    byte = static_cast<uint8_t>(number - 1);
  else if (number >= 10 && number <= 15)
    byte = static_cast<uint8_t>(number);
  else
    return LINK_E_BAD_NAME;
  TakeName(NameField{kStringPrefix, byte}, n);
  return S_OK;
}

HRESULT CStringVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x04};
  return SetHeaderNamed(bytes, types, [](NameBytes field, std::string& name) {
    const uint8_t b = field[1];
    // Bytes above 15 name no string; "Str200" could not be named back.
    if (b > 15) return LINK_E_BAD_NAME;
    // The inverse of the mapping in SetNameText: 9 gives Str0, 8 gives Str9 and 12 gives Str12.
    name = "Str" + std::to_string(b == 9 ? 0 : b < 9 ? b + 1 : b);
    return S_OK;
  });
}

HRESULT CStringVar::SetText(OptText text) {
  if (!text) return LINK_E_NO_HEADER;
  // The cut is made on the characters before tokenizing, and without an error. The upper-cased
  // copy is what m_text keeps, so GetText answers "ABC" after "abc".
  std::string t(text->substr(0, kStringMaxChars));
  std::transform(t.begin(), t.end(), t.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
  std::vector<uint8_t> data;
  HRESULT hr = TextToData(tokens(), t, data, nullptr);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CCalcVar::SetData(data))) return hr;
  m_text = std::move(t);
  m_hasText = true;
  return S_OK;
}

HRESULT CStringVar::Init(OptText name, OptText text, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  // A missing name or text is skipped and counts as success. The steps are not undone: if the text
  // is refused, the new name stays.
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  return text ? SetText(text) : S_OK;
}

// --- CProgramVar ---------------------------------------------------------------

HRESULT CProgramVar::SetNameText(OptText text) {
  NameField field{};
  HRESULT hr = EncodeProgramName(tokens(), text, field);
  if (FAILED(hr)) return hr;
  TakeName(field, *text);
  return S_OK;
}

HRESULT CProgramVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {kProgramType, kProtectedProgramType};
  HRESULT hr = SetHeaderNamed(bytes, types, [](NameBytes field, std::string& name) {
    name = DecodeUserName(field, field.size());
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  // The lock flag follows the type byte, so IsLocked agrees with what is sent.
  return m_header[kEntryTypeOffset] == kProtectedProgramType ? Lock() : Unlock();
}

HRESULT CProgramVar::SetData(std::span<const uint8_t> bytes) {
  HRESULT hr = CheckCountedData(bytes);
  if (FAILED(hr)) return hr;
  // The data is not decoded here, since an assembly program on the main model would then be
  // refused. Dropping the old text makes MakeText decode the new data at the next request.
  if (FAILED(hr = CCalcVar::SetData(bytes))) return hr;
  m_text.clear();
  m_hasText = false;
  return S_OK;
}

HRESULT CProgramVar::StoreTokens(std::string_view text, bool new_token_flag) {
  std::vector<uint8_t> data;
  int32_t new_token = 0;
  HRESULT hr = TextToData(tokens(), text, data, new_token_flag ? &new_token : nullptr);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CCalcVar::SetData(data))) return hr;
  if (new_token && m_header.size() > kEntryVersionOffset) m_header[kEntryVersionOffset] = 1;
  m_text = std::string(text);
  m_hasText = true;
  m_valueForm = 0;
  return S_OK;
}

HRESULT CProgramVar::SetText(OptText text) {
  if (!text) return LINK_E_NO_HEADER;
  return StoreTokens(*text, true);
}

HRESULT CProgramVar::SetBytes(std::span<const uint8_t> bytes) {
  if (!m_profile.has_program_bytes) return E_NOTIMPL;
  if (bytes.data() == nullptr && bytes.empty()) return LINK_E_NO_HEADER;
  if (bytes.size() > 0xFFFF - 2) return LINK_E_NO_DATA;
  // The bytes get the same leading count as tokens: C9 alone becomes 01 00 C9, and an array with a
  // pointer but no bytes becomes 00 00.
  std::vector<uint8_t> data = {static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(bytes.size() >> 8)};
  data.insert(data.end(), bytes.begin(), bytes.end());
  HRESULT hr = CCalcVar::SetData(data);
  if (FAILED(hr)) return hr;
  m_text.clear();
  m_hasText = false;
  m_valueForm = kRawBytesForm;
  return Lock();
}

HRESULT CProgramVar::MakeText(std::string& text) const {
  if (m_hasText) {
    text = m_text;
    return S_OK;
  }
  if (m_data.empty()) return LINK_E_NO_HEADER;
  std::string made;
  HRESULT hr = Detokenize(tokens(), m_data, made);
  if (FAILED(hr)) return hr;
  // Kept only after a successful decode; a failed one is tried again at the next call.
  m_text = made;
  m_hasText = true;
  text = std::move(made);
  return S_OK;
}

uint32_t CProgramVar::GetText(std::string& out) const {
  std::string text;
  if (FAILED(MakeText(text))) return 0;
  return TextResult(text, out);
}

uint32_t CProgramVar::GetBytes(std::vector<uint8_t>& out) const {
  // An empty program, 00 00, answers 0 as one without data does, and `out` is left as it was.
  if (m_data.size() <= 2) return 0;
  out.assign(m_data.begin() + 2, m_data.end());
  return static_cast<uint32_t>(out.size());
}

HRESULT CProgramVar::GetProgramText(std::string& text, std::vector<uint8_t>& raw) {
  HRESULT hr = MakeText(text);
  // Plain text and other failures go straight back. For an assembly program the result is still
  // LINK_E_ASM_PROGRAM at the end, although `raw` is filled, so callers must test for that code
  // before treating it as an error.
  if (hr != LINK_E_ASM_PROGRAM) return hr;
  m_valueForm = kRawBytesForm;
  raw.assign(m_data.begin() + 2, m_data.end());
  Lock();
  return hr;
}

HRESULT CProgramVar::Lock() {
  // The lock goes into the type byte too, so a saved program carries it as 0x06.
  SetTypeByte(kProtectedProgramType);
  return CTypedVar::Lock();
}

HRESULT CProgramVar::Unlock() {
  SetTypeByte(kProgramType);
  return CTypedVar::Unlock();
}

HRESULT CProgramVar::Init(OptText name, std::optional<std::span<const uint8_t>> bytes, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  return bytes ? SetBytes(*bytes) : S_OK;
}

HRESULT CProgramVar::InitText(OptText name, OptText text, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  // SetText is virtual, so a CProtProgramVar filled here runs its own version.
  return text ? SetText(text) : S_OK;
}

// --- CProtProgramVar -----------------------------------------------------------

CProtProgramVar::CProtProgramVar(const ModelProfile& profile) : CProgramVar(profile) { Lock(); }

HRESULT CProtProgramVar::SetText(OptText text) {
  if (!text) return LINK_E_NO_HEADER;
  // Passing false leaves the version byte as it is, even when the text holds a newer token.
  return StoreTokens(*text, false);
}

}  // namespace qwlink
