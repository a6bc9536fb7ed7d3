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

// ---- the USB transport, over a scripted device ----

using Bytes = std::vector<uint8_t>;
using cable::testing::OpenedUsbCable;

// The run thread polls the cable every 201 steps with a receive time-out of
// 0; such a poll must never leave the device waiting, or the machine runs at
// the pace of the waits.
TEST(UsbTransport, APollWithTimeOutZeroNeverWaits) {
  OpenedUsbCable usb;
  ASSERT_TRUE(usb.cable) << usb.failure.detail;
  auto& c = usb.cable;
  auto& wire = usb.wire;
  uint8_t b = 0;
  for (int i = 0; i < 200; ++i) ASSERT_EQ(c->Receive(&b, 1, 0), 0);
  EXPECT_EQ(wire->Waits(), std::vector<int32_t>{}) << "an idle poll waited";
  wire->Feed({0x42});
  EXPECT_EQ(c->Receive(&b, 1, 0), 1) << "what came is found by the next poll";
  EXPECT_EQ(b, 0x42);
  // A receive given time to wait still waits it, for the first byte only.
  EXPECT_EQ(c->Receive(&b, 1, 30), 0);
  EXPECT_EQ(wire->Waits(), std::vector<int32_t>{30});
  wire->Feed({0x01, 0x02});
  uint8_t two[2] = {};
  EXPECT_EQ(c->Receive(two, 2, 30), 2);
  EXPECT_EQ(wire->Waits(), std::vector<int32_t>{30});
}

TEST(UsbTransport, BytesFedInPiecesArriveWholeAndInOrder) {
  // Shorter than a packet, longer than one, one byte, and a packet's worth.
  const Bytes pieces[] = {{1, 2, 3}, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {14}, {15, 16, 17, 18}};
  const struct {
    int32_t packet;    // the device's largest packet
    int32_t readSize;  // bytes asked for by each poll
  } cases[] = {{64, 1}, {4, 1}, {4, 3}, {8, 64}, {1, 5}};
  for (const auto& k : cases) {
    OpenedUsbCable usb(k.packet);
    ASSERT_TRUE(usb.cable) << usb.failure.detail;
    auto& c = usb.cable;
    auto& wire = usb.wire;
    Bytes sent, got, buf(static_cast<size_t>(k.readSize));
    for (const Bytes& piece : pieces) {
      // Each piece comes while a transfer waits for it.
      ASSERT_EQ(c->Receive(buf.data(), k.readSize, 0), 0);
      wire->Feed(piece);
      sent.insert(sent.end(), piece.begin(), piece.end());
      for (size_t i = 0; i < 2 * piece.size() + 2 && got.size() < sent.size(); ++i) {
        const int32_t n = c->Receive(buf.data(), k.readSize, 0);
        ASSERT_GE(n, 0) << c->LastError();
        got.insert(got.end(), buf.begin(), buf.begin() + n);
      }
    }
    EXPECT_EQ(got, sent) << "packet " << k.packet << ", reads of " << k.readSize;
    EXPECT_TRUE(wire->Waits().empty());
  }
}

// A device that goes away: the bytes it sent before still arrive, in order;
// then every read fails, saying why, and the device reports itself unusable.
TEST(UsbTransport, ADeviceThatGoesAwayIsReportedAfterTheBytesItSent) {
  const struct {
    const char* what;
    Bytes fedBefore;  // before the first poll
    bool pollFirst;   // one poll before the device goes
    Bytes fedAsItGoes;
    Bytes arrive;
  } cases[] = {
      {"bytes a completed transfer brought", {1, 2, 3}, true, {}, {1, 2, 3}},
      {"bytes the failing transfer brought", {}, true, {4, 5}, {4, 5}},
      {"a transfer in flight, nothing came", {}, true, {}, {}},
      {"gone before the first read", {}, false, {}, {}},
  };
  for (const auto& k : cases) {
    OpenedUsbCable usb;
    ASSERT_TRUE(usb.cable) << usb.failure.detail;
    usb.wire->Feed(k.fedBefore);
    Bytes got;
    uint8_t b = 0;
    if (k.pollFirst && usb.cable->Receive(&b, 1, 0) == 1) got.push_back(b);
    usb.wire->Feed(k.fedAsItGoes);
    usb.wire->Fail();
    int32_t n = 0;
    while ((n = usb.cable->Receive(&b, 1, 0)) == 1 && got.size() < 10) got.push_back(b);
    EXPECT_EQ(got, k.arrive) << k.what;
    EXPECT_EQ(n, -1) << k.what;
    EXPECT_EQ(usb.cable->LastError().rfind("read from the USB cable: ", 0), 0u) << usb.cable->LastError();
    EXPECT_EQ(usb.cable->Receive(&b, 1, 0), -1) << k.what << ": a device that has gone stays gone";
    EXPECT_FALSE(usb.cable->DeviceUsable()) << k.what;
    EXPECT_EQ(usb.cable->SendByte(0x55, 10), cable::SendResult::kFailed) << k.what;
  }
}

// Closing cancels a transfer in flight and frees it before the device is
// released; ASan counts anything left over.
TEST(UsbTransport, ClosingFreesWhatIsInFlightBeforeTheDeviceGoes) {
  const struct {
    const char* what;
    int polls;
    Bytes fed;  // before the polls
    bool gone;  // after them
  } cases[] = {
      {"nothing read yet", 0, {}, false},
      {"a transfer in flight", 1, {}, false},
      {"bytes kept, no transfer in flight", 1, {1, 2, 3}, false},
      {"a transfer in flight on a device that has gone", 1, {}, true},
  };
  for (const auto& k : cases) {
    OpenedUsbCable usb;
    ASSERT_TRUE(usb.cable) << usb.failure.detail;
    usb.wire->Feed(k.fed);
    uint8_t b = 0;
    for (int i = 0; i < k.polls; ++i) usb.cable->Receive(&b, 1, 0);
    if (k.gone) usb.wire->Fail();
    usb.cable.reset();
    EXPECT_FALSE(usb.wire->open) << k.what;
    EXPECT_FALSE(usb.wire->closedInFlight) << k.what;
    EXPECT_EQ(usb.wire->transfers, 0) << k.what;
  }
}

// Writes keep their time-outs: the device is given the caller's time to take
// a byte, and one it does not take is reported as not sent.
TEST(UsbTransport, AWriteWaitsItsTimeOutForTheDevice) {
  OpenedUsbCable usb;
  ASSERT_TRUE(usb.cable) << usb.failure.detail;
  auto& c = usb.cable;
  auto& wire = usb.wire;
  wire->room = 0;
  EXPECT_EQ(c->SendByte(0x01, 10), cable::SendResult::kNotStarted);
  EXPECT_EQ(wire->Waits(), std::vector<int32_t>{10});
  wire->room = -1;
  EXPECT_EQ(c->SendByte(0x02, 10), cable::SendResult::kSent);
  EXPECT_EQ(wire->fromComputer, Bytes{0x02});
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
