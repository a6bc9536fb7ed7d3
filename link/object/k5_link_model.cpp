/*
 * Describes the main model in one record: its profile, conversion key, cable classes, file types
 * and the function that makes its connection.
 */
#include "idl/cable_streams.h"
#include "link/convert/var_convert.h"
#include "link/object/k5_connection.h"
#include "link/object/link_model.h"

namespace qwlink {

namespace {

constexpr CableStreamClass kCables[] = {
    {QW_SerialGray, CLSID_SerialGrayStream, "QWSerial.dll"},
    {QW_SerialBlack, CLSID_SerialBlackStream, "QWSerialB.dll"},
    {QW_USB, CLSID_USBStream, "QWUSB.dll"},
};

std::unique_ptr<ICalcConnection> NewK5Connection(const ModelProfile& profile, ISeqStream* stream) {
  return std::make_unique<CK5Connection>(profile, stream);
}

}  // namespace

const LinkModel& K5LinkModel() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const LinkModel model{&MainModel(), ConversionModelKey(MainModel()), kCables, {MainFileTypes(), MainFlashTypes()},
                               &NewK5Connection};
  return model;
}

}  // namespace qwlink
