/*
 * Searches the bus for link cables by id and turns a chosen one into a byte transport over its
 * bulk endpoints. The search reads descriptors only and returns plain values (bus number, address,
 * id), so no device stays open or referenced between search and opening. Open therefore lists the
 * devices again, finds the one matching those values, picks its endpoints, claims the interface
 * and hands the handle to a wrapper that the transport owns. Contexts, device lists and claimed
 * devices are released by destructors, and the order of those releases matters.
 */
#include "io/cable/usb_bus.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstdio>

#include "io/cable/usb_transport.h"

namespace cable {

platform::Result FindUsbCables(UsbBus& bus, const std::vector<UsbId>& ids, std::vector<UsbDevicePath>* paths) {
  paths->clear();
  if (ids.empty()) return platform::Result::Fail("no USB cable id is set");  // no device is a cable
  if (platform::Result listed = bus.Enumerate(ids, paths); !listed.ok()) {
    paths->clear();
    return listed;
  }
  // A wrong count fails but leaves the matches in *paths: three cables give "3 USB cables found"
  // and three entries. Only a missing id or a failed listing leaves it empty.
  if (paths->size() == 1 || paths->size() == 2) return platform::Result::Ok();
  return platform::Result::Fail(std::to_string(paths->size()) + " USB cables found");
}

// ---- libusb ----

struct LibUsbBus::Context {
  libusb_context* ctx = nullptr;
  // A constructor cannot return the error, so it is kept here, and both users of a context check
  // it before they touch ctx.
  int init_error = 0;
  Context() { init_error = libusb_init(&ctx); }
  ~Context() {
    // To libusb a null context means the default one, so exit is called only for a context that
    // was really made.
    if (ctx) libusb_exit(ctx);
  }
};

namespace {

// Owns a device list.
struct DeviceList {
  libusb_device** list = nullptr;
  ssize_t count = 0;
  explicit DeviceList(libusb_context* ctx) { count = libusb_get_device_list(ctx, &list); }
  ~DeviceList() {
    // The 1 also drops the list's reference to each device. An open handle holds a reference of
    // its own, so a device opened from the list outlives it.
    if (list) libusb_free_device_list(list, 1);
  }
};

// The real calls: one claimed interface of one open device.
class LibUsbDevice final : public UsbDeviceCalls {
 public:
  LibUsbDevice(std::shared_ptr<void> keep, libusb_context* ctx, libusb_device_handle* h, int iface)
      : keep_(std::move(keep)), ctx_(ctx), h_(h), iface_(iface) {}
  ~LibUsbDevice() override {
    // Release needs the handle still open, so it comes before close. Both run before keep_ is
    // destroyed, so the context cannot end while the handle is open.
    libusb_release_interface(h_, iface_);
    libusb_close(h_);
  }
  libusb_transfer* AllocTransfer() override {
    libusb_transfer* t = libusb_alloc_transfer(0);
    // The transport fills in the other fields but never sees the handle, so it is set here.
    if (t) t->dev_handle = h_;
    return t;
  }
  void FreeTransfer(libusb_transfer* t) override { libusb_free_transfer(t); }
  int SubmitTransfer(libusb_transfer* t) override { return libusb_submit_transfer(t); }
  int CancelTransfer(libusb_transfer* t) override { return libusb_cancel_transfer(t); }
  int HandleEvents(int32_t timeoutMs) override {
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. 0 gives a
    // zero timeval, which handles what is pending and returns without waiting.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
  }
  int BulkTransfer(uint8_t endpoint, uint8_t* data, int32_t length, int32_t* transferred,
                   uint32_t timeoutMs) override {
    return libusb_bulk_transfer(h_, endpoint, data, length, transferred, timeoutMs);
  }
  int GetConfiguration(int* config) override { return libusb_get_configuration(h_, config); }

 private:
  std::shared_ptr<void> keep_;  // keeps libusb alive while the device is open
  libusb_context* ctx_;
  libusb_device_handle* h_;
  int iface_;
};

// The first interface with a bulk endpoint each way.
bool FindBulkPair(libusb_device* dev, int* iface, UsbEndpoints* endpoints) {
  libusb_config_descriptor* cfg = nullptr;
  if (libusb_get_active_config_descriptor(dev, &cfg) != 0 || !cfg) return false;
  bool found = false;
  for (int i = 0; i < cfg->bNumInterfaces && !found; ++i) {
    if (cfg->interface[i].num_altsetting < 1) continue;
    const libusb_interface_descriptor& alt = cfg->interface[i].altsetting[0];
    // Endpoint addresses fit in a byte, so -1 can mark a direction not found yet. The first bulk
    // endpoint of each direction wins.
    int in_ep = -1, out_ep = -1, size = 0;
    for (int e = 0; e < alt.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& ep = alt.endpoint[e];
      if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
      if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
        // The comma keeps both assignments under the if. The size is that of the in endpoint,
        // because the transport makes its read buffer that long.
        if (in_ep < 0) in_ep = ep.bEndpointAddress, size = ep.wMaxPacketSize;
      } else if (out_ep < 0) {
        out_ep = ep.bEndpointAddress;
      }
    }
    if (in_ep >= 0 && out_ep >= 0) {
      *iface = alt.bInterfaceNumber;
      endpoints->in = static_cast<uint8_t>(in_ep);
      endpoints->out = static_cast<uint8_t>(out_ep);
      endpoints->packet = size;
      found = true;
    }
  }
  // alt points into cfg, so the results are copied out before this.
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
    // One unreadable device is passed over and does not fail the whole search.
    if (libusb_get_device_descriptor(devices.list[i], &d) != 0) continue;
    const UsbId id{d.idVendor, d.idProduct};
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
    UsbDevicePath p;
    p.bus = libusb_get_bus_number(devices.list[i]);
    p.address = libusb_get_device_address(devices.list[i]);
    p.id = id;
    char name[32];
    // Bus 3, address 12 gives "usb:003:012".
    std::snprintf(name, sizeof name, "usb:%03u:%03u", p.bus, p.address);
    p.path = name;
    out->push_back(p);
  }
  return platform::Result::Ok();
}

std::unique_ptr<ByteTransport> LibUsbBus::Open(const UsbDevicePath& device, std::string* error) {
  // An open cable has a libusb context of its own: the completions of its
  // transfers then run only inside its own calls, on the thread that uses
  // it, never inside another cable's.
  auto own = std::make_shared<Context>();
  if (own->init_error != 0) {
    *error = UsbWhy("USB is not available", own->init_error);
    return nullptr;
  }
  // Declared after own, so the list is freed before this function lets go of the context.
  DeviceList devices(own->ctx);
  for (ssize_t i = 0; i < devices.count; ++i) {
    libusb_device* dev = devices.list[i];
    libusb_device_descriptor d{};
    // An address can pass to another device after a replug, so the ids are compared again. The
    // descriptor read stands before the id tests because they use what it fills in.
    if (libusb_get_bus_number(dev) != device.bus || libusb_get_device_address(dev) != device.address ||
        libusb_get_device_descriptor(dev, &d) != 0 || d.idVendor != device.id.vendor ||
        d.idProduct != device.id.product) {
      continue;
    }
    int iface = 0;
    UsbEndpoints endpoints;
    if (!FindBulkPair(dev, &iface, &endpoints)) {
      *error = device.path + " has no bulk endpoints";
      return nullptr;
    }
    libusb_device_handle* h = nullptr;
    if (int r = libusb_open(dev, &h); r != 0) {
      *error = UsbWhy("Cannot open " + device.path, r);
      return nullptr;
    }
    // Must precede the claim, which is when libusb detaches a kernel driver. The result is
    // ignored: where this is unsupported, the claim itself reports any failure.
    libusb_set_auto_detach_kernel_driver(h, 1);
    // Claiming the interface makes the cable ours alone.
    if (int r = libusb_claim_interface(h, iface); r != 0) {
      // No LibUsbDevice owns the handle yet, so it is closed by hand.
      libusb_close(h);
      *error = UsbWhy("Cannot claim " + device.path, r);
      return nullptr;
    }
    return MakeUsbTransport(std::make_unique<LibUsbDevice>(own, own->ctx, h, iface), endpoints);
  }
  *error = device.path + " is no longer present";
  return nullptr;
}

}  // namespace cable
