/*
 * Passes face clicks and PC keys to the simulator first and the recorder second, except in manual
 * playback, where Enter steps the script.
 */
#include "sim/keys/calc_keys.h"

namespace keys {

void CalcKeys::RecordKey(sim::Simulator& sim, uint16_t code) {
  if (sim.Recording()) recorder.RecordKey(sim, code);
}

void CalcKeys::PressFromFace(sim::Simulator& sim, uint16_t code) {
  sim.PressKey(code);
  RecordKey(sim, code);
}

bool CalcKeys::KeyDown(sim::Simulator& sim, uint32_t virtualKey) {
  // Automatic playback passes this test, so mapped keys still press then.
  if (sim.IsPlaying() && !sim.IsAutoPlay()) {
    if (virtualKey != kVkReturn) return false;
    sim.PlayNextKeyFromUi();
    return true;
  }
  return map.KeyDown(virtualKey, [&](uint16_t code) {
    sim.PressKey(code);
    RecordKey(sim, code);
  });
}

}  // namespace keys
