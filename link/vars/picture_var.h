#pragma once
// A picture (Pic1-Pic9, Pic0, and on the main model Pic10-Pic15): 96 by 64
// pixels, one bit each, 12 bytes a row from the top, most significant bit
// leftmost, behind a 2-byte byte count (768).
#include <span>
#include <string>

#include "link/vars/typed_var.h"

namespace qwlink {

inline constexpr uint32_t kPictureWidth = 96;
inline constexpr uint32_t kPictureHeight = 64;
inline constexpr size_t kPictureBytes = kPictureWidth / 8 * kPictureHeight;  // 768

class CPictureVar : public CTypedVar {
 public:
  explicit CPictureVar(const ModelProfile& profile) : CTypedVar(profile, 0x07, 0x60) {}

  // The main model stores "Pic1"-"Pic9" as 0-8, "Pic0" as 9 and "Pic10"-"Pic15"
  // as themselves; the QW-K3 stores 1-3, and 0 once Init was given a picture.
  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  // The data must hold the count 768 and the 768 bytes (LINK_E_NO_DATA).
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  // Only a 96 by 64 picture with at least its 768 bytes is taken (the count
  // of a larger one would not fit its 16-bit field): LINK_E_NO_DATA.
  HRESULT SetPicture(const VarBitmap* bitmap) override;
  // Rows from the top, as SetPicture takes them; answers the byte count.
  uint32_t GetPicture(VarBitmap& out) const override;
  std::string GetTypeName() const override { return "Picture"; }

  HRESULT Init(OptText name, const VarBitmap* bitmap, uint8_t memory_flag = 0);

 private:
  bool m_allowsZero = false;
};

}  // namespace qwlink
