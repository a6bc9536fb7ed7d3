#pragma once
// Where the link cables are: the device file behind each serial port 1-4 and
// the USB vendor:product ids that mark a link cable. Read from a small text
// file, shared by Calcdbg's cable bridge and the cable stream modules:
//
//   $QW_CABLE_SETTINGS, else $XDG_CONFIG_HOME/quellwyn/cables.conf,
//   else ~/.config/quellwyn/cables.conf
//
//   # a comment
//   serial1 = /dev/ttyUSB0        (serial1..serial4; default /dev/ttyS0..3)
//   usb = 1234:5678, 1234:5679    (hexadecimal ids; default: none)
//
// A missing file gives the defaults. USB cables have no default id: with none
// set, no USB device is taken for a cable.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace cable {

struct UsbId {
  uint16_t vendor = 0;
  uint16_t product = 0;
  friend bool operator==(const UsbId&, const UsbId&) = default;
};

struct CableSettings {
  std::array<std::string, 4> serial{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  std::vector<UsbId> usb;
  std::string file;  // where they were read from (or would be)
};

// The settings file's path by the rule above.
std::string CableSettingsPath();

// Parses the text of a settings file into *out (which starts from the
// defaults). Fails with "<file>:<line>: <problem>" on the first malformed
// line; *out is then left at the defaults.
platform::Result ParseCableSettings(std::string_view text, const std::string& file, CableSettings* out);

// Reads the settings file; a missing file gives the defaults.
platform::Result LoadCableSettings(CableSettings* out);

}  // namespace cable
