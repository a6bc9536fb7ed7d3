#pragma once
// The three cable stream classes a link module creates by stream type: the
// gray serial cable (type 1), the black serial cable (type 2) and the USB
// cable (type 5). Each answers ISeqStream (seqstream.h); the port value given
// to AdvisePort names the cable:
//   gray, black: "COM1".."COM4" or "1".."4" (device files from the cable
//                settings, io/cable/cable_settings.h);
//   USB:         "", "USB" or "USB1" for the first cable found, "USB2" or "2"
//                for the second.
// A value of another form: E_INVALIDARG; a cable that cannot be opened:
// E_ACCESSDENIED. Both with an error description. Each class also offers
// _ISeqStreamEvents (progress of transfers above 500 bytes) through
// IConnectionPointContainer.
#include "idl/seqstream.h"
#include "platform/guid.h"

// {6E1F4A2B-53C1-4D7E-9A10-5EC0A11B0030}
inline constexpr CLSID CLSID_SerialGrayStream{0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x30}};
// {6E1F4A2B-53C1-4D7E-9A10-5EC0A11B0031}
inline constexpr CLSID CLSID_SerialBlackStream{0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x31}};
// {6E1F4A2B-53C1-4D7E-9A10-5EC0A11B0032}
inline constexpr CLSID CLSID_USBStream{0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x32}};

inline constexpr const char* kSerialGrayStreamProgId = "QWSerial.SerialGrayStream";
inline constexpr const char* kSerialBlackStreamProgId = "QWSerialB.SerialBlackStream";
inline constexpr const char* kUSBStreamProgId = "QWUSB.USBStream";
