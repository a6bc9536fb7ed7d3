#pragma once
// The timing of one key press, shared by both gate arrays: how long the key is
// held and how the press waits for the operating system to notice it. While
// key playback runs, waiting means stepping the machine on this thread (so the
// script stays in step with simulated time); otherwise the run thread runs the
// operating system and the press waits on the key event or pumps messages.
#include <cstdint>

#include "sim/hardware/gatearray_base.h"

namespace sim {

struct KeyPressCounts {
  bool onKeyStepsWhilePlaying = true;  // false: the ON key always waits on the key event
  int32_t onSettleSteps = 1000;        // steps before and after the ON key's hold
  int32_t onPollSteps = 100000;        // steps per poll of the display-off flag
  int32_t keyLeadSteps = 10000;        // steps before another key goes down
  int32_t keyPollSteps = 100000;       // steps per poll of the key-polled flag
  int32_t keyTailSteps = 100000;       // steps after the key is released
  int32_t polls = 11;
  uint32_t keyEventWaitMs = 50;
  uint16_t onPollDelayMs = 25;
  uint16_t keyLeadDelayMs = 50;
};

constexpr uint16_t kOnKeyCode = 0x2001;

void RunKeyPress(GatearrayBase& chip, int32_t code, const KeyPressCounts& counts);

}  // namespace sim
