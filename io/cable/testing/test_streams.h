#pragma once
// A cable stream class over a cable source the test chooses, and a source
// of USB cables on a fake bus.
#include <memory>
#include <string>

#include "io/cable/open_cable.h"
#include "io/cable/streams/cable_stream.h"
#include "io/cable/testing/fake_usb.h"

namespace cable::testing {

class TestStream final : public CableStreamObject<TestStream> {
 public:
  TestStream(CableKind kind, std::shared_ptr<CableSource> source) : CableStreamObject(kind, std::move(source)) {}
};

// Opens USB cables with id 1234:5678 on its fake bus.
struct FakeUsbSource final : CableSource {
  static constexpr UsbId kId{0x1234, 0x5678};
  FakeUsbBus bus;
  std::unique_ptr<Cable> Open(CableKind kind, int32_t place, std::string* why) override {
    CableSettings settings;
    settings.usb = {kId};
    OpenFailure failure;
    auto c = OpenCable(kind, place, settings, &bus, &failure);
    if (!c) *why = failure.message;
    return c;
  }
};

}  // namespace cable::testing
