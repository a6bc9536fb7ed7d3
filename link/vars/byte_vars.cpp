/*
 * Stores raw bytes behind a 2-byte little-endian count and turns the names of application
 * variables and groups into an 8-byte header field and back. SetBytes builds the counted buffer
 * and passes it to CCalcVar::SetData, while SetData takes a buffer that already carries its count.
 * SetHeader hands SetHeaderNamed a decoder that tries ThetaName before the ordinary translation.
 * Init deals with the memory flag, then the name, then the bytes, and stops at the first failure
 * without undoing the earlier steps.
 */
#include "link/vars/byte_vars.h"

#include <algorithm>

#include "link/common/link_errors.h"
#include "link/text/char_escapes.h"

namespace qwlink {

namespace {
constexpr uint8_t kThetaByte = 0x5B;
constexpr uint8_t kFirstSpecialCode = 0x80;
}  // namespace

// --- CByteVar ------------------------------------------------------------------

HRESULT CByteVar::SetBytes(std::span<const uint8_t> bytes) {
  // An empty span with a non-null pointer is a value of zero bytes and passes; it is stored as the
  // count 00 00 alone.
  if (bytes.data() == nullptr && bytes.empty()) return LINK_E_NO_HEADER;
  // The count is part of the data, whose length must itself fit 16 bits, so at most 65533 bytes
  // are taken.
  if (bytes.size() > 0xFFFF - 2) return LINK_E_NO_DATA;
  // Low byte first: 300 bytes (0x012C) give 2C 01 and a data length of 302.
  std::vector<uint8_t> data = {static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(bytes.size() >> 8)};
  data.insert(data.end(), bytes.begin(), bytes.end());
  return CCalcVar::SetData(data);
}

uint32_t CByteVar::GetBytes(std::vector<uint8_t>& out) const {
  // Here `out` keeps its old content, whereas a stored count of zero empties it; both answer 0.
  if (m_data.size() < 2) return 0;
  out.assign(m_data.begin() + 2, m_data.end());
  return static_cast<uint32_t>(out.size());
}

HRESULT CByteVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  // The size test comes first so that bytes[1] exists when the count is read. 03 00 and three more
  // bytes pass; with two or four more they are refused.
  if (bytes.size() < 2 || size_t(bytes[0] | bytes[1] << 8) != bytes.size() - 2) return LINK_E_NO_DATA;
  return CCalcVar::SetData(bytes);
}

bool CByteVar::ThetaName(NameBytes field, std::string& name) {
  // On false `name` is untouched, and the caller has to decode the field itself.
  if (field[0] != kThetaByte) return false;
  name.clear();
  // The whole field is counted, not just a leading run, and other bytes add nothing: 5B 41 5B
  // reads "_theta__theta_".
  const auto thetas = std::count(field.begin(), field.end(), kThetaByte);
  for (std::ptrdiff_t i = 0; i < thetas; ++i) name += "_theta_";
  return true;
}

// --- CAppVariableVar -------------------------------------------------------------

HRESULT CAppVariableVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  NameField field{};
  if (!m_profile.app_names_translated) {
    // A shorter name leaves the rest of the field zero, and an empty one is accepted on this path.
    const std::string_view cut = text->substr(0, kEntryNameSize);
    std::copy(cut.begin(), cut.end(), field.begin());
    TakeName(field, *text);
    return S_OK;
  }
  const std::string bytes = AppNameToBytes(*text);
  if (bytes.size() > kEntryNameSize) return LINK_E_NAME_LENGTH;
  // The name rule sees the upper-case translation with every special
  // character (0x80 and above, theta among them) standing in as a letter.
  std::string check = bytes;
  // Only the copy is raised to upper case; the bytes stored further down keep their case.
  for (char& c : check) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z') c = static_cast<char>(b - 32);
  }
  // This must run before the loop below, which would turn a special character into a letter. A
  // name whose first byte is 0x80 or above is therefore refused.
  if (check.empty() || check[0] < 'A' || check[0] > 'Z') return LINK_E_NAME_START;
  for (size_t i = 1; i < check.size(); ++i)
    if (static_cast<uint8_t>(check[i]) >= kFirstSpecialCode) check[i] = 'A';
  // The field serves only as scratch output here; the verdict is what counts, and the fill and
  // copy below replace the checked form with the real bytes. 61 42 is checked as "AB" but stored
  // as 61 42.
  HRESULT hr = ParseVarName(check, field, "AppVar");
  if (FAILED(hr)) return hr;
  field.fill(0);
  std::copy(bytes.begin(), bytes.end(), field.begin());
  TakeName(field, *text);
  return S_OK;
}

HRESULT CAppVariableVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {m_profile.app_variable_type};
  const bool translated = m_profile.app_names_translated;
  return SetHeaderNamed(bytes, types, [translated](NameBytes field, std::string& name) {
    // A name filling all 8 bytes has no zero; find then gives the end and the whole field is used.
    const auto used = std::span(field.begin(), std::find(field.begin(), field.end(), uint8_t(0)));
    if (!translated) {
      name = DecodeUserName(field, kEntryNameSize);
    } else if (!ThetaName(field, name)) {
      // The zeros that pad the field are not part of the name.
      name = AppBytesToName(used);
      // The calculator shows these bytes as the equation name Y with a
      // subscript 0, and names the variable so.
      if (name == "Y0") name = "Y_0_";
    }
    return S_OK;
  });
}

HRESULT CAppVariableVar::Init(OptText name, std::optional<std::span<const uint8_t>> bytes, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  return bytes ? SetBytes(*bytes) : S_OK;
}

// --- CGroupVar ---------------------------------------------------------------------

HRESULT CGroupVar::SetNameText(OptText text) {
  NameField field{};
  // The text is dereferenced below only after this succeeds, so an absent name has to be refused
  // here.
  HRESULT hr = EncodeProgramName(tokens(), text, field);
  if (FAILED(hr)) return hr;
  TakeName(field, *text);
  return S_OK;
}

HRESULT CGroupVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x17};
  HRESULT hr = SetHeaderNamed(bytes, types, [](NameBytes field, std::string& name) {
    if (!ThetaName(field, name)) name = DecodeUserName(field, kEntryNameSize);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  // A group is always archived, whatever the header's flag said.
  return SetMemoryType(kArchivedFlag);
}

// The argument is ignored: a request for 0 still stores 0x80 and is no error.
HRESULT CGroupVar::SetMemoryType(uint8_t) { return CByteVar::SetMemoryType(kArchivedFlag); }

HRESULT CGroupVar::Init(OptText name, std::optional<std::span<const uint8_t>> bytes, uint8_t memory_flag) {
  // Tested here because SetMemoryType would quietly replace a wrong flag instead of reporting it.
  if (memory_flag != kArchivedFlag) return LINK_E_MEMORY_TYPE;
  SetMemoryType(kArchivedFlag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  return bytes ? SetBytes(*bytes) : S_OK;
}

}  // namespace qwlink
