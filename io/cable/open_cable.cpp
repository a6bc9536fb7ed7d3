/*
 * Opens a link cable in two stages: first a byte transport or serial port, then the Cable that
 * drives it. OpenCableWithSettings loads the settings and passes them to OpenCable, which branches
 * on the kind. The gray and USB cables wrap their transport in a ByteCable, while the black one
 * uses the port's modem lines through a TwoLineCable.
 */
#include "io/cable/open_cable.h"

#include "io/cable/serial_port.h"

namespace cable {

std::unique_ptr<Cable> OpenCable(CableKind kind, int32_t place, const CableSettings& settings, UsbBus* usb,
                                 OpenFailure* failure) {
  if (kind == CableKind::kUsb) {
    std::unique_ptr<LibUsbBus> libusb;
    // A bus created here is destroyed when the function returns, so the transport it opens must
    // not need the bus afterwards.
    if (!usb) usb = (libusb = std::make_unique<LibUsbBus>()).get();
    std::vector<UsbDevicePath> found;
    const platform::Result search = FindUsbCables(*usb, settings.usb, &found);
    // USB places count from 0: with one cable found, place 0 passes and place 1 fails.
    if (!search.ok() || place < 0 || static_cast<size_t>(place) >= found.size()) {
      failure->message = kNoUsbCableText;
      // Nothing can be found until the user names the cable's id.
      if (settings.usb.empty())
        failure->message += "\nNo USB cable id is set in " + settings.file + " (usb = vvvv:pppp).";
      failure->detail = search.ok() ? std::to_string(found.size()) + " USB cables found" : search.message();
      return nullptr;
    }
    std::unique_ptr<ByteTransport> t = usb->Open(found[static_cast<size_t>(place)], &failure->detail);
    if (!t) {
      failure->message = kCableOpenErrorText;
      return nullptr;
    }
    return std::make_unique<ByteCable>(CableKind::kUsb, std::move(t));
  }
  if (place < 1 || place > 4) {
    failure->message = kCableOpenErrorText;
    failure->detail = "there is no serial port " + std::to_string(place);
    return nullptr;
  }
  // Serial places count from 1 and the array from 0, so port 4 reads entry 3.
  std::unique_ptr<SerialPort> port = SerialPort::Open(settings.serial[static_cast<size_t>(place - 1)], &failure->detail);
  if (!port) {
    failure->message = kCableOpenErrorText;
    return nullptr;
  }
  if (kind == CableKind::kGray) return std::make_unique<ByteCable>(CableKind::kGray, std::move(port));
  std::shared_ptr<SerialPort> owner(std::move(port));
  // The reference must be taken before owner is moved from. TwoLineCable keeps only this reference
  // to the lines, and the shared pointer beside it keeps the port alive.
  ModemLines& lines = *owner;
  return std::make_unique<TwoLineCable>(lines, std::move(owner));
}

std::unique_ptr<Cable> OpenCableWithSettings(CableKind kind, int32_t place, UsbBus* usb, OpenFailure* failure) {
  CableSettings settings;
  if (platform::Result loaded = LoadCableSettings(&settings); !loaded.ok()) {
    failure->message =
        std::string(kind == CableKind::kUsb ? kNoUsbCableText : kCableOpenErrorText) + "\n" + loaded.message();
    failure->detail = loaded.message();
    return nullptr;
  }
  return OpenCable(kind, place, settings, usb, failure);
}

}  // namespace cable
