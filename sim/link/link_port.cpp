#include "sim/link/link_port.h"

#include "sim/hardware/link_assist.h"
#include "sim/model/machine_model.h"

namespace sim {
namespace {

// Tests `holds` up to `tests` times, stepping the machine between two tests.
template <class Condition>
bool WaitFor(ILinkMachine& m, int32_t tests, Condition holds) {
  for (int32_t tested = 1;; ++tested) {
    if (holds()) return true;
    if (tested >= tests || m.LinkAborted()) return false;
    m.StepForLink();
  }
}

void Pull(GatearrayBase& g, int line) {
  if (line == 0)
    g.PullLinkLine0();
  else
    g.PullLinkLine1();
}

void Release(GatearrayBase& g, int line) {
  if (line == 0)
    g.ReleaseLinkLine0();
  else
    g.ReleaseLinkLine1();
}

bool IsLow(GatearrayBase& g, int line) {
  return (line == 0 ? g.IsLinkLine0Low() : g.IsLinkLine1Low()) != 0;
}

LinkStep StepperOf(ILinkMachine& m) {
  return [&m] { m.StepForLink(); };
}

}  // namespace

bool UsesLinkAssist(ILinkMachine& m) {
  const ModelInfo* model = FindModelByCode(m.LinkModelCode());
  return model && model->giltChip;
}

bool SendLinkByte(ILinkMachine& m, uint8_t byte) {
  GatearrayBase& g = m.LinkGateArray();
  for (int i = 0; i < 8; ++i) {
    const bool one = (byte >> i) & 1;
    // A 1 is announced on line 1 and answered on line 0; a 0 the other way.
    const int mine = one ? 1 : 0;
    const int theirs = one ? 0 : 1;
    Pull(g, mine);
    if (!WaitFor(m, one ? kLinkBit1AnswerTests : kLinkLineTests, [&] { return IsLow(g, theirs); })) {
      // A failed byte must not leave the port pulled: the calculator would
      // take the stuck line for the start of the next bit.
      Release(g, mine);
      return false;
    }
    Release(g, mine);
    if (!WaitFor(m, kLinkLineTests, [&] { return !IsLow(g, theirs); })) return false;
  }
  return true;
}

bool ReceiveLinkByte(ILinkMachine& m, uint8_t& byte) {
  GatearrayBase& g = m.LinkGateArray();
  uint8_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (!WaitFor(m, kLinkLineTests, [&] { return IsLow(g, 0) || IsLow(g, 1); })) return false;
    // The calculator pulls line 1 for a 1 (line 0 then reads high) and
    // line 0 for a 0; the answer goes on the other line.
    const uint8_t bit = g.GetLinkLine0() ? 1 : 0;
    const int answer = IsLow(g, 0) ? 1 : 0;
    Pull(g, answer);
    if (!WaitFor(m, kLinkLineTests, [&] { return !(IsLow(g, 0) && IsLow(g, 1)); })) {
      Release(g, answer);
      return false;
    }
    Release(g, IsLow(g, 0) ? 0 : 1);
    value = static_cast<uint8_t>(value | (bit << i));
  }
  for (int i = 0; i < kLinkAfterByteSteps; ++i) m.StepForLink();
  byte = value;
  return true;
}

bool SendLinkByteAssisted(ILinkMachine& m, uint8_t byte) {
  return LinkAssistSend(m.LinkGateArray(), StepperOf(m), byte);
}

uint8_t ReceiveLinkByteAssisted(ILinkMachine& m) { return LinkAssistTake(m.LinkGateArray()); }

bool ReceiveLinkByteAssistedWaiting(ILinkMachine& m, uint8_t& byte) {
  return LinkAssistReceive(m.LinkGateArray(), StepperOf(m), byte);
}

bool PutByteIntoCalculator(ILinkMachine& m, uint8_t byte) {
  return UsesLinkAssist(m) ? SendLinkByteAssisted(m, byte) : SendLinkByte(m, byte);
}

bool TakeByteFromCalculator(ILinkMachine& m, uint8_t& byte) {
  if (!UsesLinkAssist(m)) return ReceiveLinkByte(m, byte);
  if (!m.IsCableLinkOn()) return ReceiveLinkByteAssistedWaiting(m, byte);
  if (!LinkAssistHasByte(m.LinkGateArray())) return false;
  byte = ReceiveLinkByteAssisted(m);
  return true;
}

bool CalculatorIsSending(ILinkMachine& m) {
  GatearrayBase& g = m.LinkGateArray();
  if (UsesLinkAssist(m)) return LinkAssistHasByte(g);
  return IsLow(g, 0) || IsLow(g, 1);
}

}  // namespace sim
