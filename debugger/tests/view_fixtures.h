#pragma once
// Shared by the view tests: a breakpoint list the views can mark and edit,
// and our firmware's machine with two real variables stored through the link
// port, as a computer would send them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "debugger/core/views/view_breakpoints.h"
#include "sim/link/sim_link.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg::testing_fixtures {

// A session front end that needs no notice.
class QuietSessionHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

class FakeBreakpoints final : public ViewBreakpoints {
 public:
  struct Bp {
    uint8_t ram;
    int32_t page;
    uint16_t address;
    bool enabled;
  };
  std::vector<Bp> list;
  int edits = 0;

  BreakpointMark FindBreakpoint(uint8_t ram, int32_t page, uint16_t address, int32_t* index) override {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].ram == ram && list[i].page == page && list[i].address == address) {
        if (index) *index = static_cast<int32_t>(i);
        return list[i].enabled ? BreakpointMark::kEnabled : BreakpointMark::kDisabled;
      }
    return BreakpointMark::kNone;
  }
  void AddBreakpoint(uint8_t ram, int32_t page, uint16_t address, bool enabled) override {
    ++edits;
    list.push_back({ram, page, address, enabled});
  }
  void RemoveBreakpoint(int32_t i) override {
    ++edits;
    list.erase(list.begin() + i);
  }
  void EnableBreakpoint(int32_t i) override {
    ++edits;
    list[static_cast<size_t>(i)].enabled = true;
  }
  void DisableBreakpoint(int32_t i) override {
    ++edits;
    list[static_cast<size_t>(i)].enabled = false;
  }
};

// Sends the real variables "A" and "B" (both pi) to the firmware of a
// QW-K5 Plus model through the link port; true when both were acknowledged.
inline bool SendTwoReals(sim::Simulator& sim) {
  sim::SetCurrentLinkMachine(&sim);
  ComPtr<ISimLink> link;
  if (sim::CreateSimLinkClassObject()->CreateInstance(nullptr, ISimLink::iid, link.PutVoid()) != S_OK) return false;
  auto send = [&](std::vector<uint8_t> b) { return link->SendBytes(b.data(), static_cast<int32_t>(b.size())) == S_OK; };
  auto receive = [&](int32_t n) {
    std::vector<uint8_t> b(static_cast<size_t>(n));
    int32_t got = n;
    return n == 0 || (link->ReceiveBytes(b.data(), &got) == S_OK && got == n);
  };
  bool ok = true;
  for (uint8_t name : {'A', 'B'}) {
    std::vector<uint8_t> rts = {0x23, 0xC9, 0x0D, 0x00, 0x09, 0x00, 0x00, name, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(0x09 + name), 0x00};
    ok = ok && send(rts) && receive(8);
    ok = ok && send({0x23, 0x56, 0x00, 0x00});
    ok = ok && send({0x23, 0x15, 0x09, 0x00, 0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98, 0xB4, 0x02}) &&
         receive(4);
    ok = ok && send({0x23, 0x92, 0x00, 0x00});
    for (int i = 0; i < 20000; ++i) sim.Step();
  }
  link.Reset();
  sim::SetCurrentLinkMachine(nullptr);
  return ok;
}

}  // namespace calcdbg::testing_fixtures
