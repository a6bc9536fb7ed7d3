#pragma once
// A USB bus and cable for tests: devices by id, each a byte pipe whose far
// end the test plays. Enumerate answers only the asked ids, as the real bus
// does; `asked` records what it was asked for.
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "io/cable/usb_bus.h"

namespace cable::testing {

// The far end of one fake cable; shared by the test and the open transport.
struct FakeWire {
  std::mutex m;
  std::deque<uint8_t> toComputer;        // what the calculator sent
  std::vector<uint8_t> fromComputer;     // what the computer sent
  int32_t room = -1;                     // bytes it still takes; -1 for no end
  bool failed = false;                   // the device is gone
  bool open = false;

  void Feed(std::initializer_list<uint8_t> bytes) {
    std::lock_guard lock(m);
    toComputer.insert(toComputer.end(), bytes);
  }
};

class FakeByteTransport final : public ByteTransport {
 public:
  explicit FakeByteTransport(std::shared_ptr<FakeWire> wire) : wire_(std::move(wire)) {
    std::lock_guard lock(wire_->m);
    wire_->open = true;
  }
  ~FakeByteTransport() override {
    std::lock_guard lock(wire_->m);
    wire_->open = false;
  }
  int32_t Read(uint8_t* buf, int32_t n, int32_t) override {
    std::lock_guard lock(wire_->m);
    if (wire_->failed) return -1;
    int32_t got = 0;
    while (got < n && !wire_->toComputer.empty()) {
      buf[got++] = wire_->toComputer.front();
      wire_->toComputer.pop_front();
    }
    return got;
  }
  int32_t Write(const uint8_t* data, int32_t n, int32_t) override {
    std::lock_guard lock(wire_->m);
    if (wire_->failed) return -1;
    const int32_t take = wire_->room < 0 ? n : std::min(n, wire_->room);
    if (wire_->room > 0) wire_->room -= take;
    wire_->fromComputer.insert(wire_->fromComputer.end(), data, data + take);
    return take;
  }
  bool Usable() override {
    std::lock_guard lock(wire_->m);
    return !wire_->failed;
  }
  std::string LastError() const override { return "the fake USB cable is gone"; }

 private:
  std::shared_ptr<FakeWire> wire_;
};

class FakeUsbBus final : public UsbBus {
 public:
  struct Device {
    UsbId id;
    std::shared_ptr<FakeWire> wire = std::make_shared<FakeWire>();
    bool opens = true;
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
    return std::make_unique<FakeByteTransport>(d.wire);
  }
};

}  // namespace cable::testing
