// The link server between threads: the run thread polls the cable while the
// user-interface thread opens and closes it, and a machine that stops being
// current is not let go while a transfer still steps it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/link/sim_link.h"
#include "sim/testing/fake_link_machine.h"

namespace {

// Counts what happens to each port's cable; every use must find it open.
struct PortRecord {
  std::atomic<bool> open{false};
  std::atomic<int> uses{0};
  std::atomic<int> usesWhileClosed{0};
};

class CountingCable : public sim::ILinkCable {
 public:
  explicit CountingCable(PortRecord& r) : r_(r) { r_.open = true; }
  ~CountingCable() override { r_.open = false; }
  sim::CableIo ReceiveByte(uint8_t& byte) override {
    Use();
    byte = 0;
    return sim::CableIo::kNone;  // nothing comes, so the poll looks at the calculator too
  }
  sim::CableIo SendByte(uint8_t) override {
    Use();
    return sim::CableIo::kMoved;
  }
  bool Probe(int32_t) override { return true; }

 private:
  void Use() {
    ++r_.uses;
    if (!r_.open) ++r_.usesWhileClosed;
  }
  PortRecord& r_;
};

class CountingOpener : public sim::ILinkCableOpener {
 public:
  PortRecord ports[4];
  std::unique_ptr<sim::ILinkCable> Open(int32_t port, int32_t, sim::ILinkMachine&, std::string* message) override {
    if (port < 1 || port > 3 || ports[port].open) {
      *message = "Error opening COM port";
      return nullptr;
    }
    return std::make_unique<CountingCable>(ports[port]);
  }
};

TEST(SimLinkThreads, ThePollNeverUsesACableTheUserInterfaceClosed) {
  CountingOpener opener;
  sim::SetLinkCableOpener(&opener);
  sim::FakeLinkMachine m(sim::FakeLinkMachine::kK5Plus);
  m.cableOn = true;
  m.listening = false;
  sim::SetCurrentLinkMachine(&m);
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
  ASSERT_EQ(link->SetCablePort(1, 0), S_OK);

  std::atomic<bool> done{false};
  std::atomic<int> polls{0};
  std::thread runThread([&] {
    int i = 0;
    while (!done.load()) {
      // Now and then the calculator has a byte for the cable.
      if (++i % 50 == 0) m.outgoing.push_back(static_cast<uint8_t>(i));
      for (int s = 0; s < 201; ++s) m.StepForLink();
      link->PollCable();
      ++polls;
    }
  });
  for (int round = 0; round < 300; ++round) {
    // Let the run thread poll in between, whichever state the cable is in.
    const int seen = polls.load();
    while (polls.load() < seen + 2) std::this_thread::yield();
    EXPECT_EQ(link->SetCablePort(1 + round % 3, 0), S_OK);
    if (round % 4 == 0) link->SetCablePort(0, 0);
    if (round % 7 == 0) link->CloseCable();
  }
  done = true;
  runThread.join();

  int uses = 0;
  for (PortRecord& r : opener.ports) {
    EXPECT_EQ(r.usesWhileClosed.load(), 0);
    uses += r.uses.load();
  }
  EXPECT_GT(uses, 0);
  link.Reset();
  sim::SetCurrentLinkMachine(nullptr);
  sim::SetLinkCableOpener(nullptr);
}

TEST(SimLinkThreads, AMachineStaysCurrentUntilTheTransferOnItEnds) {
  struct SlowMachine : sim::FakeLinkMachine {
    SlowMachine() : sim::FakeLinkMachine(kK5Plus) { pace = 1000; }
    std::atomic<bool> stepping{false};
    void StepForLink() override {
      stepping = true;
      sim::FakeLinkMachine::StepForLink();
    }
  };
  auto m = std::make_unique<SlowMachine>();
  sim::SetCurrentLinkMachine(m.get());
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
  HRESULT sent = E_UNEXPECTED;
  std::thread transfer([&] {
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    sent = link->SendBytes(bytes, 16);
  });
  while (!m->stepping.load()) std::this_thread::yield();
  // Waits for the transfer; the machine can then go.
  sim::SetCurrentLinkMachine(nullptr);
  const size_t received = m->received.size();
  m.reset();
  transfer.join();
  EXPECT_EQ(sent, S_OK);
  EXPECT_EQ(received, 16u);
  uint8_t b = 0;
  EXPECT_EQ(link->SendBytes(&b, 1), E_FAIL);
}

}  // namespace
