/*
 * Tests the link object from its byte calls up to its class registration and its cable bridge,
 * with a fake calculator and fake cables in place of real ones. Link objects act on one global
 * current machine, so each test sets it for its own duration. The cable opener is global as well
 * and must be set before SetCablePort and cleared afterwards. PollCable then carries bytes between
 * the opened cable and the calculator and logs them on the machine, while direct SendBytes and
 * ReceiveBytes calls are not logged.
 */
#include "sim/link/sim_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/classstore.h"
#include "sim/hardware/link_assist.h"
#include "sim/testing/recording_sim_host.h"
#include "sim/testing/fake_link_machine.h"

namespace {

using Log = std::vector<std::pair<uint8_t, uint8_t>>;

// Makes a machine current for one test.
class CurrentMachine {
 public:
  // Declare it after the machine: it is then destroyed first and clears the global pointer while
  // the machine still exists.
  explicit CurrentMachine(sim::ILinkMachine* m) { sim::SetCurrentLinkMachine(m); }
  ~CurrentMachine() { sim::SetCurrentLinkMachine(nullptr); }
};

// Goes through the class object and asks for the interface, the way a client gets one. The cable
// tests use CSimLink::Create instead, since they need methods such as CablePort and IsCableOpen.
ComPtr<ISimLink> NewLink() {
  ComPtr<ISimLink> link;
  EXPECT_EQ(sim::CreateSimLinkClassObject()->CreateInstance(nullptr, ISimLink::iid, link.PutVoid()), S_OK);
  return link;
}

std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> p(256);
  for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i * 37 + 11);
  return p;
}

// ---- bytes through ISimLink ----

class SimLinkByModel : public ::testing::TestWithParam<int32_t> {};

TEST_P(SimLinkByModel, APatternGoesInAndComesBack) {
  sim::FakeLinkMachine m(GetParam());
  CurrentMachine current(&m);
  ComPtr<ISimLink> link = NewLink();
  const std::vector<uint8_t> pattern = Pattern();
  ASSERT_EQ(link->SendBytes(pattern.data(), 256), S_OK);
  // The whole pattern is there as soon as SendBytes returns, without further steps for the last
  // byte.
  EXPECT_EQ(m.received, pattern);

  m.listening = false;
  m.outgoing.assign(pattern.begin(), pattern.end());
  std::vector<uint8_t> back(256);
  // In and out: the size of the buffer on the way in, the number of bytes received on the way out.
  int32_t n = 256;
  ASSERT_EQ(link->ReceiveBytes(back.data(), &n), S_OK);
  EXPECT_EQ(n, 256);
  EXPECT_EQ(back, pattern);
  EXPECT_TRUE(m.log.empty()) << "transfers of link modules are not logged";
}

TEST_P(SimLinkByModel, APartialReceiveReportsTheCount) {
  sim::FakeLinkMachine m(GetParam());
  CurrentMachine current(&m);
  m.listening = false;
  m.outgoing = {0x73, 0x56};
  // The third byte is a marker. The calculator has only two bytes to give, so the call fails with
  // n = 2 and must leave 0xEE in place.
  uint8_t buffer[3] = {0, 0, 0xEE};
  int32_t n = 3;
  EXPECT_EQ(NewLink()->ReceiveBytes(buffer, &n), E_FAIL);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(buffer[0], 0x73);
  EXPECT_EQ(buffer[1], 0x56);
  EXPECT_EQ(buffer[2], 0xEE);
}

TEST_P(SimLinkByModel, NothingToMoveMovesNothing) {
  sim::FakeLinkMachine m(GetParam());
  CurrentMachine current(&m);
  ComPtr<ISimLink> link = NewLink();
  const uint8_t byte = 1;
  EXPECT_EQ(link->SendBytes(&byte, 0), S_OK);
  // A negative count is treated like zero.
  EXPECT_EQ(link->SendBytes(&byte, -5), S_OK);
  EXPECT_EQ(link->SendBytes(nullptr, 0), S_OK);
  uint8_t buffer[1] = {0xEE};
  int32_t n = 0;
  EXPECT_EQ(link->ReceiveBytes(buffer, &n), S_OK);
  EXPECT_EQ(n, 0);
  n = -3;
  // The count is looked at before the pointer, so a null buffer is accepted when nothing is
  // wanted, and the negative count comes back as 0.
  EXPECT_EQ(link->ReceiveBytes(nullptr, &n), S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(m.steps, 0);
  EXPECT_EQ(buffer[0], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Models, SimLinkByModel,
                         ::testing::Values(sim::FakeLinkMachine::kK5Plus, sim::FakeLinkMachine::kGilt,
                                           sim::FakeLinkMachine::kK3));

TEST(SimLink, NullPointersAreRefused) {
  sim::FakeLinkMachine m(sim::FakeLinkMachine::kK5Plus);
  CurrentMachine current(&m);
  ComPtr<ISimLink> link = NewLink();
  EXPECT_EQ(link->SendBytes(nullptr, 4), E_POINTER);
  EXPECT_EQ(link->ReceiveBytes(nullptr, nullptr), E_POINTER);
  int32_t n = 4;
  // With a positive count the null buffer is refused, and n is still set to 0 so the caller does
  // not believe four bytes arrived.
  EXPECT_EQ(link->ReceiveBytes(nullptr, &n), E_POINTER);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(m.steps, 0);
}

TEST(SimLink, WithoutAMachineNothingMoves) {
  sim::RecordingSimHost host;
  sim::ScopedSimHost scoped(host);
  ComPtr<ISimLink> link = NewLink();
  const uint8_t bytes[2] = {1, 2};
  EXPECT_EQ(link->SendBytes(bytes, 2), E_FAIL);
  uint8_t buffer[2];
  int32_t n = 2;
  EXPECT_EQ(link->ReceiveBytes(buffer, &n), E_FAIL);
  EXPECT_EQ(n, 0);
  // Polling and closing succeed without a machine, as there is nothing to do. Moving bytes or
  // opening a port fails, but without a message to the user.
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(link->SetCablePort(2, 0), E_FAIL);
  EXPECT_EQ(link->SetCablePort(0, 0), S_OK);
  EXPECT_EQ(link->CloseCable(), S_OK);
  EXPECT_TRUE(host.Texts().empty());
}

TEST(SimLink, ASendStopsAtTheFirstByteNotTaken) {
  // The two bytes differ in their lowest bit, which is sent first: 0x01 runs into the long wait,
  // 0x02 into the short one.
  for (uint8_t first : {uint8_t{0x01}, uint8_t{0x02}}) {
    sim::FakeLinkMachine m(sim::FakeLinkMachine::kK5Plus);
    CurrentMachine current(&m);
    m.listening = false;
    const uint8_t bytes[2] = {first, 0x00};
    EXPECT_EQ(NewLink()->SendBytes(bytes, 2), E_FAIL);
    // The second byte was never tried: only the first wait of the first bit ran.
    EXPECT_EQ(m.steps, first & 1 ? 5'999'999 : 599'999);
  }
}

TEST(SimLink, EveryInstanceActsOnTheCurrentMachine) {
  sim::FakeLinkMachine a(sim::FakeLinkMachine::kK5Plus), b(sim::FakeLinkMachine::kK3);
  // Created before either machine is current. It is not tied to a machine, so the same object
  // reaches a first and b later.
  ComPtr<ISimLink> link = NewLink();
  const uint8_t byte = 0xA5;
  {
    CurrentMachine current(&a);
    ASSERT_EQ(link->SendBytes(&byte, 1), S_OK);
  }
  {
    CurrentMachine current(&b);
    ASSERT_EQ(NewLink()->SendBytes(&byte, 1), S_OK);
    ASSERT_EQ(link->SendBytes(&byte, 1), S_OK);
  }
  EXPECT_EQ(a.received, std::vector<uint8_t>{0xA5});
  EXPECT_EQ(b.received, (std::vector<uint8_t>{0xA5, 0xA5}));
}

TEST(SimLink, AMachineThatGoesIsNoLongerCurrent) {
  auto a = std::make_unique<sim::FakeLinkMachine>(sim::FakeLinkMachine::kK5Plus);
  sim::FakeLinkMachine b(sim::FakeLinkMachine::kK3);
  ComPtr<ISimLink> link = NewLink();
  const uint8_t byte = 0x5A;
  sim::SetCurrentLinkMachine(a.get());
  // Forgetting compares with the current machine, so one machine that closes cannot disconnect
  // another that is in use.
  sim::ForgetLinkMachine(&b);  // not the current one: no change
  EXPECT_EQ(link->SendBytes(&byte, 1), S_OK);
  // Must come before the machine is destroyed, or the link would go on using a dangling pointer;
  // after it the send just fails.
  sim::ForgetLinkMachine(a.get());
  a.reset();
  EXPECT_EQ(link->SendBytes(&byte, 1), E_FAIL);
}

// ---- the class ----

TEST(SimLinkClass, IsServedByItsClassObjectByIdAndProgId) {
  // The class store is pointed at a file in the test's temporary folder, and an old copy is
  // deleted first, so neither the user's real store nor an earlier run affects the result.
  const std::string dir = ::testing::TempDir() + "simlink_class_store";
  std::filesystem::create_directories(dir);
  const std::string store = dir + "/classes.reg";
  std::filesystem::remove(store);
  ::setenv("QW_CLASS_REGISTRY", store.c_str(), 1);
  // The record ties the program id to the class id, which the creation by name below relies on.
  ASSERT_EQ(platform::UpdateClassStore([](platform::ClassStore& s) {
              platform::ClassRecord rec;
              rec.clsid = CLSID_Link;
              rec.description = "Link Class";
              rec.progId = kSimLinkProgIdVersioned;
              rec.versionIndependentProgId = kSimLinkProgId;
              rec.localServer = "/usr/bin/calcdbg";
              return s.PutClass(rec);
            }),
            S_OK);

  uint32_t cookie = 0;
  ComPtr<IClassFactory> factory = sim::CreateSimLinkClassObject();
  // While this registration stands, creation requests are served by the factory in this process.
  // The cookie is what takes it back later.
  ASSERT_EQ(platform::RegisterClassObject(CLSID_Link, factory.Get(), CLSCTX_LOCAL_SERVER, &cookie), S_OK);
  ComPtr<ISimLink> byId, byProgId;
  EXPECT_EQ(platform::CreateInstance(CLSID_Link, &byId), S_OK);
  EXPECT_EQ(platform::CreateInstance(kSimLinkProgId, &byProgId), S_OK);
  ASSERT_TRUE(byId && byProgId);
  EXPECT_FALSE(byId == byProgId) << "one object per creation";
  // The object also answers for IDispatch, the interface that scripting clients use.
  EXPECT_TRUE(byId.As<IDispatch>());
  int32_t n = 1;
  uint8_t b;
  EXPECT_EQ(byProgId->ReceiveBytes(&b, &n), E_FAIL);  // no machine

  EXPECT_EQ(platform::RevokeClassObject(cookie), S_OK);
  ComPtr<ISimLink> gone;
  // The class record is still in the store, but with the class object revoked no instance can be
  // made.
  EXPECT_NE(platform::CreateInstance(CLSID_Link, &gone), S_OK);
  ::unsetenv("QW_CLASS_REGISTRY");
}

// ---- the cable ----

// A cable double: bytes "from the real calculator" wait in `incoming`; what
// the bridge writes lands in `written`. Shared state outlives the cable so a
// test can see that it was closed.
struct CableState {
  std::deque<uint8_t> incoming;
  std::vector<uint8_t> written;
  bool answersProbe = true;
  int probes = 0;
  // Set and cleared by the cable's constructor and destructor, so it shows whether the bridge
  // holds a cable on this port.
  bool open = false;
};

class FakeCable : public sim::ILinkCable {
 public:
  explicit FakeCable(CableState& s) : s_(s) { s_.open = true; }
  ~FakeCable() override { s_.open = false; }
  sim::CableIo ReceiveByte(uint8_t& byte) override {
    // Catches a bridge that uses a cable after it was closed.
    EXPECT_TRUE(s_.open);
    if (s_.incoming.empty()) return sim::CableIo::kNone;
    byte = s_.incoming.front();
    s_.incoming.pop_front();
    return sim::CableIo::kMoved;
  }
  sim::CableIo SendByte(uint8_t byte) override {
    EXPECT_TRUE(s_.open);
    s_.written.push_back(byte);
    return sim::CableIo::kMoved;
  }
  bool Probe(int32_t) override {
    ++s_.probes;
    return s_.answersProbe;
  }

 private:
  CableState& s_;
};

class FakeOpener : public sim::ILinkCableOpener {
 public:
  std::map<int32_t, CableState> ports;  // ports that exist
  std::vector<std::pair<int32_t, int32_t>> opens;  // {port, receive time-out}
  std::unique_ptr<sim::ILinkCable> Open(int32_t port, int32_t timeoutMs, sim::ILinkMachine&,
                                        std::string* message) override {
    // Recorded before the port is checked, so failed attempts count too.
    opens.emplace_back(port, timeoutMs);
    auto it = ports.find(port);
    // Like a real serial port, one that is already open cannot be opened a second time; a bridge
    // that forgot to close it first would fail here.
    if (it == ports.end() || it->second.open) {
      *message = "Error opening COM port";
      return nullptr;
    }
    return std::make_unique<FakeCable>(it->second);
  }
};

class SimLinkCable : public ::testing::Test {
 protected:
  SimLinkCable() : scopedHost_(host) {
    sim::SetLinkCableOpener(&opener);
    // Indexing the map creates the entry, which makes the port exist. Ports 4 and 5 are left out
    // for the failure cases.
    opener.ports[1];
    opener.ports[2];
    opener.ports[3];
    m.cableOn = true;
  }
  ~SimLinkCable() override { sim::SetLinkCableOpener(nullptr); }

  sim::RecordingSimHost host;
  sim::ScopedSimHost scopedHost_;
  FakeOpener opener;
  sim::FakeLinkMachine m{sim::FakeLinkMachine::kK5Plus};
  CurrentMachine current{&m};
  // Declared last and so destroyed first: a cable it still holds writes to the opener's state when
  // it closes, and that state must still be there.
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
};

TEST_F(SimLinkCable, ClosingKeepsThePortAndAnotherPortOpensWithoutMoreClosing) {
  ASSERT_EQ(link->SetCablePort(2, 1), S_OK);
  EXPECT_TRUE(opener.ports[2].open);
  EXPECT_EQ(opener.opens, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}}));
  // Port 0 means close. The number of the last port is kept, so CablePort still gives 2.
  ASSERT_EQ(link->SetCablePort(0, 1), S_OK);
  EXPECT_FALSE(opener.ports[2].open);
  EXPECT_EQ(link->CablePort(), 2);
  ASSERT_EQ(link->SetCablePort(3, 0), S_OK);
  EXPECT_TRUE(opener.ports[3].open);
  EXPECT_EQ(link->CablePort(), 3);
  // One open for port 2 and one for port 3; the close in between opened nothing.
  EXPECT_EQ(opener.opens.size(), 2u);
  // A port change closes the old cable first.
  ASSERT_EQ(link->SetCablePort(1, 0), S_OK);
  EXPECT_FALSE(opener.ports[3].open);
  EXPECT_TRUE(opener.ports[1].open);
  EXPECT_EQ(link->CloseCable(), S_OK);
  EXPECT_FALSE(opener.ports[1].open);
  EXPECT_TRUE(host.Texts().empty());
  EXPECT_TRUE(m.cableOn);
}

TEST_F(SimLinkCable, ThePortInUseIsProbedAgainAndAClosedOneReopened) {
  ASSERT_EQ(link->SetCablePort(2, 0), S_OK);
  // Opening a port includes one probe of the cable.
  EXPECT_EQ(opener.ports[2].probes, 1);
  // For the port already in use the open cable is probed again and not reopened, so probes grow
  // while opens stay at 1.
  ASSERT_EQ(link->SetCablePort(2, 0), S_OK);
  EXPECT_EQ(opener.ports[2].probes, 2);
  EXPECT_EQ(opener.opens.size(), 1u);
  link->CloseCable();
  // After a close the same port number is not enough to skip the opening; a new cable is made.
  ASSERT_EQ(link->SetCablePort(2, 0), S_OK);
  EXPECT_TRUE(opener.ports[2].open);
  EXPECT_EQ(opener.opens.size(), 2u);
}

TEST_F(SimLinkCable, AFailedOpenOrProbeIsReportedAndSwitchesTheLinkOff) {
  struct Case {
    // Port 5 gets its own text about USB cables, although it fails in the opener just as port 4
    // does. The cases without an opener or without an answer to the probe share the COM port text.
    int32_t port;
    bool probeAnswers;
    bool withOpener;
    const char* text;
  } cases[] = {
      {4, true, true, "Error opening COM port"},  // no such port
      {2, false, true, "Error opening COM port"},  // black cable: no answer to the probe
      {1, true, false, "Error opening COM port"},  // no cable bridge at all
      {5, true, false, "No USB Vexlink cables are detected.\nCheck your cable connections and try again."},
  };
  for (const Case& c : cases) {
    sim::SetLinkCableOpener(c.withOpener ? &opener : nullptr);
    opener.ports[2].answersProbe = c.probeAnswers;
    // Messages and the link switch are set back for each case, since the previous one left a text
    // behind and switched the link off.
    host.Clear();
    m.cableOn = true;
    EXPECT_EQ(link->SetCablePort(c.port, 0), E_FAIL) << c.port;
    EXPECT_EQ(host.Texts(), std::vector<std::string>{c.text}) << c.port;
    EXPECT_FALSE(m.cableOn) << c.port;
    // A failed attempt leaves no port remembered, in contrast to a plain close.
    EXPECT_EQ(link->CablePort(), 0) << c.port;
    EXPECT_FALSE(link->IsCableOpen()) << c.port;
  }
  EXPECT_FALSE(opener.ports[2].open) << "a cable that failed its probe is closed";
}

TEST_F(SimLinkCable, APollMovesOneByteEitherWay) {
  ASSERT_EQ(link->SetCablePort(1, 0), S_OK);
  CableState& cable = opener.ports[1];
  // Two bytes are waiting, yet each poll takes just one; the second stays queued until the next
  // call.
  cable.incoming = {0x35, 0x36};
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(m.received, std::vector<uint8_t>{0x35});
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(m.received, (std::vector<uint8_t>{0x35, 0x36}));
  EXPECT_TRUE(cable.written.empty());
  // Nothing from the cable: the calculator's byte goes out once it sends.
  m.listening = false;
  m.outgoing = {0x06};
  while (!sim::CalculatorIsSending(m)) m.StepForLink();
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(cable.written, std::vector<uint8_t>{0x06});
  EXPECT_EQ(m.log, (Log{{0, 0x35}, {0, 0x36}, {1, 0x06}}));
  // Nothing either way: nothing moves.
  const int64_t steps = m.steps;
  EXPECT_EQ(link->PollCable(), S_OK);
  // With nothing on either side the poll must not start a receive, which would step the machine
  // through a whole time-out.
  EXPECT_EQ(m.steps, steps);
  EXPECT_EQ(m.log.size(), 3u);
}

TEST_F(SimLinkCable, AByteTheCalculatorDidNotTakeIsLoggedWithAMark) {
  ASSERT_EQ(link->SetCablePort(1, 0), S_OK);
  m.listening = false;
  opener.ports[1].incoming = {0x42};
  // The poll succeeds although the byte was lost. The failure is visible only in the log, as a
  // second entry 0xAA in the same direction after the byte itself.
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(m.log, (Log{{0, 0x42}, {0, 0xAA}}));
}

TEST_F(SimLinkCable, AClosedCableTakesNothingFromTheCalculator) {
  ASSERT_EQ(link->SetCablePort(1, 0), S_OK);
  link->CloseCable();
  m.listening = false;
  m.outgoing = {0x06};
  while (!sim::CalculatorIsSending(m)) m.StepForLink();
  // The calculator is already sending at this point, so the closed cable is the one thing that
  // keeps the byte from being taken.
  const int64_t steps = m.steps;
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(m.steps, steps);
  EXPECT_TRUE(m.log.empty());
  // The byte is still queued in the calculator and not lost.
  EXPECT_EQ(m.outgoing.size(), 1u);
}

TEST(SimLinkCableGilt, APollWithNothingWaitingMovesNothing) {
  FakeOpener opener;
  opener.ports[1];
  sim::SetLinkCableOpener(&opener);
  sim::FakeLinkMachine m(sim::FakeLinkMachine::kGilt);
  m.cableOn = true;
  CurrentMachine current(&m);
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
  ASSERT_EQ(link->SetCablePort(1, 1), S_OK);
  EXPECT_EQ(m.Chip().InPort(0x09) & 0x20, 0x20);
  EXPECT_EQ(link->PollCable(), S_OK);
  // No byte is waiting on either side, so the poll returns without running the assist's receive
  // time-out.
  EXPECT_EQ(m.steps, 0);
  EXPECT_TRUE(opener.ports[1].written.empty());
  // Both sides have a byte: the cable's goes first, one byte per poll.
  m.Chip().OutPort(0x0D, 0x99);
  opener.ports[1].incoming = {0x35};
  EXPECT_EQ(link->PollCable(), S_OK);
  // The calculator's 0x99 stays in the assist while the byte from the cable goes in; the next poll
  // fetches it.
  EXPECT_EQ(m.received, std::vector<uint8_t>{0x35});
  EXPECT_TRUE(opener.ports[1].written.empty());
  const int64_t steps = m.steps;
  EXPECT_EQ(link->PollCable(), S_OK);
  EXPECT_EQ(opener.ports[1].written, std::vector<uint8_t>{0x99});
  EXPECT_EQ(m.steps, steps) << "a waiting byte is taken without stepping";
  EXPECT_EQ(m.log, (Log{{0, 0x35}, {1, 0x99}}));
  // The opener is a local object here, so the global pointer to it is cleared before it goes out
  // of scope.
  sim::SetLinkCableOpener(nullptr);
}

}  // namespace
