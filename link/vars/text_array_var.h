#pragma once
// What the graph database and the settings classes share: their host value is
// an array of texts made from their data and back, the texts a host gave are
// kept beside the data, and numbers inside are calculator reals written as
// decimal text. A real flagged in bits 1-3 (the empty value) stands for an
// entry without value.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/text/reals.h"
#include "link/vars/typed_var.h"

namespace qwlink {

// The real that writers store for an entry without value.
inline constexpr uint8_t kEmptyReal[kRealSize] = {0x0E, 0x80, 0x10, 0, 0, 0, 0, 0, 0};
inline constexpr uint8_t kEmptyRealMask = 0x0E;

inline bool IsEmptyReal(CalcReal real) { return (real[0] & kEmptyRealMask) != 0; }

// The text of a real; an empty value gives "".
std::string RealEntryText(CalcReal real);
// "" becomes the empty value, anything else a real by TextToReal.
HRESULT EntryTextToReal(std::string_view text, CalcRealOut out);

class CTextArrayVar : public CTypedVar {
 public:
  // A null array (no pointer, no count) is LINK_E_NO_HEADER. Entries beyond
  // the array count as empty. Texts and data change together or not at all.
  HRESULT SetStrings(std::span<const std::string> texts) override;
  // The kept texts: those a host gave, or else those made from the data.
  uint32_t GetStrings(std::vector<std::string>& out) const override;
  // The leading length must be the data length less 2 (LINK_E_NO_DATA).
  HRESULT SetData(std::span<const uint8_t> bytes) override;

 protected:
  using CTypedVar::CTypedVar;

  // `texts` never runs short: At() answers "" beyond its end.
  virtual HRESULT TextsToData(std::span<const std::string> texts, std::vector<uint8_t>& data) const = 0;
  virtual HRESULT DataToTexts(std::span<const uint8_t> data, std::vector<std::string>& texts) const = 0;

  static const std::string& At(std::span<const std::string> texts, size_t i);

  std::vector<std::string> m_texts;
};

}  // namespace qwlink
