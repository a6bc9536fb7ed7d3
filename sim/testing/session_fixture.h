#pragma once
// What the machine-session tests share: a host that records run messages and
// stop notices, and a session over a machine running our firmware.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sync.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/simulator_fixture.h"

namespace simtest {

class RecordingSessionHost : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string& text) override {
    std::lock_guard lock(m_);
    messages_.push_back(text);
  }
  void PostStopped(const sim::StopRecord& record) override {
    {
      std::lock_guard lock(m_);
      records_.push_back(record);
    }
    ++stops;
    stopped.Set();
  }
  std::vector<std::string> Messages() {
    std::lock_guard lock(m_);
    return messages_;
  }
  std::vector<sim::StopRecord> Records() {
    std::lock_guard lock(m_);
    return records_;
  }
  std::atomic<int> stops{0};
  platform::AutoResetEvent stopped;

 private:
  std::mutex m_;
  std::vector<std::string> messages_;
  std::vector<sim::StopRecord> records_;
};

// A session over the model's machine with our firmware; with `toIdle` the
// machine is first stepped (HALTs fast) to the idle loop's HALT.
struct FirmwareSession {
  Firmware fw;
  sim::Simulator* sim = nullptr;  // owned by the session
  std::unique_ptr<sim::MachineSession> session;

  void Start(std::string_view key, sim::SessionHost& host, bool toIdle) {
    fw = FirmwareFor(key);
    auto machine = MachineWithFirmware(key);
    ASSERT_TRUE(machine);
    sim = machine.get();
    if (toIdle) {
      sim->m_cpu.m_bHaltFast = 1;
      ASSERT_TRUE(RunToIdle(*sim, fw));
    }
    session = std::make_unique<sim::MachineSession>(std::move(machine), host);
  }
};

}  // namespace simtest
