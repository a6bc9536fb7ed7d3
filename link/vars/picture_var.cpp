/*
 * Moves a picture variable between the forms it meets outside: name text from a host, a received
 * header, raw data and a bitmap. SetNameText and SetHeader apply inverse mappings, chosen by the
 * same profile flag. SetData and SetPicture both end in CCalcVar::SetData with the count ahead of
 * the pixels, the layout GetPicture expects. Init must settle whether number 0 is allowed before
 * it parses the name.
 */
#include "link/vars/picture_var.h"

#include "link/common/link_errors.h"

namespace qwlink {

namespace {

constexpr uint8_t kPicturePrefix = 0x60;
constexpr int kMainHighest = 15;
constexpr int kSecondHighest = 3;

}  // namespace

HRESULT CPictureVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  int number = -1;
  if (!ParseNameNumber(*text, "Pic", number)) return LINK_E_BAD_NAME;
  uint8_t byte;
  if (m_profile.stores_name_numbers) {
    // Nothing here clears m_allowsZero again, so after one Init with a bitmap a later "Pic0" is
    // taken too.
    if (number > kSecondHighest || (number == 0 && !m_allowsZero)) return LINK_E_BAD_NAME;
    byte = static_cast<uint8_t>(number);
  } else {
    if (number > kMainHighest) return LINK_E_BAD_NAME;
    byte = number == 0 ? 9 : number < 10 ? static_cast<uint8_t>(number - 1) : static_cast<uint8_t>(number);
  }
  TakeName(NameField{kPicturePrefix, byte}, *text);
  return S_OK;
}

HRESULT CPictureVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x07};
  return SetHeaderNamed(bytes, types, [this](NameBytes field, std::string& name) {
    const uint8_t b = field[1];
    int number;
    if (m_profile.stores_name_numbers) {
      if (b > kSecondHighest) return LINK_E_BAD_NAME;
      number = b;
    } else {
      // Bytes above 15 name no picture; "Pic200" could not be named back.
      if (b > kMainHighest) return LINK_E_BAD_NAME;
      number = b == 9 ? 0 : b < 9 ? b + 1 : b;
    }
    name = "Pic" + std::to_string(number);
    return S_OK;
  });
}

HRESULT CPictureVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  // The count is little-endian: 768 is 0x0300, so valid data starts 00 03 and is 770 bytes long.
  if (bytes.size() != 2 + kPictureBytes || size_t(bytes[0] | bytes[1] << 8) != kPictureBytes) return LINK_E_NO_DATA;
  return CCalcVar::SetData(bytes);
}

HRESULT CPictureVar::SetPicture(const VarBitmap* bitmap) {
  if (!bitmap) return LINK_E_NO_HEADER;
  if (bitmap->width != kPictureWidth || bitmap->height != kPictureHeight || bitmap->bits.size() < kPictureBytes)
    return LINK_E_NO_DATA;
  std::vector<uint8_t> data = {static_cast<uint8_t>(kPictureBytes), static_cast<uint8_t>(kPictureBytes >> 8)};
  // Copies the first 768 bytes only; extra bytes in the bitmap are ignored.
  data.insert(data.end(), bitmap->bits.begin(), bitmap->bits.begin() + kPictureBytes);
  return CCalcVar::SetData(data);
}

uint32_t CPictureVar::GetPicture(VarBitmap& out) const {
  // Without a full picture, out stays untouched.
  if (m_data.size() != 2 + kPictureBytes) return 0;
  out.width = kPictureWidth;
  out.height = kPictureHeight;
  out.bits.assign(m_data.begin() + 2, m_data.end());
  return static_cast<uint32_t>(kPictureBytes);
}

HRESULT CPictureVar::Init(OptText name, const VarBitmap* bitmap, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  // A picture given by the caller (the screen) may carry the number 0.
  if (bitmap) m_allowsZero = true;
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  // A refused name returns earlier, so no pixels are stored then.
  return bitmap ? SetPicture(bitmap) : S_OK;
}

}  // namespace qwlink
