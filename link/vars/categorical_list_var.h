#pragma once
// QW-K3: a list of short texts (categories). Data: a 2-byte count, then one
// 9-byte item per text: 0x18, the text length, the text, zero-padded.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/vars/typed_var.h"

namespace qwlink {

class CCategoricalListVar : public CTypedVar {
 public:
  explicit CCategoricalListVar(const ModelProfile& profile) : CTypedVar(profile, 0x0D) {}

  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  std::string GetTypeName() const override { return "Categorical[]"; }

  // The host's form: one text per element.
  HRESULT SetStrings(std::span<const std::string> texts) override { return SetTextArray(texts); }
  uint32_t GetStrings(std::vector<std::string>& out) const override { return GetTextArray(out); }

  // Texts of more than 7 characters do not fit an item and are refused.
  HRESULT SetTextArray(std::optional<std::span<const std::string>> texts);
  uint32_t GetTextArray(std::vector<std::string>& out) const;

  HRESULT Init(OptText name, std::optional<std::span<const std::string>> texts);

 private:
  std::vector<std::string> m_texts;
};

}  // namespace qwlink
