#include "sim/keys/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "sim/hardware/sim_host.h"
#include "sim/keys/key_table.h"
#include "sim/keys/text_lines.h"

namespace keys {

namespace {

constexpr uint32_t kTStatesPerSecond = 1000000;

// Pointer positions (client pixels) for the modifier keys and the offset into
// a key's rectangle, as the face is drawn.
constexpr int32_t kPointer2ndX = 32, kPointer2ndY = 261;
constexpr int32_t kPointerAlphaX = 32, kPointerAlphaY = 289;
constexpr int32_t kPointerIntoKeyX = 10, kPointerIntoKeyY = 32;

// Opens the recording file as opening it for writing does: created, or the
// one there emptied. A file its user may not write is refused, not
// replaced, and so is anything but a disk file (a FIFO would hold the
// caller, a device would take the script). Lines are appended, so a file
// the user empties while watching it goes on from its new end.
platform::Result OpenForRecording(const std::string& path, platform::UniqueFd* out) {
  auto notDisk = [&path](platform::FileKind kind) {
    return platform::Result::Fail(
        "Cannot write \"" + path + "\": it is a " + platform::FileKindName(kind) + ", not a disk file", EINVAL);
  };
  if (const platform::FileKind kind = platform::KindOfPath(path);
      kind != platform::FileKind::Missing && kind != platform::FileKind::Disk)
    return notDisk(kind);
  platform::UniqueFd fd;
  if (platform::Result opened =
          platform::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NONBLOCK | O_NOCTTY, &fd);
      !opened.ok())
    return opened;
  // What was opened decides; the name may have been given to another file since.
  if (const platform::FileKind kind = platform::KindOf(fd.Get()); kind != platform::FileKind::Disk)
    return notDisk(kind);
  *out = std::move(fd);
  return platform::Result::Ok();
}

}  // namespace

RecordStep AdvanceRecordState(int32_t state, uint16_t code) {
  const bool second = code == kKey2nd, alpha = code == kKeyAlpha;
  switch (state) {
    case 1:
      return second ? RecordStep{0, -1} : alpha ? RecordStep{3, -1} : RecordStep{1, kAfter2nd};
    case 2:
      return second ? RecordStep{2, -1} : alpha ? RecordStep{0, -1} : RecordStep{2, kAfterAlpha};
    case 3:
      return second ? RecordStep{4, -1} : alpha ? RecordStep{0, -1} : RecordStep{2, kAfterAlpha};
    case 4:
      return second || alpha ? RecordStep{4, -1} : RecordStep{1, kAfter2nd};
    default:
      return second ? RecordStep{1, -1} : alpha ? RecordStep{2, -1} : RecordStep{0, kNone};
  }
}

bool ScriptsApply(const sim::Simulator& sim) { return sim.Model().keyScripts; }

// ---- recording ----

platform::Result KeyRecorder::Start(sim::Simulator& sim, std::string path) {
  platform::UniqueFd file;
  if (platform::Result opened = OpenForRecording(path, &file); !opened.ok()) return opened;
  file_ = std::move(file);
  path_ = std::move(path);
  sim.RecordState() = 0;
  sim.SetRecording(true);
  return platform::Result::Ok();
}

void KeyRecorder::End(sim::Simulator& sim) {
  sim.SetRecording(false);
  if (!Recording()) return;
  // Some file systems tell of a failed write only at the close.
  if (const int err = file_.Close(); err != 0)
    sim::SimHost().Message(platform::FileFailure(err, "Cannot write", path_).message());
}

void KeyRecorder::RecordKey(sim::Simulator& sim, uint16_t code) {
  if (!Recording() || sim.Paused() || !ScriptsApply(sim)) return;
  const RecordStep step = AdvanceRecordState(sim.RecordState(), code);
  sim.RecordState() = step.state;
  if (step.lookup < 0) return;
  const KeyEntry* entry = FindKey(code, step.lookup);
  if (!entry) return;  // the state stays as the step left it
  sim.RecordState() = 0;
  const std::string line = std::string(entry->name) + '\n';
  // The file's end before the line: a part of the line may go in before the
  // disk fills up, and is taken out again.
  struct stat before {};
  const bool sized = ::fstat(file_.Get(), &before) == 0;
  // One write, no buffer of ours: the line is in the file when the key is.
  const platform::Result written =
      platform::WriteAll(file_.Get(), {reinterpret_cast<const uint8_t*>(line.data()), line.size()}, path_);
  if (written.ok()) return;
  if (sized) (void)::ftruncate(file_.Get(), before.st_size);
  file_.Reset();  // the failure is told once
  End(sim);
  sim::SimHost().Message(written.message());
}

// ---- playback ----

platform::Result KeyScriptPlayer::ReadScript(const std::string& path, std::string* text) {
  return platform::ReadWholeText(path, platform::UserFile::kKeypressFile, text);
}

platform::Result KeyScriptPlayer::Open(const std::string& path) {
  std::string text;
  if (platform::Result read = ReadScript(path, &text); !read.ok()) return read;
  SetScript(text);
  return platform::Result::Ok();
}

void KeyScriptPlayer::SetScript(std::string_view text) {
  lines_.clear();
  next_ = 0;
  ForEachLine(text, [this](std::string_view line, size_t) { lines_.emplace_back(line); });
}

void KeyScriptPlayer::Start(sim::Simulator& sim, bool automatic, bool loop, int32_t seconds) {
  next_ = 0;
  sim.m_pPlayback = this;
  sim.SetPlayMode(automatic ? 0 : 1);
  sim.SetLoop(loop);
  sim.SetPlaySeconds(seconds);
  sim.m_cpu.m_bKeyPolled = 1;
  sim.m_cpu.m_bHaltFast = 1;
  sim.m_nLastKey = kNoLastKey;
  sim.SetPlaying(true);
  if (automatic) {
    sim.m_playTimer.SetReload(static_cast<uint32_t>(seconds > 0 ? seconds : 1) * kTStatesPerSecond);
    sim.m_playTimer.Enable();
  } else {
    sim.m_playTimer.Disable();  // Enter plays each line
  }
}

void KeyScriptPlayer::End(sim::Simulator& sim) {
  sim.SetPlaying(false);
  sim.m_cpu.m_bHaltFast = 0;
  sim.m_playTimer.Disable();
  sim.m_pGateArray->SetNormalTimer();
  if (sim.m_pPlayback == this) sim.m_pPlayback = nullptr;
}

bool KeyScriptPlayer::Busy(sim::Simulator& sim) const {
  if (sim.Paused() || sim.m_cpu.m_IFF1 == 0) return true;
  if ((sim.m_pGateArray->InPort(3) & 0x02) == 0) return true;  // periodic timer interrupt off
  for (const BusyFlag& f : kBusyFlags)
    if (sim.m_ram.Peek(f.offset) & f.bit) return true;
  return false;
}

void KeyScriptPlayer::Press(sim::Simulator& sim, uint16_t code, int32_t x, int32_t y) {
  if (sim.MouseTracking() && movePointer) movePointer(x, y);
  sim.m_pGateArray->PressKey(code);
}

void KeyScriptPlayer::PlayNextKey(sim::Simulator& sim) {
  if (Busy(sim)) return;
  if (sim.m_cpu.m_bKeyPolled.load(std::memory_order_relaxed) == 0) {
    // The system has not read the keypad since the last press: press that
    // key again. Before any press there is none to repeat (0xFFFF would
    // press every key at once).
    if (sim.m_nLastKey != kNoLastKey) sim.m_pGateArray->PressKey(sim.m_nLastKey);
    return;
  }
  sim.m_cpu.m_bKeyPolled = 0;
  if (next_ < lines_.size()) {
    const std::string_view line = TrimBlanks(lines_[next_++]);
    const KeyEntry* entry = ScriptsApply(sim) ? FindKeyByName(line) : nullptr;
    if (!entry) {
      // A line that names no key presses nothing, so nothing waits to be
      // read: the next tick takes the next line instead of pressing the
      // last key a second time.
      sim.m_cpu.m_bKeyPolled = 1;
      return;
    }
    if (entry->modifier == kAfter2nd) Press(sim, kKey2nd, kPointer2ndX, kPointer2ndY);
    if (entry->modifier == kAfterAlpha) Press(sim, kKeyAlpha, kPointerAlphaX, kPointerAlphaY);
    sim.m_nLastKey = entry->code;
    Press(sim, entry->code, entry->rect.left + kPointerIntoKeyX, entry->rect.top + kPointerIntoKeyY);
    return;
  }
  // End of the script.
  sim.m_cpu.m_bKeyPolled = 1;
  const bool automatic = sim.IsAutoPlay();
  if (automatic) sim.m_playTimer.Disable();
  if (sim.Loop()) {
    next_ = 0;
    if (automatic) sim.m_playTimer.Enable();
    return;
  }
  End(sim);
}

}  // namespace keys
