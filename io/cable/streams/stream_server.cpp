// The cable stream modules as one in-process server with three classes.
#include "idl/cable_streams.h"
#include "io/cable/streams/cable_stream.h"
#include "platform/inproc.h"

namespace {

// Each entry ties a class id to the type created for it, with two program ids and a readable name.
// The types differ only in the cable kind they pass on, so a mismatched pair would give callers a
// stream for another kind.
const platform::ClassEntry kClasses[] = {
    platform::MakeClassEntry<cable::SerialGrayStream>(CLSID_SerialGrayStream, "QWSerial.SerialGrayStream.1",
                                                      kSerialGrayStreamProgId, "SerialGrayStream Class"),
    platform::MakeClassEntry<cable::SerialBlackStream>(CLSID_SerialBlackStream, "QWSerialB.SerialBlackStream.1",
                                                       kSerialBlackStreamProgId, "SerialBlackStream Class"),
    platform::MakeClassEntry<cable::USBStream>(CLSID_USBStream, "QWUSB.USBStream.1", kUSBStreamProgId,
                                               "USBStream Class"),
};

}  // namespace

QW_INPROC_SERVER(kClasses)
