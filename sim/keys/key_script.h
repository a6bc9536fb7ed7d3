#pragma once
// Keypress scripts: text files of key names, one a line, as the key table
// spells them. The recorder turns the codes pressed on the face or through
// the PC key map into names (folding "_2nd" and "_Alpha" into the key after
// them); the player presses one line per tick of the playback timer, or per
// Enter in manual mode, into the running operating system.
//
// Threads. Recording runs on the user-interface thread (it is called from
// mouse and key handlers, and Start and End are commands): the recorder and
// its file are that thread's alone, and the stepping thread never reads
// them (it sees only the simulator's recording flag). The player's PlayNextKey runs only on the thread
// that steps the machine (the playback timer fires inside a step; manual
// playback goes through Simulator::PlayNextKeyFromUi), because each press
// steps the machine until the operating system has read the key. Start and
// End are for a stopped machine or the stepping thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"
#include "sim/machine/simulator.h"

namespace keys {

// ---- recording ----

// The modifier state machine: where `state` goes when `code` is pressed and,
// for a key that is not a modifier, the modifier its name is looked up with
// (-1: a modifier key, nothing is looked up). States: 0 none, 1 after 2nd,
// 2 after Alpha, 3 after 2nd then Alpha, 4 after 2nd, Alpha, 2nd.
struct RecordStep {
  int32_t state;
  int32_t lookup;
};
RecordStep AdvanceRecordState(int32_t state, uint16_t code);

// Scripts record and play only on the QW-K5 family.
bool ScriptsApply(const sim::Simulator& sim);

class KeyRecorder {
 public:
  // Records into `path` from now on. The file is opened for writing, created
  // or emptied at once, so a recording of no key (on the QW-K3 every
  // recording) leaves an empty script, never an older one. It stays open
  // until End: each recorded line is appended to it and handed to the
  // system at once, so the user can watch it grow and a crash of the program
  // keeps every key recorded so far. Fails, and records nothing, when the
  // file cannot be opened for writing or is no disk file.
  platform::Result Start(sim::Simulator& sim, std::string path);
  // Stops recording and closes the file, which keeps what was recorded (a
  // close that fails is reported through the simulator's host).
  void End(sim::Simulator& sim);
  bool Recording() const { return file_.Get() >= 0; }
  // The file it records into (while Recording()).
  const std::string& Path() const { return path_; }

  // One pressed key code (Simulator::RecordKey): nothing while paused or on
  // the QW-K3; otherwise the state machine above, and a line when a name is
  // found. A line that cannot be written (a full disk) is taken back out of
  // the file, so it ends with the last whole line; recording ends and the
  // failure is reported once through the simulator's host.
  void RecordKey(sim::Simulator& sim, uint16_t code);

 private:
  platform::UniqueFd file_;
  std::string path_;  // for the messages
};

// ---- playback ----

inline constexpr uint16_t kNoLastKey = 0xFFFF;  // Simulator::m_nLastKey before the first press

// RAM offsets and bits of the operating system's flags that make playback
// wait (the system is busy and would drop a key).
struct BusyFlag {
  uint32_t offset;
  uint8_t bit;
};
inline constexpr BusyFlag kBusyFlags[] = {{0x4A02, 0x04}, {0x49F0, 0x08}, {0x49F3, 0x02}};

class KeyScriptPlayer final : public sim::IKeyPlayback {
 public:
  // Reads a whole script file; fails (with a reason that names the file) when
  // it cannot be read. Never blocks: a FIFO or a device is refused.
  static platform::Result ReadScript(const std::string& path, std::string* text);
  // ReadScript, then SetScript.
  platform::Result Open(const std::string& path);
  void SetScript(std::string_view text);

  // Starts playback on `sim`: playing flag, key-polled, HALT-fast, no last
  // key; in automatic mode the playback timer runs every `seconds` seconds
  // of simulated time (1,000,000 T-states a second).
  void Start(sim::Simulator& sim, bool automatic, bool loop, int32_t seconds);
  // Ends playback: flags cleared, timer off, the gate array's normal timer.
  void End(sim::Simulator& sim);

  // One script line (IKeyPlayback).
  void PlayNextKey(sim::Simulator& sim) override;

  // Why a tick did nothing: for the tests and the status line.
  bool Busy(sim::Simulator& sim) const;
  size_t NextLine() const { return next_; }

  // With mouse tracking on (Simulator::m_bMouseTracking) the pointer is moved
  // to these client points of the calculator window.
  std::function<void(int32_t x, int32_t y)> movePointer;

 private:
  void Press(sim::Simulator& sim, uint16_t code, int32_t x, int32_t y);

  std::vector<std::string> lines_;
  size_t next_ = 0;
};

}  // namespace keys
