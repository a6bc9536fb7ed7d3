#pragma once
// The cable bridge's opener: the link server's cables (sim_link.h) over the
// real devices of io/cable -- a serial port with the gray or black cable,
// or a USB cable -- as the machine's cable settings choose.
//
// Installed by the front end at start-up:
//   static sim::CableBridgeOpener opener;
//   sim::SetLinkCableOpener(&opener);
#include <memory>

#include "io/cable/cable.h"
#include "io/cable/usb_bus.h"
#include "sim/link/sim_link.h"

namespace sim {

class CableBridgeOpener final : public ILinkCableOpener {
 public:
  // `usb`: the USB bus to search (null: libusb). Tests give a fake one.
  explicit CableBridgeOpener(std::shared_ptr<cable::UsbBus> usb = nullptr);
  // Port 1-4: the serial port, gray cable for cable type 1, black for 0.
  // Port 5 and above: the first USB cable. Failure texts are the user's.
  std::unique_ptr<ILinkCable> Open(int32_t port, int32_t receiveTimeoutMs, ILinkMachine& machine,
                                   std::string* message) override;

 private:
  std::shared_ptr<cable::UsbBus> usb_;
};

// The byte the probe sends to a model (nothing for an unknown one).
int CableProbeByte(int32_t modelCode);

// The bridge's side of one open cable; exposed for tests over fake devices.
std::unique_ptr<ILinkCable> MakeBridgeCable(std::unique_ptr<cable::Cable> cable, int32_t receiveTimeoutMs);

}  // namespace sim
