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
#include "platform/bstr.h"
#include "platform/guid.h"

namespace qwlink {

// A cable stream class the module creates by stream type. The module name
// appears only in the error text of a class that cannot be created.
struct CableStreamClass {
  int32_t streamType;
  CLSID clsid;
  std::string_view moduleName;
};

// The seventeen results of ILink2::GetDeviceInfo; any may be null.
struct DeviceInfoResults {
  double* OSVersion;
  double* BIOSVersion;
  int32_t* batterLowLink;
  double* hdwrRevision;
  int32_t* languagePrimary;
  int32_t* languageSub;
  platform::Bstr* productID;
  platform::Bstr* memAvailable;
  platform::Bstr* deviceCode;
  int32_t* unitBusy;
  int32_t* OSPresent;
  int32_t* supportsRDI;
  int32_t* supportsAppDnld;
  int32_t* batteryLowOS;
  int32_t* onHomescreen;
  platform::Bstr* ramPresent;
  platform::Bstr* productXML;
};

// Link-object operations a model does its own way, run inside the object's
// call frame. A model without one (the main model) uses the object's own.
class LinkModelOps {
 public:
  virtual ~LinkModelOps() = default;
  virtual HRESULT DeleteVariable(ICalcConnection& connection, IVar* pVar) const = 0;
  // The pause after the call.
  virtual uint32_t DeviceInfoPauseMs() const = 0;
  virtual HRESULT GetDeviceInfo(ICalcConnection& connection, const DeviceInfoResults& out) const = 0;
};

struct LinkModel {
  const ModelProfile* profile;
  std::string_view modelKey;  // "QWK5Plus"
  std::span<const CableStreamClass> cables;
  FileTypeTables fileTypes;
  std::unique_ptr<ICalcConnection> (*newConnection)(const ModelProfile& profile, ISeqStream* stream);
  const LinkModelOps* ops = nullptr;
};

const LinkModel& K5LinkModel();

}  // namespace qwlink
