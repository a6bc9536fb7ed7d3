#pragma once
// What a link module adds to the shared link object: its profile and model
// key, its cable stream classes, its file-type tables and its calculator
// connection. One immutable instance per module (K5Xfer: K5LinkModel()).
#include <memory>
#include <span>
#include <string_view>

#include "idl/link.h"
#include "link/common/model_profile.h"
#include "link/object/calc_connection.h"
#include "link/object/link_files.h"
#include "platform/guid.h"

namespace qwlink {

// A cable stream class the module creates by stream type. The module name
// appears only in the error text of a class that cannot be created.
struct CableStreamClass {
  int32_t streamType;
  CLSID clsid;
  std::string_view moduleName;
};

struct LinkModel {
  const ModelProfile* profile;
  std::string_view modelKey;  // "QWK5Plus"
  std::span<const CableStreamClass> cables;
  FileTypeTables fileTypes;
  std::unique_ptr<ICalcConnection> (*newConnection)(const ModelProfile& profile, ISeqStream* stream);
};

const LinkModel& K5LinkModel();

}  // namespace qwlink
