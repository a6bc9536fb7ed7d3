#pragma once
// Everything key-related that one Simulator's front end holds: the PC key map
// (read once from the program folder), the script recorder and the script
// player, and the two entry points the calculator window (and the enlarged
// display, which forwards its keys) call on the user-interface thread.
#include <cstdint>
#include <string>

#include "sim/keys/key_map.h"
#include "sim/keys/key_script.h"
#include "sim/machine/simulator.h"

namespace keys {

inline constexpr uint32_t kVkReturn = 0x0D;

class CalcKeys {
 public:
  // Reads the key-map files from `programFolder`.
  explicit CalcKeys(const std::string& programFolder) : map(programFolder) {}
  CalcKeys() = default;

  // A press on the face: the key goes down (until ReleaseKeys) and, while
  // recording, into the script.
  void PressFromFace(sim::Simulator& sim, uint16_t code);
  // A PC key went down: in manual playback Enter plays the next script line
  // and every other key is ignored; otherwise the key's sequence is pressed
  // (and recorded). True when the key did something.
  bool KeyDown(sim::Simulator& sim, uint32_t virtualKey);
  // Any PC key or the mouse button went up.
  void KeyUp(sim::Simulator& sim) { sim.ReleaseKeys(); }
  // Simulator::RecordKey: while recording, one code into the script.
  void RecordKey(sim::Simulator& sim, uint16_t code);

  KeyMap map;
  KeyRecorder recorder;
  KeyScriptPlayer player;
};

}  // namespace keys
