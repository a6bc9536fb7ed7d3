// The link server's cable bridge over real cable code: a gray cable on a
// pseudo-terminal whose far end the test plays, the black cable's line
// protocol against a calculator answering on fake modem lines, and the USB
// search on a fake bus. Failures show the user's texts, switch the cable link
// off and leave the port 0.
#include <gtest/gtest.h>

#include "io/cable/cable.h"
#include "io/cable/open_cable.h"
#include "io/cable/testing/fake_two_line_calculator.h"
#include "io/cable/testing/fake_usb.h"
#include "io/cable/testing/pty_pair.h"
#include "platform/clock.h"
#include "sim/link/cable_bridge.h"
#include "sim/model/machine_model.h"
#include "sim/testing/fake_link_machine.h"
#include "sim/testing/recording_sim_host.h"
#include "testsupport/fake_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::pair<uint8_t, uint8_t>>;
using cable::testing::FakeTwoLineCalculator;
using cable::testing::PtyPair;
using cable::testing::ScopedCableSettings;
using Entry = sim::RecordingSimHost::Entry;

constexpr const char* kOpenError = "Error opening COM port";
constexpr const char* kNoUsb = "No USB Vexlink cables are detected.\nCheck your cable connections and try again.";

class CurrentMachine {
 public:
  explicit CurrentMachine(sim::ILinkMachine* m) { sim::SetCurrentLinkMachine(m); }
  ~CurrentMachine() { sim::SetCurrentLinkMachine(nullptr); }
};

class Bridge : public ::testing::Test {
 protected:
  Bridge() : scoped_host_(host) { m.cableOn = true; }
  ~Bridge() override { sim::SetLinkCableOpener(nullptr); }

  void Install(std::shared_ptr<cable::UsbBus> bus = nullptr) {
    opener_ = std::make_unique<sim::CableBridgeOpener>(std::move(bus));
    sim::SetLinkCableOpener(opener_.get());
  }
  // Steps the calculator side until it pulls a line to send.
  void CalculatorStartsSending(uint8_t byte) {
    m.listening = false;
    m.outgoing = {byte};
    while (!sim::CalculatorIsSending(m)) m.StepForLink();
  }

  sim::RecordingSimHost host;
  sim::ScopedSimHost scoped_host_;
  sim::FakeLinkMachine m{sim::FakeLinkMachine::kK5Plus};
  CurrentMachine current_{&m};
  std::unique_ptr<sim::CableBridgeOpener> opener_;
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
};

TEST_F(Bridge, AGrayCableCarriesBytesBothWaysOnePerPoll) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ScopedCableSettings settings("serial1 = " + pty.SlavePath() + "\n");
  Install();
  m.cableType = 1;
  ASSERT_EQ(link->SetCablePort(1, 1), S_OK);
  EXPECT_TRUE(host.Texts().empty());
  EXPECT_TRUE(pty.TakeNow().empty()) << "opening the gray cable sends nothing";

  // Nothing either way: the poll returns at once and moves nothing.
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(m.steps, 0);

  ASSERT_TRUE(pty.Send({0x35, 0x00}));
  for (int i = 0; i < 100 && m.received.size() < 2; ++i) link->PollCable();
  EXPECT_EQ(m.received, (Bytes{0x35, 0x00}));

  CalculatorStartsSending(0x06);
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(pty.Take(1), Bytes{0x06});
  EXPECT_EQ(m.log, (Log{{0, 0x35}, {0, 0x00}, {1, 0x06}}));

  // Closing lets the port go: it can be opened again.
  ASSERT_EQ(link->CloseCable(), S_OK);
  cable::OpenFailure failure;
  EXPECT_TRUE(cable::OpenCableWithSettings(cable::CableKind::kGray, 1, nullptr, &failure)) << failure.detail;
  ASSERT_EQ(link->SetCablePort(1, 1), S_OK);

  // A far end that hangs up: the cable is closed and reported as one that
  // cannot be used, the link goes off, and the calculator keeps its byte.
  pty.DropSlaveKeep();
  pty.CloseMaster();
  CalculatorStartsSending(0x07);
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(host.Entries(), (std::vector<Entry>{{Entry::kError, kOpenError}}));
  EXPECT_FALSE(m.cableOn);
  EXPECT_EQ(link->CablePort(), 0);
  EXPECT_FALSE(link->IsCableOpen());
  EXPECT_EQ(m.log, (Log{{0, 0x35}, {0, 0x00}, {1, 0x06}}));
}

TEST_F(Bridge, FailuresShowTheUsersTextAndSwitchTheLinkOff) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto bus = std::make_shared<cable::testing::FakeUsbBus>();
  Install(bus);
  const std::string badSettings = "serial1 = nowhere\n";
  struct Case {
    std::string settings;
    int32_t port;
    int32_t cableType;
    int usbCables;
    std::string text;
  } cases[] = {
      {"serial2 = /nonexistent/ttyS1\n", 2, 1, 0, kOpenError},
      {"serial3 = " + pty.SlavePath() + "\n", 3, 0, 0, kOpenError},  // black cable: no answer to the probe
      {"usb = 1234:5678\n", 5, 1, 0, kNoUsb},
      {"usb = 1234:5678\n", 6, 0, 3, kNoUsb},
      {"", 5, 1, 1, std::string(kNoUsb) + "\nNo USB cable id is set in "},
      {badSettings, 1, 1, 0, std::string(kOpenError) + "\n"},
  };
  for (const Case& c : cases) {
    ScopedCableSettings settings(c.settings);
    bus->devices.clear();
    for (int i = 0; i < c.usbCables; ++i) bus->Add({0x1234, 0x5678});
    host.Clear();
    m.cableOn = true;
    m.cableType = c.cableType;
    EXPECT_EQ(link->SetCablePort(c.port, c.cableType), E_FAIL) << c.settings;
    const auto texts = host.Texts();
    ASSERT_EQ(texts.size(), 1u) << c.settings;
    if (c.text == kOpenError || c.text == kNoUsb)
      EXPECT_EQ(texts[0], c.text);
    else
      EXPECT_EQ(texts[0].substr(0, c.text.size()), c.text);
    // A cable that would not open is shown captioned "Error"; a missing USB
    // cable is a plain message.
    const bool noUsb = c.text.rfind(kNoUsb, 0) == 0;
    EXPECT_EQ(host.Entries()[0].kind, noUsb ? Entry::kMessage : Entry::kError) << c.settings;
    EXPECT_FALSE(m.cableOn) << c.settings;
    EXPECT_EQ(link->CablePort(), 0) << c.settings;
    EXPECT_FALSE(link->IsCableOpen()) << c.settings;
  }
}

TEST_F(Bridge, AUsbCableIsTheFirstMatchingDevice) {
  auto bus = std::make_shared<cable::testing::FakeUsbBus>();
  bus->Add({0x1111, 0x2222});
  auto first = bus->Add({0x1234, 0x5678});
  auto second = bus->Add({0x1234, 0x5678});
  ScopedCableSettings settings("usb = 1234:5678\n");
  Install(bus);
  ASSERT_EQ(link->SetCablePort(5, 1), S_OK);
  EXPECT_TRUE(first->open);
  EXPECT_FALSE(second->open);
  EXPECT_FALSE(bus->devices[0].wire->open);
  first->Feed({0x42});
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(m.received, Bytes{0x42});
  CalculatorStartsSending(0x56);
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(first->fromComputer, Bytes{0x56});
}

TEST_F(Bridge, AUsbCablePulledOutSwitchesTheLinkOff) {
  auto bus = std::make_shared<cable::testing::FakeUsbBus>();
  auto wire = bus->Add({0x1234, 0x5678});
  ScopedCableSettings settings("usb = 1234:5678\n");
  Install(bus);
  ASSERT_EQ(link->SetCablePort(5, 1), S_OK);
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_TRUE(host.Entries().empty()) << "nothing coming is no failure";
  wire->failed = true;
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(host.Entries(), (std::vector<Entry>{{Entry::kError, kOpenError}}));
  EXPECT_FALSE(m.cableOn);
  EXPECT_EQ(link->CablePort(), 0);
  EXPECT_FALSE(wire->open);
}

// The run thread's poll over the real USB transport: with nothing coming it
// never makes the device wait; what comes in pieces reaches the calculator
// whole and in order; bytes under way when the device goes still arrive, and
// then the link goes off.
TEST_F(Bridge, AUsbCablePollNeverWaitsAndPassesBytesOnInOrder) {
  auto bus = std::make_shared<cable::testing::FakeUsbBus>();
  auto wire = bus->Add({0x1234, 0x5678});
  bus->devices[0].packet = 4;
  ScopedCableSettings settings("usb = 1234:5678\n");
  Install(bus);
  ASSERT_EQ(link->SetCablePort(5, 1), S_OK);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(wire->Waits(), std::vector<int32_t>{}) << "an idle poll held up the run thread";
  EXPECT_EQ(m.steps, 0);

  const Bytes pieces[] = {{0x23, 0x09}, {0x00, 0x00, 0x05, 0x00, 0x0D}, {0xFF}};
  Bytes sent;
  for (const Bytes& piece : pieces) {
    wire->Feed(piece);
    sent.insert(sent.end(), piece.begin(), piece.end());
    for (int i = 0; i < 20 && m.received.size() < sent.size(); ++i) link->PollCable();
  }
  EXPECT_EQ(m.received, sent);
  EXPECT_EQ(wire->Waits(), std::vector<int32_t>{});

  EXPECT_EQ(link->PollCable(), S_OK);  // a transfer waits for more
  wire->Feed({0x56, 0x00});
  wire->Fail();
  for (int i = 0; i < 10 && m.cableOn; ++i) link->PollCable();
  sent.insert(sent.end(), {0x56, 0x00});
  EXPECT_EQ(m.received, sent);
  EXPECT_EQ(host.Entries(), (std::vector<Entry>{{Entry::kError, kOpenError}}));
  EXPECT_FALSE(m.cableOn);
  EXPECT_EQ(link->CablePort(), 0);
  EXPECT_FALSE(wire->open);
  EXPECT_FALSE(wire->closedInFlight);
  EXPECT_EQ(wire->transfers, 0);
}

// The black cable behind the link server, with a calculator on fake lines.
class BlackBridge : public Bridge {
 protected:
  struct Opener final : sim::ILinkCableOpener {
    FakeTwoLineCalculator* calc;
    std::unique_ptr<sim::ILinkCable> Open(int32_t, int32_t timeout, sim::ILinkMachine&, std::string*) override {
      return sim::MakeBridgeCable(std::make_unique<cable::TwoLineCable>(*calc), timeout);
    }
  };
  BlackBridge() {
    opener.calc = &calc;
    sim::SetLinkCableOpener(&opener);
  }
  platform::FakeClock clock;
  platform::ScopedClock scoped_clock{clock};
  FakeTwoLineCalculator calc;
  Opener opener;
};

TEST_F(BlackBridge, TheProbeSendsTheModelsByte) {
  const struct {
    int32_t model;
    Bytes probe;
  } cases[] = {{sim::FakeLinkMachine::kK5Plus, {0x83}},
               {sim::FakeLinkMachine::kGilt, {0x83}},
               {sim::FakeLinkMachine::kK3, {0x73}},
               {100, {}}};
  for (const auto& c : cases) {
    FakeTwoLineCalculator calc2;
    auto bridge = sim::MakeBridgeCable(std::make_unique<cable::TwoLineCable>(calc2), 0);
    EXPECT_TRUE(bridge->Probe(c.model)) << c.model;
    EXPECT_EQ(calc2.received, c.probe) << c.model;
  }
  ASSERT_EQ(link->SetCablePort(3, 0), S_OK);
  EXPECT_EQ(calc.received, Bytes{0x83});
  EXPECT_EQ(link->CablePort(), 3);
  // The port in use is probed again.
  ASSERT_EQ(link->SetCablePort(3, 0), S_OK);
  EXPECT_EQ(calc.received, (Bytes{0x83, 0x83}));
}

TEST_F(BlackBridge, ASilentCalculatorFailsTheProbeAfterTheLineWait) {
  calc.mode = FakeTwoLineCalculator::Mode::kSilent;
  EXPECT_EQ(link->SetCablePort(3, 0), E_FAIL);
  EXPECT_EQ(clock.ElapsedMs(), 1500u);
  EXPECT_EQ(host.Entries(), (std::vector<Entry>{{Entry::kError, kOpenError}}));
  EXPECT_FALSE(m.cableOn);
  EXPECT_EQ(link->CablePort(), 0);
}

TEST_F(BlackBridge, PollsCostNoWaitingWhenNothingComesOrTheCableIsPulled) {
  ASSERT_EQ(link->SetCablePort(2, 0), S_OK);
  const uint64_t opened = clock.ElapsedMs();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(link->PollCable(), S_OK);
  calc.mode = FakeTwoLineCalculator::Mode::kUnplugged;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(clock.ElapsedMs(), opened);
  EXPECT_EQ(m.steps, 0);
  EXPECT_TRUE(m.log.empty());
}

TEST_F(BlackBridge, AByteThatBreaksOffIsDroppedButAFailedPortSwitchesTheLinkOff) {
  ASSERT_EQ(link->SetCablePort(2, 0), S_OK);
  // The calculator stops within a byte: dropped, the next poll starts afresh.
  calc.outgoing = {0xA5};
  calc.bitBudget = 3;
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_TRUE(m.received.empty());
  EXPECT_TRUE(host.Entries().empty());
  EXPECT_TRUE(link->IsCableOpen());
  // The port itself fails: the cable goes and the user is told.
  calc.failDevice = true;
  CalculatorStartsSending(0x5A);
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(host.Entries(), (std::vector<Entry>{{Entry::kError, kOpenError}}));
  EXPECT_FALSE(m.cableOn);
  EXPECT_EQ(link->CablePort(), 0);
  EXPECT_FALSE(link->IsCableOpen());
}

TEST_F(BlackBridge, BytesCrossBothWays) {
  ASSERT_EQ(link->SetCablePort(2, 0), S_OK);
  calc.received.clear();
  calc.outgoing = {0x00, 0xFF, 0xA5};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(m.received, (Bytes{0x00, 0xFF, 0xA5}));
  CalculatorStartsSending(0x5A);
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(calc.received, Bytes{0x5A});
  EXPECT_EQ(m.log, (Log{{0, 0x00}, {0, 0xFF}, {0, 0xA5}, {1, 0x5A}}));
}

}  // namespace
