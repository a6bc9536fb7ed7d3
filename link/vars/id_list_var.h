#pragma once
// A list of calculator IDs. Received or loaded data: a 2-byte count, then one
// 18-byte record per ID (2 bytes unused, 7 ID bytes, 9 bytes unused); its text
// is the IDs as 14 upper-case hex digits each (ID bytes 0-4, then 6 and 5),
// joined by ",". A text given by a host is stored as a string's is.
#include <span>
#include <string>

#include "link/vars/text_vars.h"

namespace qwlink {

class CIdListVar : public CStringVar {
 public:
  explicit CIdListVar(const ModelProfile& profile) : CStringVar(profile, 0x26) { m_name.assign(1, ' '); }

  // The name is always a single space.
  HRESULT SetNameText(OptText text) override;
  // The full entry header is taken whatever its type byte; the name stays " ".
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  // ID records, or the tokens of a text a host gave (as a string's data);
  // anything else is LINK_E_NO_DATA.
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  std::string GetTypeName() const override { return "IDList"; }
};

}  // namespace qwlink
