#pragma once
// A USB bus for tests: devices by id, each a byte pipe whose far end the test
// plays. An opened device is the real USB transport (usb_transport.h) over a
// scripted device that stands behind its libusb calls, so every test of a USB
// cable runs the code a real cable runs. Enumerate answers only the asked
// ids, as the real bus does; `asked` records what it was asked for.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "io/cable/open_cable.h"
#include "io/cable/usb_bus.h"
#include "io/cable/usb_transport.h"

namespace cable::testing {

// The far end of one fake cable; shared by the test and the open device.
// A test on one thread may set the fields directly; one that changes them
// while another thread uses the cable goes through Feed and Fail, which wake
// a device that waits.
struct FakeWire {
  std::mutex m;
  std::condition_variable changed;
  std::deque<uint8_t> toComputer;     // what the calculator sent
  std::vector<uint8_t> fromComputer;  // what the computer sent
  int32_t room = -1;                  // bytes it still takes; -1 for no end
  bool failed = false;                // the device is gone
  bool open = false;
  // What the transport made of the device:
  std::vector<int32_t> waits;  // each time-out it was made to wait out (ms, -1 without end)
  int32_t transfers = 0;       // transfers allocated and not freed
  bool closedInFlight = false;  // the device was closed with a transfer still submitted

  void Feed(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(m);
    toComputer.insert(toComputer.end(), bytes.begin(), bytes.end());
    changed.notify_all();
  }
  void Fail() {
    std::lock_guard lock(m);
    failed = true;
    changed.notify_all();
  }
  std::vector<int32_t> Waits() {
    std::lock_guard lock(m);
    return waits;
  }
};

// The device behind the libusb calls, playing a wire. It answers as libusb
// does; whenever it has nothing to do and is given a time-out it blocks for
// that time-out (or until the wire changes), and records it.
class ScriptedUsbDevice final : public UsbDeviceCalls {
 public:
  explicit ScriptedUsbDevice(std::shared_ptr<FakeWire> wire) : wire_(std::move(wire)) {
    std::lock_guard lock(wire_->m);
    wire_->open = true;
  }
  ~ScriptedUsbDevice() override {
    std::lock_guard lock(wire_->m);
    wire_->open = false;
    if (submitted_) wire_->closedInFlight = true;
  }

  libusb_transfer* AllocTransfer() override {
    std::lock_guard lock(wire_->m);
    ++wire_->transfers;
    return static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
  }
  void FreeTransfer(libusb_transfer* t) override {
    if (!t) return;
    std::lock_guard lock(wire_->m);
    --wire_->transfers;
    std::free(t);
  }
  int SubmitTransfer(libusb_transfer* t) override {
    std::lock_guard lock(wire_->m);
    if (wire_->failed) return LIBUSB_ERROR_NO_DEVICE;
    if (submitted_) return LIBUSB_ERROR_BUSY;
    submitted_ = t;
    cancelling_ = false;
    return 0;
  }
  int CancelTransfer(libusb_transfer* t) override {
    std::lock_guard lock(wire_->m);
    if (t != submitted_ || cancelling_) return LIBUSB_ERROR_NOT_FOUND;
    cancelling_ = true;
    wire_->changed.notify_all();
    return 0;
  }
  // Finishes the submitted bulk-in transfer once something has come, the
  // device has gone or the transfer was cancelled; it carries what has come
  // in each case, as a real one may.
  int HandleEvents(int32_t timeoutMs) override {
    std::unique_lock lock(wire_->m);
    const bool due = Await(lock, timeoutMs, [&] {
      return submitted_ && (cancelling_ || wire_->failed || !wire_->toComputer.empty());
    });
    if (!due) return 0;
    libusb_transfer* t = std::exchange(submitted_, nullptr);
    t->actual_length = Take(t->buffer, t->length);
    t->status = cancelling_       ? LIBUSB_TRANSFER_CANCELLED
                : wire_->failed   ? LIBUSB_TRANSFER_NO_DEVICE
                                  : LIBUSB_TRANSFER_COMPLETED;
    lock.unlock();
    t->callback(t);  // as libusb does, from inside the event handling
    return 0;
  }
  int BulkTransfer(uint8_t endpoint, uint8_t* data, int32_t length, int32_t* transferred,
                   uint32_t timeoutMs) override {
    std::unique_lock lock(wire_->m);
    *transferred = 0;
    const int32_t limit = timeoutMs == 0 ? -1 : static_cast<int32_t>(timeoutMs);
    if ((endpoint & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
      Await(lock, limit, [&] { return wire_->failed || !wire_->toComputer.empty(); });
      if (wire_->failed) return LIBUSB_ERROR_NO_DEVICE;
      *transferred = Take(data, length);
      return *transferred > 0 ? 0 : LIBUSB_ERROR_TIMEOUT;
    }
    for (;;) {
      if (wire_->failed) return LIBUSB_ERROR_NO_DEVICE;
      const int32_t take = wire_->room < 0 ? length - *transferred : std::min(length - *transferred, wire_->room);
      if (wire_->room > 0) wire_->room -= take;
      wire_->fromComputer.insert(wire_->fromComputer.end(), data + *transferred, data + *transferred + take);
      *transferred += take;
      if (*transferred == length) return 0;
      if (!Await(lock, limit, [&] { return wire_->failed || wire_->room != 0; })) return LIBUSB_ERROR_TIMEOUT;
    }
  }
  int GetConfiguration(int* config) override {
    std::lock_guard lock(wire_->m);
    if (wire_->failed) return LIBUSB_ERROR_NO_DEVICE;
    *config = 1;
    return 0;
  }

 private:
  // True once `ready`; with nothing ready, waits up to limitMs (-1: without
  // end; 0: not at all), recording the wait.
  template <class Ready>
  bool Await(std::unique_lock<std::mutex>& lock, int32_t limitMs, Ready ready) {
    if (ready() || limitMs == 0) return ready();
    wire_->waits.push_back(limitMs);
    if (limitMs < 0)
      wire_->changed.wait(lock, ready);
    else
      wire_->changed.wait_for(lock, std::chrono::milliseconds(limitMs), ready);
    return ready();
  }
  int32_t Take(uint8_t* into, int32_t length) {
    const int32_t n = std::min(length, static_cast<int32_t>(wire_->toComputer.size()));
    std::copy_n(wire_->toComputer.begin(), n, into);
    wire_->toComputer.erase(wire_->toComputer.begin(), wire_->toComputer.begin() + n);
    return n;
  }

  std::shared_ptr<FakeWire> wire_;
  libusb_transfer* submitted_ = nullptr;  // the bulk-in transfer in flight
  bool cancelling_ = false;
};

class FakeUsbBus final : public UsbBus {
 public:
  struct Device {
    UsbId id;
    std::shared_ptr<FakeWire> wire = std::make_shared<FakeWire>();
    bool opens = true;
    int32_t packet = 64;  // the bulk-in endpoint's largest packet
  };
  std::vector<Device> devices;
  std::vector<std::vector<UsbId>> asked;
  bool listFails = false;

  std::shared_ptr<FakeWire> Add(UsbId id) {
    devices.push_back(Device{id});
    return devices.back().wire;
  }

  platform::Result Enumerate(const std::vector<UsbId>& ids, std::vector<UsbDevicePath>* out) override {
    asked.push_back(ids);
    out->clear();
    if (listFails) return platform::Result::Fail("Cannot list the USB devices: fake failure");
    for (size_t i = 0; i < devices.size(); ++i) {
      if (std::find(ids.begin(), ids.end(), devices[i].id) == ids.end()) continue;
      out->push_back({1, static_cast<uint8_t>(i + 1), devices[i].id, "usb:001:" + std::to_string(i + 1)});
    }
    return platform::Result::Ok();
  }
  std::unique_ptr<ByteTransport> Open(const UsbDevicePath& device, std::string* error) override {
    const Device& d = devices.at(device.address - 1u);
    if (!d.opens) {
      *error = "Cannot open " + device.path + ": busy";
      return nullptr;
    }
    return MakeUsbTransport(std::make_unique<ScriptedUsbDevice>(d.wire), {0x81, 0x02, d.packet});
  }
};

// One USB cable on a bus of its own, opened as the cable bridge and the
// streams open one; `cable` is null when the open failed (`failure` says why).
struct OpenedUsbCable {
  static constexpr UsbId kId{0x1234, 0x5678};
  explicit OpenedUsbCable(int32_t packet = 64) {
    wire = bus.Add(kId);
    bus.devices[0].packet = packet;
    CableSettings settings;
    settings.usb = {kId};
    cable = OpenCable(CableKind::kUsb, 0, settings, &bus, &failure);
  }
  FakeUsbBus bus;
  std::shared_ptr<FakeWire> wire;
  OpenFailure failure;
  std::unique_ptr<Cable> cable;
};

}  // namespace cable::testing
