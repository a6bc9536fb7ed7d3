/*
 * Turns an array of texts into counted data and back for the classes that supply TextsToData and
 * DataToTexts. Whichever side arrives is converted first, and data and m_texts are replaced only
 * after that has succeeded, so they describe the same value.
 */
#include "link/vars/text_array_var.h"

#include <algorithm>

#include "link/common/link_errors.h"

namespace qwlink {

std::string RealEntryText(CalcReal real) {
  std::string text;
  if (!IsEmptyReal(real)) RealToText(real, text);
  return text;
}

HRESULT EntryTextToReal(std::string_view text, CalcRealOut out) {
  if (text.empty()) {
    std::copy(std::begin(kEmptyReal), std::end(kEmptyReal), out.begin());
    return S_OK;
  }
  return TextToReal(text, out);
}

const std::string& CTextArrayVar::At(std::span<const std::string> texts, size_t i) {
  // Static, because the caller gets a reference that has to outlive this call.
  static const std::string kNone;
  return i < texts.size() ? texts[i] : kNone;
}

HRESULT CTextArrayVar::SetStrings(std::span<const std::string> texts) {
  if (texts.data() == nullptr && texts.empty()) return LINK_E_NO_HEADER;
  std::vector<uint8_t> data;
  HRESULT hr = TextsToData(texts, data);
  if (FAILED(hr)) return hr;
  if (data.size() < 2 || data.size() - 2 > 0xFFFF) return LINK_E_NO_DATA;
  // The first two bytes are overwritten with this count, low byte first: 20 bytes of data give 12
  // 00, that is 18.
  data[0] = static_cast<uint8_t>(data.size() - 2);
  data[1] = static_cast<uint8_t>((data.size() - 2) >> 8);
  if (FAILED(hr = CCalcVar::SetData(data))) return hr;
  m_texts.assign(texts.begin(), texts.end());
  return S_OK;
}

uint32_t CTextArrayVar::GetStrings(std::vector<std::string>& out) const {
  if (!m_texts.empty()) {
    out = m_texts;
  } else {
    // A host that gave no texts at all still reads the value back.
    if (m_data.empty() || FAILED(DataToTexts(m_data, out))) return 0;
  }
  return static_cast<uint32_t>(out.size());
}

HRESULT CTextArrayVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  if (bytes.size() < 2 || size_t(bytes[0] | bytes[1] << 8) != bytes.size() - 2) return LINK_E_NO_DATA;
  std::vector<std::string> texts;
  HRESULT hr = DataToTexts(bytes, texts);
  if (FAILED(hr)) return hr;
  // Stored before the texts, so a refusal by the base keeps the old m_texts.
  if (FAILED(hr = CCalcVar::SetData(bytes))) return hr;
  m_texts = std::move(texts);
  return S_OK;
}

}  // namespace qwlink
