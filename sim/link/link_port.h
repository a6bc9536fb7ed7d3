#pragma once
// The computer's side of the simulated link port: whole bytes into and out of
// the calculator through its two link lines (QW-K5 Plus, QW-K3) or through
// link assist (Gilt Edition).
//
// The computer side runs the machine while it waits: every wait tests its
// condition, otherwise steps the machine once and tests again, until the
// condition holds or its limit is used up. A wait of limit L tests at most L
// times, so a calculator that never answers costs L - 1 steps. Limits count
// machine steps, never host time, so a transfer succeeds or fails the same way
// on any host and under a sanitizer.
#include <cstdint>
#include <functional>

#include "sim/hardware/gatearray_base.h"

namespace sim {

// Two-line waits: the first answer to a 1 bit (the calculator may be busy when
// a packet starts), and every other wait.
constexpr int32_t kLinkBit1AnswerTests = 6'000'000;
constexpr int32_t kLinkLineTests = 600'000;
// Steps run after the eighth bit of a received byte.
constexpr int32_t kLinkAfterByteSteps = 9;

// What the link port needs of the machine it drives; the Simulator
// implements it. Everything here is called on the thread that steps the
// machine.
class ILinkMachine {
 public:
  virtual ~ILinkMachine() = default;
  virtual sim::GatearrayBase& LinkGateArray() = 0;
  // One machine step. Its result is not looked at: a machine that met an
  // invalid instruction simply stops answering and the wait runs out.
  virtual void StepForLink() = 0;
  // The model code (the model table tells link assist and the cable probe by it).
  virtual int32_t LinkModelCode() = 0;

  // The cable bridge's settings and log.
  virtual bool IsCableLinkOn() = 0;
  virtual void SwitchCableLinkOff() = 0;
  // 0 black (two-line) cable, 1 gray (whole bytes).
  virtual int32_t CableType() = 0;
  // A byte the bridge moved (direction 0: into the calculator, 1: out of it),
  // for the document's link byte log when it is on.
  virtual void LogCableByte(uint8_t direction, uint8_t value) = 0;

  // Runs a transfer on the thread that steps the machine and returns when it
  // is done; false when it was refused (the machine's session has closed),
  // and then the transfer did not run. A machine that a session owns hands
  // it to the session's run thread as a job.
  virtual bool RunLinkTransfer(const std::function<void()>& transfer) = 0;
  // True once the machine's owner is closing it: every wait ends at once
  // and fails, so a transfer in progress does not hold up the close.
  virtual bool LinkAborted() { return false; }
};

// The Gilt Edition's chip moves whole bytes (link assist); the others, bits.
bool UsesLinkAssist(ILinkMachine& m);

// Two lines, least significant bit first.
bool SendLinkByte(ILinkMachine& m, uint8_t byte);
bool ReceiveLinkByte(ILinkMachine& m, uint8_t& byte);

// Link assist. The send is bounded by link_assist's step limit; the receive
// takes a waiting byte without waiting (the caller checks first).
bool SendLinkByteAssisted(ILinkMachine& m, uint8_t byte);
uint8_t ReceiveLinkByteAssisted(ILinkMachine& m);
// Link assist, waiting for the calculator to produce a byte.
bool ReceiveLinkByteAssistedWaiting(ILinkMachine& m, uint8_t& byte);

// The transfer the model uses. The Gilt Edition's receive waits only while
// the cable link is off; with it on, a byte that is not there fails at once.
bool PutByteIntoCalculator(ILinkMachine& m, uint8_t byte);
bool TakeByteFromCalculator(ILinkMachine& m, uint8_t& byte);
// True when the calculator has begun to send a byte: a pulled line, or on the
// Gilt Edition a byte waiting in the link-assist output.
bool CalculatorIsSending(ILinkMachine& m);

}  // namespace sim
