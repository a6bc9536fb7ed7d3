#pragma once
// USB link cables: found by vendor:product id among the present devices and
// opened as a byte transport over their bulk endpoints (usb_transport.h).
// UsbBus is the seam for the search: LibUsbBus is the real one, tests give a
// fake bus whose devices are scripted below the transport's libusb calls.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/cable/cable_settings.h"
#include "io/cable/transport.h"
#include "platform/result.h"

namespace cable {

struct UsbDevicePath {
  uint8_t bus = 0;
  uint8_t address = 0;
  UsbId id;
  std::string path;  // "usb:BBB:AAA", for messages
  friend bool operator==(const UsbDevicePath&, const UsbDevicePath&) = default;
};

class UsbBus {
 public:
  virtual ~UsbBus() = default;
  // The present devices whose id is one of `ids`, in the bus's order; only
  // those are opened or even asked for more than their descriptor. Fails
  // with a reason when the bus cannot be listed.
  virtual platform::Result Enumerate(const std::vector<UsbId>& ids, std::vector<UsbDevicePath>* out) = 0;
  // Opens a listed device for reading and writing, exclusively; null with a
  // reason in *error.
  virtual std::unique_ptr<ByteTransport> Open(const UsbDevicePath& device, std::string* error) = 0;
};

// The USB search: *paths := the matching devices; succeeds when one or two
// were found (no cable, or more cables than one can tell apart, is no cable).
// A failure says why: "no USB cable id is set", "<n> USB cables found", or
// why the bus cannot be listed.
platform::Result FindUsbCables(UsbBus& bus, const std::vector<UsbId>& ids, std::vector<UsbDevicePath>* paths);

// The bus through libusb-1.0. Each call lists the devices afresh; each open
// cable has a libusb context of its own.
class LibUsbBus final : public UsbBus {
 public:
  LibUsbBus();
  ~LibUsbBus() override;
  LibUsbBus(const LibUsbBus&) = delete;
  LibUsbBus& operator=(const LibUsbBus&) = delete;

  platform::Result Enumerate(const std::vector<UsbId>& ids, std::vector<UsbDevicePath>* out) override;
  std::unique_ptr<ByteTransport> Open(const UsbDevicePath& device, std::string* error) override;

 private:
  struct Context;
  std::shared_ptr<Context> ctx_;
};

}  // namespace cable
