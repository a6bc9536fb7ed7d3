#pragma once
// A machine for the link port without a CPU: a real gate array of the model
// and a scripted calculator side that does one thing per machine step, the
// way the firmware's link routines do it (bits least significant first; on
// two lines a 1 is announced on line 1 and a 0 on line 0, the receiver
// answers on the other line and lets go at once; link assist takes bytes
// with IN 0Ah and sends them with OUT 0Dh).
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "sim/hardware/gatearray.h"
#include "sim/hardware/gatearray1.h"
#include "sim/hardware/gatearray_of_model.h"
#include "sim/link/link_port.h"
#include "sim/model/machine_model.h"

namespace sim {

class FakeLinkMachine : public sim::ILinkMachine {
 public:
  // Model codes, as the model table gives them; what they mean comes from there.
  static constexpr int32_t kK5Plus = 158, kGilt = 152, kK3 = 178;

  explicit FakeLinkMachine(int32_t model)
      : model_(model), info_(FindModelByCode(model)), chip_(CreateGatearray(info_->key)) {}

  // ---- the calculator side ----
  bool listening = true;         // takes bytes the computer sends
  std::deque<uint8_t> outgoing;  // bytes it sends, in order
  std::vector<uint8_t> received;
  int32_t pace = 1;              // machine steps per action of the calculator

  // ---- counters and cable settings ----
  int64_t steps = 0;
  bool cableOn = false;
  int32_t cableType = 0;
  std::vector<std::pair<uint8_t, uint8_t>> log;  // {direction, byte}

  GatearrayBase& Chip() { return *chip_; }

  GatearrayBase& LinkGateArray() override { return *chip_; }
  void StepForLink() override {
    ++steps;
    if (++wait_ < pace) return;
    wait_ = 0;
    if (info_->giltChip)
      AssistAction();
    else
      LineAction();
  }
  int32_t LinkModelCode() override { return model_; }
  bool IsCableLinkOn() override { return cableOn; }
  void SwitchCableLinkOff() override { cableOn = false; }
  int32_t CableType() override { return cableType; }
  void LogCableByte(uint8_t direction, uint8_t value) override { log.emplace_back(direction, value); }
  // Steps on the caller's thread: no session owns it. A test refuses
  // transfers to play a closed session.
  bool refuse_transfers = false;
  bool RunLinkTransfer(const std::function<void()>& transfer) override {
    if (refuse_transfers) return false;
    transfer();
    return true;
  }

 private:
  enum class Line { kIdle, kAnswer, kLetGo, kAwaitAnswer, kSendLetGo };

  uint8_t Levels() { return chip_->InPort(0) & 3; }  // bit 0 line 0, bit 1 line 1; 1 = high

  void LineAction() {
    switch (state_) {
      case Line::kIdle: {
        const uint8_t levels = Levels();
        if (listening && (levels == 1 || levels == 2)) {
          bit_in_ = levels == 1 ? 1 : 0;  // line 1 low: a 1
          state_ = Line::kAnswer;
        } else if (levels == 3 && !outgoing.empty()) {
          const int bit = (outgoing.front() >> bit_out_) & 1;
          chip_->OutPort(0, bit ? 2 : 1);
          state_ = Line::kAwaitAnswer;
        }
        return;
      }
      case Line::kAnswer:
        chip_->OutPort(0, bit_in_ ? 1 : 2);
        state_ = Line::kLetGo;
        return;
      case Line::kLetGo:
        chip_->OutPort(0, 0);
        in_ = static_cast<uint8_t>(in_ | (bit_in_ << in_bits_));
        if (++in_bits_ == 8) {
          received.push_back(in_);
          in_ = 0;
          in_bits_ = 0;
        }
        state_ = Line::kIdle;
        return;
      case Line::kAwaitAnswer:
        if (Levels() == 0) state_ = Line::kSendLetGo;
        return;
      case Line::kSendLetGo:
        chip_->OutPort(0, 0);
        if (++bit_out_ == 8) {
          outgoing.pop_front();
          bit_out_ = 0;
        }
        state_ = Line::kIdle;
        return;
    }
  }

  void AssistAction() {
    const uint8_t status = chip_->InPort(0x09);
    if (listening && (status & 0x10)) {
      received.push_back(chip_->InPort(0x0A));
    } else if ((status & 0x20) && !outgoing.empty()) {
      chip_->OutPort(0x0D, outgoing.front());
      outgoing.pop_front();
    }
  }

  int32_t model_;
  const ModelInfo* info_;
  std::unique_ptr<GatearrayBase> chip_;
  int32_t wait_ = 0;
  Line state_ = Line::kIdle;
  int bit_in_ = 0;
  uint8_t in_ = 0;
  int in_bits_ = 0;
  int bit_out_ = 0;
};

}  // namespace sim
