#pragma once
// Opening a link cable by kind and place, for the cable bridge and the cable
// stream modules alike, with the messages the user sees.
#include <cstdint>
#include <memory>
#include <string>

#include "io/cable/cable.h"
#include "io/cable/cable_settings.h"
#include "io/cable/usb_bus.h"

namespace cable {

// The texts the user is shown when a cable cannot be had.
inline constexpr const char* kCableOpenErrorText = "Error opening COM port";
inline constexpr const char* kNoUsbCableText =
    "No USB Vexlink cables are detected.\nCheck your cable connections and try again.";

struct OpenFailure {
  std::string message;  // for the user: one of the texts above, and a second
                        // line only where the settings themselves are at fault
  std::string detail;   // why, naming the device or file
};

// kind kGray or kBlack: `place` is the serial port 1-4 (its device from the
// settings). kind kUsb: `place` is 0 for the first cable found, 1 for the
// second, searched on `usb` (null: libusb). Null with *failure filled when
// the cable cannot be opened.
std::unique_ptr<Cable> OpenCable(CableKind kind, int32_t place, const CableSettings& settings, UsbBus* usb,
                                 OpenFailure* failure);

// Reads the settings and opens; a settings file that cannot be read fails
// the open.
std::unique_ptr<Cable> OpenCableWithSettings(CableKind kind, int32_t place, UsbBus* usb, OpenFailure* failure);

}  // namespace cable
