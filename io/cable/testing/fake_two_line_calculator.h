#pragma once
// A calculator on the far end of the black cable, for tests: it answers the
// computer's drive values on the two link lines as the calculator's link
// routine does, one step per look at the lines.
//
//  - The computer sends a bit by pulling one line (drive 2 for a 1, 1 for a
//    0); the calculator acknowledges by pulling both (reads 0) and lets go
//    when the computer releases (reads 3).
//  - The calculator sends a bit by pulling one line (reads 1 for a 1, 2 for
//    a 0); the computer acknowledges (drive 1 for a 1, 2 for a 0), the
//    calculator lets go (reads 3) and waits for the computer's release.
//
// Modes: silent (both lines idle, never answers), unplugged (both lines read
// low, as a serial port with no cable does), and a bit budget after which it
// stops answering in the middle of a byte.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "io/cable/transport.h"

namespace cable::testing {

class FakeTwoLineCalculator final : public ModemLines {
 public:
  enum class Mode { kConnected, kSilent, kUnplugged };

  Mode mode = Mode::kConnected;
  // Bits the calculator still answers (either way); -1 for no limit.
  int32_t bitBudget = -1;
  bool failDevice = false;  // the port itself fails

  std::vector<uint8_t> received;   // bytes the calculator took
  std::deque<uint8_t> outgoing;    // bytes the calculator sends
  std::vector<int32_t> drives;     // every value the computer drove, in order

  bool SetControlLines(int32_t value) override {
    if (failDevice) return false;
    drive_ = value;
    drives.push_back(value);
    Update();
    return true;
  }
  int32_t GetModemLines() override {
    if (failDevice) return -1;
    Update();
    return lines_;
  }
  std::string LastError() const override { return "the fake port failed"; }

  // The computer's drive values other than the release, e.g. for bit order.
  std::vector<int32_t> Pulls() const {
    std::vector<int32_t> out;
    for (int32_t d : drives)
      if (d != 3) out.push_back(d);
    return out;
  }

 private:
  enum class State { kIdle, kRxAcked, kTxPresented, kTxReleased };

  bool Answers() const { return bitBudget != 0; }
  void Update() {
    if (mode == Mode::kUnplugged) {
      lines_ = 0;
      return;
    }
    if (mode == Mode::kSilent) {
      lines_ = 3;
      return;
    }
    switch (state_) {
      case State::kIdle:
        if (drive_ != 3) {
          if (!Answers()) return;
          if (drive_ == 2) rx_value_ = static_cast<uint8_t>(rx_value_ | (1u << rx_bits_));
          lines_ = 0;
          state_ = State::kRxAcked;
        } else if (!outgoing.empty() && Answers()) {
          lines_ = (outgoing.front() >> tx_bits_) & 1 ? 1 : 2;
          state_ = State::kTxPresented;
        }
        break;
      case State::kRxAcked:
        if (drive_ == 3) {
          lines_ = 3;
          state_ = State::kIdle;
          if (bitBudget > 0) --bitBudget;
          if (++rx_bits_ == 8) {
            received.push_back(rx_value_);
            rx_bits_ = 0;
            rx_value_ = 0;
          }
        }
        break;
      case State::kTxPresented: {
        const int32_t ack = (outgoing.front() >> tx_bits_) & 1 ? 1 : 2;
        if (drive_ == ack) {
          lines_ = 3;
          state_ = State::kTxReleased;
        }
        break;
      }
      case State::kTxReleased:
        if (drive_ == 3) {
          state_ = State::kIdle;
          if (bitBudget > 0) --bitBudget;
          if (++tx_bits_ == 8) {
            outgoing.pop_front();
            tx_bits_ = 0;
          }
        }
        break;
    }
  }

  int32_t drive_ = 3;
  int32_t lines_ = 3;
  State state_ = State::kIdle;
  int rx_bits_ = 0;
  uint8_t rx_value_ = 0;
  int tx_bits_ = 0;
};

}  // namespace cable::testing
