#pragma once
// The link modules' error texts and the per-thread error description that
// failed ILink calls leave for their caller.
//
// Descriptions go to the platform's per-thread error info, which a caller in
// another module reads (platform::GetErrorInfo). A link module keeps no
// per-thread storage of its own: the class store unloads a server library
// once its objects are gone, and a thread's slot in an unloaded library is
// left dangling.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/common/model_profile.h"
#include "platform/guid.h"
#include "platform/hresult.h"

namespace qwlink {

// Ids of the module's string table.
enum LinkStringId : uint32_t {
  IDS_MODULE_NAME = 100,  // followed by the name prefixes of the variable classes
  IDS_NULL_PARAMETER = 104,
  IDS_BAD_STREAM_VALUE = 105,
  IDS_PORT_DENIED = 106,
  IDS_BAD_STREAM_TYPE = 107,
  IDS_BAD_COMPONENT = 108,
  IDS_CANNOT_WRITE = 109,
  // A file refused because another model of the family reads it.
  IDS_OTHER_MODEL_VAR_FILE = 110,
  IDS_OTHER_MODEL_FLASH_FILE = 111,
};

// The string with `id` from the table of `profile`'s module; nullopt when the
// table has no such string.
std::optional<std::string_view> LoadLinkString(const ModelProfile& profile, uint32_t id);

// The description of a failure: the parameter (stream value, module name, file
// path) directly followed by the text, which begins with its own colon; the
// text alone when there is no parameter.
std::string ComposeErrorDescription(std::optional<std::string_view> text, std::string_view parameter);

// Sets the calling thread's error description from string `id` and `parameter`.
// Callers return their own failure value whatever this answers.
HRESULT ReportError(const ModelProfile& profile, uint32_t id, std::string_view parameter = {});

// Answers the error-info question of a link object: only the interface whose
// failures set descriptions (ILink) says yes.
HRESULT InterfaceSupportsErrorInfo(const IID& asked, const IID& error_info_interface);

}  // namespace qwlink
