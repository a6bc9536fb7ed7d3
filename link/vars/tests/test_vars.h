#pragma once
// A minimal per-type class for the tests of the variable and file layers: it
// keeps its type byte and the name bytes as text, as the real classes will.
#include <string>

#include "link/vars/file_var.h"
#include "link/common/link_errors.h"

namespace qwlink::testing {

class TestVar : public CFileVar {
 public:
  TestVar(const ModelProfile& profile, uint8_t type_byte, std::string type_name = "Real")
      : CFileVar(profile), type_byte_(type_byte), type_name_(std::move(type_name)) {
    m_typeId = MakeTypeId(profile.calc_machine_id, type_byte);
    m_header[kEntryTypeOffset] = type_byte;
  }

  HRESULT SetNameText(OptText text) override {
    if (!text) return LINK_E_NO_NAME;
    if (text->size() > kEntryNameSize) return LINK_E_NAME_LENGTH;
    m_name = std::string(*text);
    std::fill_n(m_header.begin() + kEntryNameOffset, kEntryNameSize, 0);
    std::copy(text->begin(), text->end(), m_header.begin() + kEntryNameOffset);
    return S_OK;
  }

  HRESULT SetHeader(std::span<const uint8_t> bytes) override {
    const uint8_t types[] = {type_byte_};
    HRESULT hr = SetEntryHeaderChecked(bytes, types);
    if (FAILED(hr)) return hr;
    auto name = GetHeader().subspan(kEntryNameOffset, kEntryNameSize);
    m_name.assign(name.begin(), std::find(name.begin(), name.end(), uint8_t(0)));
    return S_OK;
  }

  std::string GetTypeName() const override { return type_name_; }

 private:
  uint8_t type_byte_;
  std::string type_name_;
};

}  // namespace qwlink::testing
