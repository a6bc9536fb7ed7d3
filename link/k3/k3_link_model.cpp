#include "link/k3/k3_link_model.h"

#include "link/common/link_errors.h"
#include "link/convert/var_convert.h"
#include "link/k3/delete_keys.h"
#include "link/k3/k3_connection.h"

namespace qwlink {

namespace {

constexpr FileTypeRow kSecondFileTypes[] = {
    {0x00, QW_RealNum},      {0x01, QW_RealList},       {0x03, QW_Equation},    {0x0B, QW_Equation},
    {0x04, QW_String},       {0x05, QW_Program},        {0x06, QW_Program},     {0x07, QW_Picture},
    {0x08, QW_Gdb},          {0x0C, QW_ComplexNum},     {0x0D, QW_CategoricalList},
    {0x0F, QW_WindowRange},  {0x10, QW_UserZoomWin},    {0x11, QW_TableSetup},  {0x14, QW_Fraction},
    {0x15, QW_Fraction},     {0x16, QW_Fraction},       {0x17, QW_Fraction},    {0x1A, QW_AppVariable},
    {0x26, QW_IDList},
};

// S_OK when the calculator's directory lists the variable, S_FALSE when it
// does not; the directory request's failure as it is.
HRESULT Listed(ICalcConnection& connection, int32_t type, std::string_view name) {
  CDirectory directory;
  const HRESULT hr = connection.GetDirectory(directory);
  if (FAILED(hr)) return hr;
  return K3Lists(directory, type, name) ? S_OK : S_FALSE;
}

class K3ModelOps final : public LinkModelOps {
 public:
  // The QW-K3 has no delete packet: the keys of its delete menu are pressed,
  // each string as a key transaction of its own. A name that is not the
  // calculator's own presses nothing. Every key is acknowledged whatever the
  // calculator made of it, so its directory tells the outcome: a variable it
  // does not list is not pressed for, and one it still lists afterwards was
  // not deleted. Both are LINK_E_CALC_ERR, the answer the main model's delete
  // packet gets for a variable the calculator does not hold.
  HRESULT DeleteVariable(ICalcConnection& connection, IVar* pVar) const override {
    int32_t type = 0;
    platform::Bstr name;
    HRESULT hr = pVar->GetType(&type);
    if (SUCCEEDED(hr)) hr = pVar->GetName(&name);
    if (FAILED(hr)) return hr;
    std::vector<std::string> keys;
    if (FAILED(hr = K3DeleteKeyStrings(type, name.View(), keys))) return hr;
    if (FAILED(hr = Listed(connection, type, name.View()))) return hr;
    if (hr == S_FALSE) return LINK_E_CALC_ERR;
    for (size_t i = 0; i + 1 < keys.size(); ++i) connection.SendKey(keys[i].c_str());
    if (FAILED(hr = connection.SendKey(keys.back().c_str()))) return hr;
    if (FAILED(hr = Listed(connection, type, name.View()))) return hr;
    return hr == S_OK ? LINK_E_CALC_ERR : S_OK;
  }

  uint32_t DeviceInfoPauseMs() const override { return 0; }

  // The QW-K3 reports only its system version, battery and memory: whatever
  // the exchange's result, the fields it cannot know are written as none (0),
  // OSPresent says whether a system version came, and productID and
  // ramPresent are left unwritten.
  HRESULT GetDeviceInfo(ICalcConnection& connection, bool wantXml, DeviceInfoOutputs& out) const override {
    DeviceInfo info;
    info.wantXml = wantXml;
    const HRESULT hr = connection.GetDeviceInfo(info);
    out.OSVersion = info.OSVersion;
    out.batterLowLink = info.batterLowLink;
    out.memAvailable = platform::Bstr(info.memAvailable);
    out.deviceCode = platform::Bstr(info.deviceCode);
    if (wantXml && info.productXml) out.productXML = platform::Bstr(*info.productXml);
    out.BIOSVersion = 0.0;
    out.hdwrRevision = 0.0;
    out.languagePrimary = 0;
    out.languageSub = 0;
    for (std::optional<int32_t>* none :
         {&out.unitBusy, &out.supportsRDI, &out.supportsAppDnld, &out.batteryLowOS, &out.onHomescreen})
      *none = 0;
    out.OSPresent = info.OSVersion != 0.0 ? 1 : 0;
    return hr;
  }
};

// The QW-K3 reads what a file says about itself: no sum before naming it, the
// first flash pair's type, several entries named by the first, and a file
// load names the host variable that came without a name.
constexpr FileRules kK3FileRules{
    .infoChecksSum = false,
    .infoIdentifiesUnasked = false,
    .severalNamedByFirstEntry = true,
    .flashTypeOfFirstPair = true,
    .loadNamesUnnamedHost = true,
};

std::unique_ptr<ICalcConnection> NewK3Connection(const ModelProfile& profile, ISeqStream* stream) {
  return std::make_unique<CK3Connection>(profile, stream);
}

}  // namespace

std::span<const FileTypeRow> SecondFileTypes() { return kSecondFileTypes; }

const LinkModel& K3LinkModel() {
  static const K3ModelOps ops;
  // The same cable stream classes serve both models.
  static const LinkModel model{&SecondModel(),  ConversionModelKey(SecondModel()),
                               K5LinkModel().cables, {SecondFileTypes(), MainFlashTypes(), kK3FileRules},
                               &NewK3Connection, &ops};
  return model;
}

}  // namespace qwlink
