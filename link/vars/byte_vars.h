#pragma once
// Variables whose value is raw bytes: an application variable and a group of
// variables packed into one. Data: a 2-byte count and the bytes.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/vars/typed_var.h"

namespace qwlink {

class CByteVar : public CTypedVar {
 public:
  // No bytes at all (null) is LINK_E_NO_HEADER.
  HRESULT SetBytes(std::span<const uint8_t> bytes) override;
  // The bytes after the count; 0 with no data.
  uint32_t GetBytes(std::vector<uint8_t>& out) const override;
  // The count must be the data length less 2 (LINK_E_NO_DATA).
  HRESULT SetData(std::span<const uint8_t> bytes) override;

 protected:
  using CTypedVar::CTypedVar;
  // Name bytes beginning 0x5B read "_theta_" once for each 0x5B among them.
  static bool ThetaName(NameBytes field, std::string& name);
};

class CAppVariableVar : public CByteVar {
 public:
  explicit CAppVariableVar(const ModelProfile& profile) : CByteVar(profile, profile.app_variable_type) {}

  // Main model: the text is translated to calculator bytes ("_theta_" is
  // 0xC1); at most 8 of them, the first a letter (LINK_E_NAME_START), the
  // others letters, digits or special characters. The QW-K3 takes the first
  // 8 characters as they are.
  HRESULT SetNameText(OptText text) override;
  // Main model: the name bytes translated back to text, except that a field
  // beginning with theta reads "_theta_" per theta byte and the bytes "Y0"
  // read "Y_0_". The QW-K3 reads its bytes as they are.
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  std::string GetTypeName() const override { return "AppVariable"; }

  HRESULT Init(OptText name, std::optional<std::span<const uint8_t>> bytes, uint8_t memory_flag = 0);
};

// A group (main model): the packed members of several variables. It lives in
// archive memory and is saved and loaded as a file of several entries.
class CGroupVar : public CByteVar {
 public:
  explicit CGroupVar(const ModelProfile& profile) : CByteVar(profile, 0x17) { SetMemoryType(kArchivedFlag); }

  // As a program's name: up to 8 characters, no system name.
  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  uint8_t GetMemoryType() const override { return kArchivedFlag; }
  HRESULT SetMemoryType(uint8_t flag) override;
  std::string GetTypeName() const override { return "Group"; }

  // A memory flag other than archived is LINK_E_MEMORY_TYPE.
  HRESULT Init(OptText name, std::optional<std::span<const uint8_t>> bytes, uint8_t memory_flag = kArchivedFlag);
};

}  // namespace qwlink
