#include "io/cable/usb_transport.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace cable {

std::string UsbWhy(const std::string& what, int err) {
  return what + ": " + libusb_strerror(static_cast<libusb_error>(err));
}

namespace {

// Reads come a USB packet at a time; what the caller did not want yet is
// kept for the next read.
class UsbTransport final : public ByteTransport {
 public:
  UsbTransport(std::unique_ptr<UsbDeviceCalls> device, const UsbEndpoints& endpoints)
      : device_(std::move(device)), ep_(endpoints) {
    if (ep_.packet <= 0) ep_.packet = 64;
  }

  int32_t Read(uint8_t* buf, int32_t n, int32_t timeoutMs) override {
    if (n <= 0) return 0;
    if (kept_.empty()) {
      std::vector<uint8_t> packet(static_cast<size_t>(ep_.packet));
      int32_t got = 0;
      // libusb takes 0 as "no limit": the shortest real wait stands for 0.
      const int r = device_->BulkTransfer(ep_.in, packet.data(), ep_.packet, &got,
                                          timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 1);
      if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return Fail("read from the USB cable", r);
      kept_.insert(kept_.end(), packet.begin(), packet.begin() + got);
    }
    const int32_t take = std::min<int32_t>(n, static_cast<int32_t>(kept_.size()));
    std::copy_n(kept_.begin(), take, buf);
    kept_.erase(kept_.begin(), kept_.begin() + take);
    return take;
  }

  int32_t Write(const uint8_t* data, int32_t n, int32_t timeoutMs) override {
    if (n <= 0) return 0;
    int32_t sent = 0;
    const int r = device_->BulkTransfer(ep_.out, const_cast<uint8_t*>(data), n, &sent,
                                        timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 1);
    if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return Fail("write to the USB cable", r);
    return sent;
  }

  bool Usable() override {
    int config = 0;
    const int r = device_->GetConfiguration(&config);
    if (r != 0) Fail("use the USB cable", r);
    return r == 0;
  }

  std::string LastError() const override { return error_; }

 private:
  int32_t Fail(const char* what, int r) {
    error_ = UsbWhy(what, r);
    return -1;
  }

  std::unique_ptr<UsbDeviceCalls> device_;
  UsbEndpoints ep_;
  std::deque<uint8_t> kept_;
  std::string error_;
};

}  // namespace

std::unique_ptr<ByteTransport> MakeUsbTransport(std::unique_ptr<UsbDeviceCalls> device, const UsbEndpoints& endpoints) {
  return std::make_unique<UsbTransport>(std::move(device), endpoints);
}

}  // namespace cable
