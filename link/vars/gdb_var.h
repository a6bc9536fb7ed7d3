#pragma once
// A graph database (GDB1-GDB9, GDB0): graph mode, window, format flags, the
// mode's further values, and one equation per slot with its style. Hosts see
// it as an array of texts; one layout table drives both directions.
#include <optional>
#include <span>
#include <string>

#include "link/vars/text_array_var.h"

namespace qwlink {

struct GdbMode;

class CGdbVar : public CTextArrayVar {
 public:
  explicit CGdbVar(const ModelProfile& profile) : CTextArrayVar(profile, 0x08, 0x61) {}

  // "GDB1"-"GDB9" and "GDB0". The main model stores 0-8 and 9 for "GDB0"; the
  // QW-K3 stores the number itself (1-15) and 0x10 for "GDB0", the low byte of
  // its token, so that "GDB9" and "GDB0" stay apart.
  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  std::string GetTypeName() const override { return "GDB"; }

  HRESULT Init(OptText name, std::optional<std::span<const std::string>> texts, uint8_t memory_flag = 0);

 protected:
  HRESULT TextsToData(std::span<const std::string> texts, std::vector<uint8_t>& data) const override;
  HRESULT DataToTexts(std::span<const uint8_t> data, std::vector<std::string>& texts) const override;

 private:
  HRESULT TextsToEquations(const GdbMode& mode, std::span<const std::string> texts, size_t& entry,
                           std::vector<uint8_t>& data) const;
  HRESULT EquationsToTexts(const GdbMode& mode, std::span<const uint8_t> data,
                           std::vector<std::string>& texts) const;
};

}  // namespace qwlink
