#include <gtest/gtest.h>

#include "io/cable/open_cable.h"
#include "io/cable/testing/fake_usb.h"

namespace {

using cable::UsbId;
using cable::testing::FakeUsbBus;

constexpr UsbId kCable{0x1234, 0x5678};
constexpr UsbId kOther{0x1234, 0x9999};

cable::CableSettings WithIds(std::vector<UsbId> ids) {
  cable::CableSettings s;
  s.usb = std::move(ids);
  s.file = "/home/u/.config/quellwyn/cables.conf";
  return s;
}

TEST(UsbSearch, OneOrTwoMatchingDevicesAreCablesNoneOrThreeAreNot) {
  const std::string none = "No USB Vexlink cables are detected.\nCheck your cable connections and try again.";
  for (int cables = 0; cables <= 3; ++cables) {
    FakeUsbBus bus;
    bus.Add(kOther);  // present, but not a cable: never counted, never opened
    for (int i = 0; i < cables; ++i) bus.Add(kCable);
    std::vector<cable::UsbDevicePath> paths;
    EXPECT_EQ(cable::FindUsbCables(bus, {kCable}, &paths).ok(), cables == 1 || cables == 2) << cables;
    EXPECT_EQ(bus.asked, (std::vector<std::vector<UsbId>>{{kCable}})) << "only the cable ids are asked for";
    for (const auto& p : paths) EXPECT_EQ(p.id, kCable);

    cable::OpenFailure failure;
    auto c = cable::OpenCable(cable::CableKind::kUsb, 0, WithIds({kCable}), &bus, &failure);
    EXPECT_EQ(c != nullptr, cables == 1 || cables == 2) << cables;
    if (c) {
      EXPECT_TRUE(bus.devices[1].wire->open) << "the first cable is opened";
    } else {
      EXPECT_EQ(failure.message, none) << cables;
    }
    EXPECT_FALSE(bus.devices[0].wire->open);
  }
}

TEST(UsbSearch, TheSecondCableAndTheFailures) {
  FakeUsbBus bus;
  bus.Add(kCable);
  auto second = bus.Add(kCable);
  cable::OpenFailure failure;
  auto c = cable::OpenCable(cable::CableKind::kUsb, 1, WithIds({kCable}), &bus, &failure);
  ASSERT_TRUE(c);
  EXPECT_TRUE(second->open);
  EXPECT_FALSE(bus.devices[0].wire->open);

  // Only one cable: there is no second.
  FakeUsbBus one;
  one.Add(kCable);
  EXPECT_FALSE(cable::OpenCable(cable::CableKind::kUsb, 1, WithIds({kCable}), &one, &failure));

  // No id set: nothing is searched, and the message says what to set.
  failure = {};
  EXPECT_FALSE(cable::OpenCable(cable::CableKind::kUsb, 0, WithIds({}), &one, &failure));
  EXPECT_EQ(failure.message,
            "No USB Vexlink cables are detected.\nCheck your cable connections and try again.\n"
            "No USB cable id is set in /home/u/.config/quellwyn/cables.conf (usb = vvvv:pppp).");
  EXPECT_EQ(one.asked.size(), 1u) << "no search without an id";

  // A bus that cannot be listed finds no cable.
  one.listFails = true;
  failure = {};
  EXPECT_FALSE(cable::OpenCable(cable::CableKind::kUsb, 0, WithIds({kCable}), &one, &failure));
  EXPECT_EQ(failure.detail, "Cannot list the USB devices: fake failure");

  // A cable that is found but cannot be opened.
  one.listFails = false;
  one.devices[0].opens = false;
  failure = {};
  EXPECT_FALSE(cable::OpenCable(cable::CableKind::kUsb, 0, WithIds({kCable}), &one, &failure));
  EXPECT_EQ(failure.message, "Error opening COM port");
  EXPECT_EQ(failure.detail, "Cannot open usb:001:1: busy");
}

TEST(UsbCable, BytesGoBothWaysAndAFailedWriteIsReported) {
  FakeUsbBus bus;
  auto wire = bus.Add(kCable);
  cable::OpenFailure failure;
  auto c = cable::OpenCable(cable::CableKind::kUsb, 0, WithIds({kCable}), &bus, &failure);
  ASSERT_TRUE(c);
  const uint8_t out[] = {0x23, 0x2D, 0x00, 0x00};
  EXPECT_EQ(c->Send(out, 4, 10), 4);
  EXPECT_EQ(wire->fromComputer, (std::vector<uint8_t>{0x23, 0x2D, 0x00, 0x00}));
  wire->Feed({0x73, 0x56});
  uint8_t in[4] = {};
  EXPECT_EQ(c->Receive(in, 4, 0), 2);
  EXPECT_EQ(in[1], 0x56);
  wire->failed = true;
  EXPECT_EQ(c->SendByte(0x01, 10), cable::SendResult::kFailed);
  EXPECT_FALSE(c->Probe(0x83));
}

// The real bus, as far as a machine without a cable allows: the search runs
// and finds nothing, or says plainly why USB cannot be listed.
TEST(LibUsbBus, EnumeratesWithoutFindingAnUnknownCable) {
  cable::LibUsbBus bus;
  std::vector<cable::UsbDevicePath> paths;
  const platform::Result listed = bus.Enumerate({{0xFFFE, 0xFFFD}}, &paths);
  if (!listed.ok()) {
    EXPECT_FALSE(listed.message().empty());
    GTEST_SKIP() << "USB cannot be listed here: " << listed.message();
  }
  EXPECT_TRUE(paths.empty());
  EXPECT_FALSE(cable::FindUsbCables(bus, {{0xFFFE, 0xFFFD}}, &paths).ok());
  std::string error;
  cable::OpenFailure failure;
  EXPECT_FALSE(cable::OpenCable(cable::CableKind::kUsb, 0, WithIds({{0xFFFE, 0xFFFD}}), &bus, &failure));
  EXPECT_EQ(failure.message, "No USB Vexlink cables are detected.\nCheck your cable connections and try again.");
  // A device that is not there cannot be opened.
  EXPECT_FALSE(bus.Open({1, 200, {0xFFFE, 0xFFFD}, "usb:001:200"}, &error));
  EXPECT_EQ(error, "usb:001:200 is no longer present");
}

}  // namespace
