#include "io/cable/usb_transport.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace cable {

std::string UsbWhy(const std::string& what, int err) {
  return what + ": " + libusb_strerror(static_cast<libusb_error>(err));
}

namespace {

// The libusb error that stands for how a bulk-in transfer ended; 0 when it
// ended well (or was cancelled, which only closing does).
int TransferError(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
    case LIBUSB_TRANSFER_CANCELLED:
    case LIBUSB_TRANSFER_TIMED_OUT:  // never: it is submitted without a limit
      return 0;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_STALL:
      return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_OVERFLOW:
      return LIBUSB_ERROR_OVERFLOW;
    case LIBUSB_TRANSFER_ERROR:
      break;
  }
  return LIBUSB_ERROR_IO;
}

// How it reads, fails and closes, and on which thread: usb_transport.h.
class UsbTransport final : public ByteTransport {
 public:
  UsbTransport(std::unique_ptr<UsbDeviceCalls> device, const UsbEndpoints& endpoints)
      : device_(std::move(device)),
        ep_(endpoints),
        buffer_(static_cast<size_t>(endpoints.packet > 0 ? endpoints.packet : 64)) {}

  ~UsbTransport() override {
    if (in_flight_) {
      device_->CancelTransfer(transfer_);
      while (in_flight_) {
        const int r = device_->HandleEvents(kCloseWaitMs);
        // libusb completes every cancelled transfer; should event handling
        // itself break down, the transfer is left to libusb rather than
        // freed under it.
        if (r < 0 && r != LIBUSB_ERROR_INTERRUPTED) return;
      }
    }
    if (transfer_) device_->FreeTransfer(transfer_);
  }

  int32_t Read(uint8_t* buf, int32_t n, int32_t timeoutMs) override {
    if (n <= 0) return 0;
    if (kept_.empty() && failure_ == 0) AwaitBytes(timeoutMs > 0 ? timeoutMs : 0);
    if (kept_.empty()) return failure_ == 0 ? 0 : ReportReadFailure();
    const int32_t take = std::min<int32_t>(n, static_cast<int32_t>(kept_.size()));
    std::copy_n(kept_.begin(), take, buf);
    kept_.erase(kept_.begin(), kept_.begin() + take);
    return take;
  }

  int32_t Write(const uint8_t* data, int32_t n, int32_t timeoutMs) override {
    if (n <= 0) return 0;
    int32_t sent = 0;
    // libusb takes 0 as "no limit": the shortest real wait stands for 0.
    const int r = device_->BulkTransfer(ep_.out, const_cast<uint8_t*>(data), n, &sent,
                                        timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 1);
    if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return Fail("write to the USB cable", r);
    return sent;
  }

  bool Usable() override {
    if (failure_ == LIBUSB_ERROR_NO_DEVICE) {
      Fail("use the USB cable", failure_);
      return false;
    }
    int config = 0;
    const int r = device_->GetConfiguration(&config);
    if (r != 0) Fail("use the USB cable", r);
    return r == 0;
  }

  std::string LastError() const override { return error_; }

 private:
  // How long each look for a cancelled transfer's completion may wait; libusb
  // completes it at once, so this only bounds a look that finds nothing.
  static constexpr int32_t kCloseWaitMs = 100;

  // One look at libusb's events, waiting up to timeoutMs for the transfer
  // to finish (0: not at all). libusb may come back sooner having handled
  // something else; the read then finds nothing, which its time-out allows.
  void AwaitBytes(int32_t timeoutMs) {
    if (!in_flight_ && !Submit()) return;
    const int r = device_->HandleEvents(timeoutMs);
    if (r < 0 && r != LIBUSB_ERROR_INTERRUPTED) failure_ = r;
  }

  bool Submit() {
    if (!transfer_) {
      transfer_ = device_->AllocTransfer();
      if (!transfer_) {
        failure_ = LIBUSB_ERROR_NO_MEM;
        return false;
      }
      transfer_->endpoint = ep_.in;
      transfer_->type = LIBUSB_TRANSFER_TYPE_BULK;
      transfer_->timeout = 0;
      transfer_->buffer = buffer_.data();
      transfer_->length = static_cast<int>(buffer_.size());
      transfer_->callback = &UsbTransport::Completed;
      transfer_->user_data = this;
    }
    if (const int r = device_->SubmitTransfer(transfer_); r != 0) {
      failure_ = r;
      return false;
    }
    in_flight_ = true;
    return true;
  }

  static void LIBUSB_CALL Completed(libusb_transfer* t) {
    auto* self = static_cast<UsbTransport*>(t->user_data);
    self->in_flight_ = false;
    if (t->actual_length > 0) self->kept_.insert(self->kept_.end(), t->buffer, t->buffer + t->actual_length);
    if (const int error = TransferError(t->status); error != 0) self->failure_ = error;
  }

  int32_t ReportReadFailure() {
    const int32_t r = Fail("read from the USB cable", failure_);
    if (failure_ != LIBUSB_ERROR_NO_DEVICE) failure_ = 0;
    return r;
  }

  int32_t Fail(const char* what, int r) {
    error_ = UsbWhy(what, r);
    return -1;
  }

  std::unique_ptr<UsbDeviceCalls> device_;  // first in, last out: released after the transfer is freed
  UsbEndpoints ep_;
  std::vector<uint8_t> buffer_;           // the bulk-in transfer's buffer
  libusb_transfer* transfer_ = nullptr;   // allocated at the first read
  bool in_flight_ = false;                // submitted and not yet completed
  int failure_ = 0;                       // a read failure not yet reported (LIBUSB_ERROR_*)
  std::deque<uint8_t> kept_;              // bytes that came and were not yet read
  std::string error_;
};

}  // namespace

std::unique_ptr<ByteTransport> MakeUsbTransport(std::unique_ptr<UsbDeviceCalls> device, const UsbEndpoints& endpoints) {
  return std::make_unique<UsbTransport>(std::move(device), endpoints);
}

}  // namespace cable
