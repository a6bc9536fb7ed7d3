#include "link/vars/id_list_var.h"

#include "link/common/link_errors.h"
#include "platform/cursor.h"

namespace qwlink {

namespace {
constexpr size_t kRecordSize = 18;
constexpr size_t kIdOffset = 2;
// The order in which the 7 ID bytes are written as digits.
constexpr size_t kDigitOrder[] = {0, 1, 2, 3, 4, 6, 5};
constexpr char kHex[] = "0123456789ABCDEF";
}  // namespace

HRESULT CIdListVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  m_name.assign(1, ' ');
  return S_OK;
}

HRESULT CIdListVar::SetHeader(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  if (bytes.size() != m_profile.entry_header_size) return S_OK;  // not an entry header of this model
  HRESULT hr = CCalcVar::SetHeader(bytes);
  if (FAILED(hr)) return hr;
  if (m_profile.has_archive) m_memoryType = m_header[kEntryFlagOffset];
  m_name.assign(1, ' ');
  return S_OK;
}

HRESULT CIdListVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  platform::ByteReader in(bytes);
  const size_t count = in.u16();
  // A text a host gave is kept as a string's tokens; only those and the ID
  // records (whose count could never match token data) are taken.
  if (!in.ok() || bytes.size() != 2 + count * kRecordSize) return CStringVar::SetData(bytes);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    auto id = in.bytes(kRecordSize).subspan(kIdOffset);
    if (i) text += ',';
    for (size_t k : kDigitOrder) {
      text += kHex[id[k] >> 4];
      text += kHex[id[k] & 15];
    }
  }
  HRESULT hr = CCalcVar::SetData(bytes);
  if (FAILED(hr)) return hr;
  m_text = std::move(text);
  m_hasText = true;
  return S_OK;
}

}  // namespace qwlink
