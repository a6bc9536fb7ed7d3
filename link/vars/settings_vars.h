#pragma once
// The calculator's graph window (WindowRange), the saved zoom window
// (UserZoomWin) and the table start and step (TableSetup). Their names are
// their type names and their name fields stay zero; hosts see them as arrays
// of texts, one entry per setting, and an empty entry takes the setting's
// default where it has one.
#include <optional>
#include <span>
#include <string>

#include "link/vars/text_array_var.h"

namespace qwlink {

struct SettingsLayout;

class CSettingsVar : public CTextArrayVar {
 public:
  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  std::string GetTypeName() const override;

  // Settings are never archived: a memory flag other than 0 is LINK_E_MEMORY_TYPE.
  HRESULT Init(std::optional<std::span<const std::string>> texts, uint8_t memory_flag = 0);

 protected:
  CSettingsVar(const ModelProfile& profile, const SettingsLayout& layout);

  HRESULT TextsToData(std::span<const std::string> texts, std::vector<uint8_t>& data) const override;
  HRESULT DataToTexts(std::span<const uint8_t> data, std::vector<std::string>& texts) const override;

 private:
  const SettingsLayout& m_layout;
};

class CWindowRangeVar : public CSettingsVar {
 public:
  explicit CWindowRangeVar(const ModelProfile& profile);
};

class CUserZoomWinVar : public CSettingsVar {
 public:
  explicit CUserZoomWinVar(const ModelProfile& profile);
};

class CTableSetupVar : public CSettingsVar {
 public:
  explicit CTableSetupVar(const ModelProfile& profile);
};

}  // namespace qwlink
