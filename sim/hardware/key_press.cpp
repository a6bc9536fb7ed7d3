#include "sim/hardware/key_press.h"

namespace sim {

namespace {

bool FlagSet(const std::atomic<uint8_t>* flag) {
  return flag && flag->load(std::memory_order_relaxed) != 0;
}

void ClearFlag(std::atomic<uint8_t>* flag) {
  if (flag) flag->store(0, std::memory_order_relaxed);
}

}  // namespace

void RunKeyPress(GatearrayBase& chip, int32_t code, const KeyPressCounts& c) {
  IKeyPressMachine* machine = chip.m_pMachine;
  const bool playing = machine && machine->IsPlaying() && machine->MayStepHere();
  // The playback timer must not fire a second key from inside this press.
  CCycleTimer* playTimer = playing && machine->IsAutoPlay() ? machine->PlayTimer() : nullptr;
  if (playTimer) playTimer->Disable();

  auto step = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) machine->Step();
  };

  if (code == kOnKeyCode) {
    const bool stepping = playing && c.onKeyStepsWhilePlaying;
    auto settle = [&] {
      if (stepping) step(c.onSettleSteps);
      else chip.m_keyEvent.Wait(c.keyEventWaitMs);
    };
    chip.PressOnKey();
    ClearFlag(chip.m_pDisplayOffSeen);
    settle();
    chip.PressOnKey();
    // Hold ON until the operating system switches the display off (or gives up).
    for (int32_t i = 0; i < c.polls && !FlagSet(chip.m_pDisplayOffSeen); ++i) {
      if (stepping) step(c.onPollSteps);
      else chip.Delay(c.onPollDelayMs);
    }
    chip.ReleaseKeys();
    settle();
  } else {
    ClearFlag(chip.m_pKeyPolled);
    if (playing) step(c.keyLeadSteps);
    else chip.Delay(c.keyLeadDelayMs);
    chip.SetKey(static_cast<uint16_t>(code));
    // Without playback the key stays down until the caller's ReleaseKeys.
    if (playing) {
      for (int32_t i = 0; i < c.polls && !FlagSet(chip.m_pKeyPolled); ++i) step(c.keyPollSteps);
      chip.SetKey(0);
      step(c.keyTailSteps);
    }
  }

  if (playTimer) playTimer->Enable();
}

}  // namespace sim
