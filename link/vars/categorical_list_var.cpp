/*
 * Keeps a list of short texts in two forms, the calculator's 9-byte items in m_data and the
 * decoded strings in m_texts. SetData parses items into texts and SetTextArray builds items from
 * texts; both replace m_texts only once CCalcVar::SetData has taken the bytes, so the two forms
 * stay in step.
 */
#include "link/vars/categorical_list_var.h"

#include "link/common/link_errors.h"
#include "platform/cursor.h"

namespace qwlink {

namespace {
constexpr uint8_t kItemMark = 0x18;
constexpr size_t kItemSize = 9;
// The mark and the length byte take 2 of the 9 bytes, leaving 7 for text.
constexpr size_t kItemTextMax = kItemSize - 2;
constexpr size_t kMaxCount = 999;
}  // namespace

HRESULT CCategoricalListVar::SetNameText(OptText text) {
  NameField field{};
  HRESULT hr = EncodeListName(tokens(), text, field);
  if (FAILED(hr)) return hr;
  TakeName(field, *text);
  return S_OK;
}

HRESULT CCategoricalListVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x0D};
  return SetHeaderNamed(bytes, types, [this](NameBytes field, std::string& name) {
    return DecodeListName(tokens(), field, false, name);
  });
}

HRESULT CCategoricalListVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  platform::ByteReader in(bytes);
  const size_t count = in.u16();
  // The size must match exactly: three items need 2 + 3 * 9 = 29 bytes.
  if (!in.ok() || bytes.size() != 2 + count * kItemSize) return LINK_E_NO_DATA;
  std::vector<std::string> texts;
  for (size_t i = 0; i < count; ++i) {
    auto item = in.bytes(kItemSize);
    const size_t length = item[1];
    // A larger length would run past the item into the next one or beyond the buffer.
    if (length > kItemTextMax) return LINK_E_NO_DATA;
    texts.emplace_back(reinterpret_cast<const char*>(item.data() + 2), length);
  }
  // Reached only when every item has parsed, so refused data leaves the old value whole.
  HRESULT hr = CCalcVar::SetData(bytes);
  if (FAILED(hr)) return hr;
  m_texts = std::move(texts);
  return S_OK;
}

HRESULT CCategoricalListVar::SetTextArray(std::optional<std::span<const std::string>> texts) {
  if (!texts) return LINK_E_NO_HEADER;
  if (texts->size() > kMaxCount) return LINK_E_DIMENSION;
  // Zero-filled at the start, which pads short texts: "Red" becomes 18 03 52 65 64 00 00 00 00.
  std::vector<uint8_t> data(2 + texts->size() * kItemSize, 0);
  data[0] = static_cast<uint8_t>(texts->size());
  data[1] = static_cast<uint8_t>(texts->size() >> 8);
  for (size_t i = 0; i < texts->size(); ++i) {
    const std::string& t = (*texts)[i];
    if (t.size() > kItemTextMax) return LINK_E_NO_DATA;
    uint8_t* item = data.data() + 2 + i * kItemSize;
    item[0] = kItemMark;
    item[1] = static_cast<uint8_t>(t.size());
    std::copy(t.begin(), t.end(), item + 2);
  }
  // Goes straight to the base class, since the texts are at hand and need no parsing back.
  HRESULT hr = CCalcVar::SetData(data);
  if (FAILED(hr)) return hr;
  m_texts.assign(texts->begin(), texts->end());
  return S_OK;
}

uint32_t CCategoricalListVar::GetTextArray(std::vector<std::string>& out) const {
  // Without data `out` is left alone; a stored empty list still has its 2 count bytes and empties
  // `out`.
  if (m_data.empty()) return 0;
  out = m_texts;
  return static_cast<uint32_t>(out.size());
}

HRESULT CCategoricalListVar::Init(OptText name, std::optional<std::span<const std::string>> texts) {
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  // Absent texts leave the value as it is, while an empty array stores a list of no items.
  return texts ? SetTextArray(texts) : S_OK;
}

}  // namespace qwlink
