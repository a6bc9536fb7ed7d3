#pragma once
// What the one-stepper tests share: a trace recorder that brackets every CPU
// step (Record before it, Advance after it; it has no run tap, so a run
// steps one instruction at a time) and counts overlaps -- atomics,
// so only this count, not the thread sanitizer, can see two steppers -- and
// the link and key callers they run beside the steps.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "sim/link/sim_link.h"
#include "sim/machine/simulator.h"

namespace simtest {

class StepGuard final : public sim::ITraceRecorder {
 public:
  bool IsEnabled() override { return enabled.load(std::memory_order_relaxed); }
  bool InRange(int32_t, uint16_t) override { return true; }
  void Record(uint16_t, const uint8_t*) override {
    if (inside_.fetch_add(1, std::memory_order_acq_rel) != 0) overlaps.fetch_add(1);
    steps.fetch_add(1, std::memory_order_relaxed);
  }
  void Advance() override { inside_.fetch_sub(1, std::memory_order_acq_rel); }
  // Every step, also in a run, through Record and Advance.
  sim::TraceTap* RunTap() override { return nullptr; }
  std::atomic<bool> enabled{true};
  std::atomic<uint32_t> overlaps{0};
  std::atomic<uint64_t> steps{0};

 private:
  std::atomic<int> inside_{0};
};

// Until `done`: is the calculator there? RDY to the current link machine,
// and its ACK back (two transfers, each stepping the machine as it waits).
// With `closed`, the exchanges answered that began once it was set count in
// *answeredAfter too (one answered before may be counted later, when this
// thread waits for the processor between the answer and the count).
inline void AskReadyUntil(const std::atomic<bool>& done, std::atomic<int>& exchanges, std::atomic<int>& answered,
                          const std::atomic<bool>* closed = nullptr, std::atomic<int>* answeredAfter = nullptr) {
  ComPtr<sim::CSimLink> l = sim::CSimLink::Create();
  const uint8_t rdy[] = {0x23, 0x68, 0x00, 0x00};
  do {
    const bool beganClosed = closed && closed->load();
    uint8_t ack[4] = {};
    int32_t n = 4;
    if (l->SendBytes(rdy, 4) == S_OK && l->ReceiveBytes(ack, &n) == S_OK) {
      ++answered;
      if (beganClosed && answeredAfter) ++*answeredAfter;
    }
    ++exchanges;
  } while (!done);
}

// Until `done`: a key press every 100 us (under playback a press steps).
inline void PressKeysUntil(sim::Simulator& sim, const std::atomic<bool>& done, std::atomic<int>& presses) {
  do {
    sim.PressKey(0x0402);
    ++presses;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  } while (!done);
}

}  // namespace simtest
