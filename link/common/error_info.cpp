#include "link/common/error_info.h"

#include "platform/errorinfo.h"

namespace qwlink {

namespace {

struct TextEntry {
  uint32_t id;
  std::string_view text;
};

// Every text begins with a colon so that it reads well behind a parameter.
constexpr TextEntry kTexts[] = {
    {IDS_NULL_PARAMETER, ":The parameter provided must not be NULL."},
    {IDS_BAD_STREAM_VALUE, ":The given stream value is not valid."},
    {IDS_PORT_DENIED, ":The port is not available: read/write access is denied."},
    {IDS_BAD_STREAM_TYPE, ":The given stream type is not valid."},
    {IDS_BAD_COMPONENT, ":Component not found or not valid."},
    {IDS_CANNOT_WRITE, ":Cannot write to this drive or device."},
    {IDS_OTHER_MODEL_VAR_FILE, ":The variable file is for another calculator model."},
    {IDS_OTHER_MODEL_FLASH_FILE, ":The flash file is for another calculator model."},
};

}  // namespace

std::optional<std::string_view> LoadLinkString(const ModelProfile& profile, uint32_t id) {
  if (id == IDS_MODULE_NAME) return profile.module_name;
  if (id > IDS_MODULE_NAME && id - IDS_MODULE_NAME <= profile.name_prefix_strings.size())
    return profile.name_prefix_strings[id - IDS_MODULE_NAME - 1];
  for (const TextEntry& e : kTexts)
    if (e.id == id) return e.text;
  return std::nullopt;
}

std::string ComposeErrorDescription(std::optional<std::string_view> text, std::string_view parameter) {
  std::string d(parameter);
  if (text) d += *text;
  return d;
}

// The description goes to the platform's per-thread store, which lives in the
// platform runtime: a server library may be unloaded once its objects are
// released, so it keeps no per-thread storage of its own.
HRESULT ReportError(const ModelProfile& profile, uint32_t id, std::string_view parameter) {
  platform::SetErrorDescription(ComposeErrorDescription(LoadLinkString(profile, id), parameter));
  return S_OK;
}

HRESULT InterfaceSupportsErrorInfo(const IID& asked, const IID& error_info_interface) {
  return asked == error_info_interface ? S_OK : S_FALSE;
}

}  // namespace qwlink
