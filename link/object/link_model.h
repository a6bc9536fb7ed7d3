#pragma once
// What a link module adds to the shared link object: its profile and model
// key, its cable stream classes, its file-type tables and its calculator
// connection. One immutable instance per module (K5Xfer: K5LinkModel()).
#include <memory>
#include <optional>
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

// The seventeen results of ILink2::GetDeviceInfo as one call produced them:
// a result that is left unwritten stays empty. The direct call copies each
// written one to the caller's place (when given), late binding into the
// caller's argument, so both callers get the same.
struct DeviceInfoOutputs {
  std::optional<double> OSVersion;
  std::optional<double> BIOSVersion;
  std::optional<int32_t> batterLowLink;
  std::optional<double> hdwrRevision;
  std::optional<int32_t> languagePrimary;
  std::optional<int32_t> languageSub;
  std::optional<platform::Bstr> productID;
  std::optional<platform::Bstr> memAvailable;
  std::optional<platform::Bstr> deviceCode;
  std::optional<int32_t> unitBusy;
  std::optional<int32_t> OSPresent;
  std::optional<int32_t> supportsRDI;
  std::optional<int32_t> supportsAppDnld;
  std::optional<int32_t> batteryLowOS;
  std::optional<int32_t> onHomescreen;
  std::optional<platform::Bstr> ramPresent;
  std::optional<platform::Bstr> productXML;
};

// Link-object operations a model does its own way, run inside the object's
// call frame. A model without one (the main model) uses the object's own.
class LinkModelOps {
 public:
  virtual ~LinkModelOps() = default;
  virtual HRESULT DeleteVariable(ICalcConnection& connection, IVar* pVar) const = 0;
  // The pause after the call.
  virtual uint32_t DeviceInfoPauseMs() const = 0;
  // `wantXml`: the caller asked for productXML.
  virtual HRESULT GetDeviceInfo(ICalcConnection& connection, bool wantXml, DeviceInfoOutputs& out) const = 0;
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
