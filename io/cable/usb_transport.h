#pragma once
// A USB cable as a byte transport: the bulk endpoint pair of one claimed
// interface. Every libusb call the transport makes goes through
// UsbDeviceCalls, one open device's worth: LibUsbBus gives the real calls,
// tests stand a scripted device behind them (testing/fake_usb.h), so the
// code that runs with a real cable is the code under test.
//
// Reading. One bulk-in transfer of one packet, without a time limit, is kept
// submitted while nothing that came is left over. A read takes what has
// come; a read with nothing left over asks libusb once for the transfer's
// completion, waiting at most its time-out -- with 0 not at all, so an idle
// poll of the run thread costs one look at libusb's events. A completion
// adds its bytes to what is kept, in the order they came; the transfer goes
// out again once the caller has taken them all, so what is kept never grows
// past a packet and the device holds the rest meanwhile.
//
// Failing. A transfer that ends badly keeps what it carried: those bytes are
// read first, and the read after them reports the failure. A device that
// has gone stays gone (every read fails, Usable says no); any other failure
// is reported once and the next read tries again. Writes are plain bulk
// transfers under the caller's time-out.
//
// Closing. The transport's destructor cancels a transfer in flight and waits
// for its completion before it frees the transfer and its buffer, and both
// go before the device is released and closed.
//
// Threads: none of its own, and no lock. A completion runs inside the
// transport's own calls (HandleEvents, or libusb's event handling within a
// write) on the caller's thread, and each open cable has a libusb context of
// its own, so no other cable's calls ever run it. One caller at a time, as
// for every cable (cable.h).
#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <memory>
#include <string>

#include "io/cable/transport.h"

namespace cable {

// The libusb calls of one open cable, on its own device handle. Each answers
// as its libusb namesake does: 0, or a LIBUSB_ERROR_* code.
class UsbDeviceCalls {
 public:
  // Releases the interface and closes the device (libusb_release_interface,
  // libusb_close). No transfer may be in flight by then.
  virtual ~UsbDeviceCalls() = default;
  // libusb_alloc_transfer(0), the transfer already aimed at this device;
  // null when there is no memory.
  virtual libusb_transfer* AllocTransfer() = 0;
  virtual void FreeTransfer(libusb_transfer* t) = 0;  // libusb_free_transfer
  virtual int SubmitTransfer(libusb_transfer* t) = 0;  // libusb_submit_transfer
  virtual int CancelTransfer(libusb_transfer* t) = 0;  // libusb_cancel_transfer
  // libusb_handle_events_timeout_completed: runs the callbacks of transfers
  // that have finished, waiting up to timeoutMs for one; 0 runs only those
  // that have finished already and never waits.
  virtual int HandleEvents(int32_t timeoutMs) = 0;
  // libusb_bulk_transfer, either way; timeoutMs 0 waits without end.
  virtual int BulkTransfer(uint8_t endpoint, uint8_t* data, int32_t length, int32_t* transferred,
                           uint32_t timeoutMs) = 0;
  virtual int GetConfiguration(int* config) = 0;  // libusb_get_configuration
};

struct UsbEndpoints {
  uint8_t in = 0;       // the bulk-in endpoint's address
  uint8_t out = 0;      // the bulk-out endpoint's address
  int32_t packet = 64;  // the bulk-in endpoint's largest packet
};

// The transport over an open device; it owns the device.
std::unique_ptr<ByteTransport> MakeUsbTransport(std::unique_ptr<UsbDeviceCalls> device, const UsbEndpoints& endpoints);

// "<what>: <libusb's text for err>", for messages.
std::string UsbWhy(const std::string& what, int err);

}  // namespace cable
