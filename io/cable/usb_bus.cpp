#include "io/cable/usb_bus.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstdio>
#include <deque>

namespace cable {

platform::Result FindUsbCables(UsbBus& bus, const std::vector<UsbId>& ids, std::vector<UsbDevicePath>* paths) {
  paths->clear();
  if (ids.empty()) return platform::Result::Fail("no USB cable id is set");  // no device is a cable
  if (platform::Result listed = bus.Enumerate(ids, paths); !listed.ok()) {
    paths->clear();
    return listed;
  }
  if (paths->size() == 1 || paths->size() == 2) return platform::Result::Ok();
  return platform::Result::Fail(std::to_string(paths->size()) + " USB cables found");
}

// ---- libusb ----

struct LibUsbBus::Context {
  libusb_context* ctx = nullptr;
  int init_error = 0;
  Context() { init_error = libusb_init(&ctx); }
  ~Context() {
    if (ctx) libusb_exit(ctx);
  }
};

namespace {

std::string UsbWhy(const std::string& what, int err) {
  return what + ": " + libusb_strerror(static_cast<libusb_error>(err));
}

// Owns a device list.
struct DeviceList {
  libusb_device** list = nullptr;
  ssize_t count = 0;
  explicit DeviceList(libusb_context* ctx) { count = libusb_get_device_list(ctx, &list); }
  ~DeviceList() {
    if (list) libusb_free_device_list(list, 1);
  }
};

// A claimed interface with one bulk endpoint each way. Reads come a USB
// packet at a time; what the caller did not want yet is kept for the next
// read.
class UsbTransport final : public ByteTransport {
 public:
  UsbTransport(std::shared_ptr<void> ctx, libusb_device_handle* h, int iface, uint8_t in, uint8_t out, int packet)
      : ctx_(std::move(ctx)), h_(h), iface_(iface), in_(in), out_(out), packet_(packet > 0 ? packet : 64) {}
  ~UsbTransport() override {
    libusb_release_interface(h_, iface_);
    libusb_close(h_);
  }

  int32_t Read(uint8_t* buf, int32_t n, int32_t timeoutMs) override {
    if (n <= 0) return 0;
    if (kept_.empty()) {
      std::vector<uint8_t> packet(static_cast<size_t>(packet_));
      int got = 0;
      // libusb takes 0 as "no limit": the shortest real wait stands for 0.
      const int r = libusb_bulk_transfer(h_, in_, packet.data(), packet_, &got, timeoutMs > 0 ? timeoutMs : 1);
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
    int sent = 0;
    const int r = libusb_bulk_transfer(h_, out_, const_cast<uint8_t*>(data), n, &sent, timeoutMs > 0 ? timeoutMs : 1);
    if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return Fail("write to the USB cable", r);
    return sent;
  }

  bool Usable() override {
    int config = 0;
    const int r = libusb_get_configuration(h_, &config);
    if (r != 0) Fail("use the USB cable", r);
    return r == 0;
  }

  std::string LastError() const override { return error_; }

 private:
  int32_t Fail(const char* what, int r) {
    error_ = UsbWhy(what, r);
    return -1;
  }
  std::shared_ptr<void> ctx_;  // keeps libusb alive while the device is open
  libusb_device_handle* h_;
  int iface_;
  uint8_t in_, out_;
  int packet_;
  std::deque<uint8_t> kept_;
  std::string error_;
};

// The first interface with a bulk endpoint each way.
bool FindBulkPair(libusb_device* dev, int* iface, uint8_t* in, uint8_t* out, int* packet) {
  libusb_config_descriptor* cfg = nullptr;
  if (libusb_get_active_config_descriptor(dev, &cfg) != 0 || !cfg) return false;
  bool found = false;
  for (int i = 0; i < cfg->bNumInterfaces && !found; ++i) {
    if (cfg->interface[i].num_altsetting < 1) continue;
    const libusb_interface_descriptor& alt = cfg->interface[i].altsetting[0];
    int in_ep = -1, out_ep = -1, size = 0;
    for (int e = 0; e < alt.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& ep = alt.endpoint[e];
      if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
      if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
        if (in_ep < 0) in_ep = ep.bEndpointAddress, size = ep.wMaxPacketSize;
      } else if (out_ep < 0) {
        out_ep = ep.bEndpointAddress;
      }
    }
    if (in_ep >= 0 && out_ep >= 0) {
      *iface = alt.bInterfaceNumber;
      *in = static_cast<uint8_t>(in_ep);
      *out = static_cast<uint8_t>(out_ep);
      *packet = size;
      found = true;
    }
  }
  libusb_free_config_descriptor(cfg);
  return found;
}

}  // namespace

LibUsbBus::LibUsbBus() : ctx_(std::make_shared<Context>()) {}
LibUsbBus::~LibUsbBus() = default;

platform::Result LibUsbBus::Enumerate(const std::vector<UsbId>& ids, std::vector<UsbDevicePath>* out) {
  out->clear();
  if (ctx_->init_error != 0) return platform::Result::Fail(UsbWhy("USB is not available", ctx_->init_error));
  DeviceList devices(ctx_->ctx);
  if (devices.count < 0)
    return platform::Result::Fail(UsbWhy("Cannot list the USB devices", static_cast<int>(devices.count)));
  for (ssize_t i = 0; i < devices.count; ++i) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(devices.list[i], &d) != 0) continue;
    const UsbId id{d.idVendor, d.idProduct};
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
    UsbDevicePath p;
    p.bus = libusb_get_bus_number(devices.list[i]);
    p.address = libusb_get_device_address(devices.list[i]);
    p.id = id;
    char name[32];
    std::snprintf(name, sizeof name, "usb:%03u:%03u", p.bus, p.address);
    p.path = name;
    out->push_back(p);
  }
  return platform::Result::Ok();
}

std::unique_ptr<ByteTransport> LibUsbBus::Open(const UsbDevicePath& device, std::string* error) {
  if (ctx_->init_error != 0) {
    *error = UsbWhy("USB is not available", ctx_->init_error);
    return nullptr;
  }
  DeviceList devices(ctx_->ctx);
  for (ssize_t i = 0; i < devices.count; ++i) {
    libusb_device* dev = devices.list[i];
    libusb_device_descriptor d{};
    if (libusb_get_bus_number(dev) != device.bus || libusb_get_device_address(dev) != device.address ||
        libusb_get_device_descriptor(dev, &d) != 0 || d.idVendor != device.id.vendor ||
        d.idProduct != device.id.product) {
      continue;
    }
    int iface = 0, packet = 0;
    uint8_t in = 0, out = 0;
    if (!FindBulkPair(dev, &iface, &in, &out, &packet)) {
      *error = device.path + " has no bulk endpoints";
      return nullptr;
    }
    libusb_device_handle* h = nullptr;
    if (int r = libusb_open(dev, &h); r != 0) {
      *error = UsbWhy("Cannot open " + device.path, r);
      return nullptr;
    }
    libusb_set_auto_detach_kernel_driver(h, 1);
    // Claiming the interface makes the cable ours alone.
    if (int r = libusb_claim_interface(h, iface); r != 0) {
      libusb_close(h);
      *error = UsbWhy("Cannot claim " + device.path, r);
      return nullptr;
    }
    return std::make_unique<UsbTransport>(ctx_, h, iface, in, out, packet);
  }
  *error = device.path + " is no longer present";
  return nullptr;
}

}  // namespace cable
