#include "sim/hardware/link_assist.h"

namespace sim {
namespace {
constexpr uint8_t kStatusPort = 0x09;
constexpr uint8_t kInPort = 0x0A;
constexpr uint8_t kOutPort = 0x0D;
constexpr uint8_t kByteIn = 0x18;   // bits 3-4: a byte waits for the calculator
constexpr uint8_t kNoByteOut = 0x20;  // bit 5 clear: a byte waits for the computer

// Port 9 reads its value without side effects.
bool InPending(sim::GatearrayBase& chip) { return chip.InPort(kStatusPort) & 0x10; }
}  // namespace

bool LinkAssistSend(sim::GatearrayBase& chip, const LinkStep& step, uint8_t byte, int64_t stepLimit) {
  int64_t steps = 0;
  auto runUntilTaken = [&] {
    while (InPending(chip)) {
      if (steps++ >= stepLimit) return false;
      step();
    }
    return true;
  };
  if (!runUntilTaken()) return false;
  chip.SetInputValue(kInPort, byte);
  chip.PullLinkLine0();
  chip.SetInputValue(kStatusPort, static_cast<uint8_t>(chip.InPort(kStatusPort) | kByteIn));
  if (runUntilTaken()) return true;
  // Withdraw the byte: the caller reports it as not sent, so the calculator
  // must not find it later (a retry would deliver it twice).
  chip.SetInputValue(kStatusPort, static_cast<uint8_t>(chip.InPort(kStatusPort) & ~kByteIn));
  chip.ReleaseLinkLine0();
  return false;
}

bool LinkAssistHasByte(sim::GatearrayBase& chip) { return !(chip.InPort(kStatusPort) & kNoByteOut); }

uint8_t LinkAssistTake(sim::GatearrayBase& chip) {
  const uint8_t status = chip.InPort(kStatusPort);
  chip.SetInputValue(kStatusPort, static_cast<uint8_t>((status & 0x5F) | kNoByteOut));
  return chip.GetOutputLatch(kOutPort);
}

bool LinkAssistReceive(sim::GatearrayBase& chip, const LinkStep& step, uint8_t& byte, int32_t stepLimit) {
  for (int32_t i = 0; i < stepLimit; ++i) {
    if (LinkAssistHasByte(chip)) {
      byte = LinkAssistTake(chip);
      return true;
    }
    step();
  }
  return false;
}

}  // namespace sim
