#pragma once
// The computer's side of the Gilt Edition's link assist: whole bytes move
// through port 0x0A (into the calculator) and the latch of port 0x0D (out of
// it), with port 9 as the status. Port 9 bits 3-4 are set while a byte for the
// calculator waits; bit 5 is clear while a byte for the computer waits.
//
// Waits run the machine on the calling thread and are bounded by machine
// steps, never by host time, so a transfer succeeds or fails the same way on
// a fast host, a slow one and under a sanitizer.
#include <cstdint>
#include <functional>

#include "sim/hardware/gatearray_base.h"

namespace sim {

// Runs the machine one step (the Simulator's Step).
using LinkStep = std::function<void()>;

// Steps a byte into the calculator may take: waiting for the previous byte to
// be taken plus waiting for this one. Chosen like the two-line protocol's
// longest wait.
constexpr int64_t kLinkAssistSendSteps = 6'000'000;
// Steps a waiting receive gives the calculator to produce a byte.
constexpr int32_t kLinkAssistReceiveSteps = 199'999;

// Puts `byte` into port 0x0A, pulls link line 0 and raises the status bits,
// then steps until the calculator has read it. False when the calculator did
// not take it within `stepLimit` steps; the byte is then withdrawn (status
// bits cleared, line 0 released). A byte still waiting from elsewhere is
// waited for first, within the same limit.
bool LinkAssistSend(sim::GatearrayBase& chip, const LinkStep& step, uint8_t byte,
                    int64_t stepLimit = kLinkAssistSendSteps);

// True when the calculator has a byte waiting for the computer.
bool LinkAssistHasByte(sim::GatearrayBase& chip);

// Takes the waiting byte without waiting (the cable bridge checks first).
uint8_t LinkAssistTake(sim::GatearrayBase& chip);

// Steps until the calculator has a byte for the computer and takes it. False
// after `stepLimit` steps without one.
bool LinkAssistReceive(sim::GatearrayBase& chip, const LinkStep& step, uint8_t& byte,
                       int32_t stepLimit = kLinkAssistReceiveSteps);

}  // namespace sim
