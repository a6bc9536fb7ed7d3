#pragma once
// One simulated calculator: the model's gate array, the flash and RAM stores,
// the CPU, the LCD controller and the two T-state timers (screen refresh and
// key playback), with one machine step, the machine reset, the page tests the
// breakpoints use and the flash preparation for applications. The calculator
// window is the front end's; the Simulator reaches it only through the host
// (sim/sim_host.h), the document's trace and link byte log and the key
// playback, through pointers that may be null.
//
// Threads. One thread steps the machine: the run thread of the machine
// session that owns it (machine_session.h). Work that steps or edits the
// machine from elsewhere -- a key press during playback, a link transfer --
// goes to that thread through RunOnMachine and the caller waits for it. A
// Simulator that no session owns (tests, tools) is stepped by its caller.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "idl/simlink.h"
#include "platform/archive.h"
#include "platform/unknown.h"
#include "sim/cpu/cz80.h"
#include "sim/machine/flash_image.h"
#include "sim/hardware/gatearray_base.h"
#include "sim/link/io_buffer.h"
#include "sim/hardware/lcd_driver.h"
#include "sim/link/link_port.h"
#include "sim/model/machine_model.h"
#include "sim/hardware/mem_store.h"
#include "sim/machine/run_loop.h"

namespace sim {

class Simulator;

// The document's execution trace, as the machine records into it: a step
// one instruction at a time (InRange, Record, Advance), a run of many steps
// through the recorder's TraceTap (sim/cpu/trace_tap.h), which records the
// same entries inside the CPU's run loop.
class ITraceRecorder {
 public:
  virtual ~ITraceRecorder() = default;
  virtual bool IsEnabled() = 0;
  virtual bool InRange(int32_t page, uint16_t pc) = 0;
  // Stores the instruction at the write position; Advance moves past it.
  virtual void Record(uint16_t pc, const uint8_t* bytes) = 0;
  virtual void Advance() = 0;
  // The tap a run records into, set to this trace's range; called on the
  // stepping thread before each CPU run while IsEnabled. Null for a recorder
  // that must see every step through Record and Advance: a run then goes one
  // step at a time.
  virtual TraceTap* RunTap() = 0;
};

// Key playback: plays one line of the open script on the stepping thread.
class IKeyPlayback {
 public:
  virtual ~IKeyPlayback() = default;
  virtual void PlayNextKey(Simulator& sim) = 0;
};

// The thread that steps a machine, as the machine itself needs it (the
// machine session implements it).
class MachineStepper {
 public:
  virtual ~MachineStepper() = default;
  // Runs `work` on the stepping thread and returns when it is done (at once
  // when called there). False when it was refused (the session closed).
  virtual bool RunOnStepper(const std::function<void()>& work) = 0;
  // A watch prompt answered Yes: the run ends after the current step.
  virtual void RequestWatchStop() = 0;
  // The session is closing: a link transfer stops stepping and fails.
  virtual bool Aborted() const = 0;
  // The calling thread is the stepping thread.
  virtual bool OnStepperThread() const = 0;
};

class Simulator final : public RunTarget, public IKeyPressMachine, public ILcdOwner,
                        public CpuMessageHost, public sim::ILinkMachine {
 public:
  static constexpr uint32_t kRefreshTStates = 200000;
  static constexpr int32_t kCpuSectionBytes = 43;
  static constexpr uint32_t kOsMarkOffset = 0x20000;  // page 8: a loaded system
  static constexpr uint8_t kOsMark = 0xFE;
  static constexpr uint8_t kNoPage = 255;
  static constexpr const char* kDefaultKeypressFile = "Keypress.txt";

  // The machine of a model key, or nullptr (with a reason in *error) for a
  // key that is none of "QWK5Plus", "QWK5pg" and "QWK3".
  static std::unique_ptr<Simulator> Create(std::string_view modelKey, std::string* error = nullptr);
  ~Simulator() override;
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const ModelInfo& Model() const { return *m_pModel; }

  // ---- stepping (RunTarget and IKeyPressMachine) ----
  // One machine step; 0 when the CPU met an invalid instruction.
  int32_t Step() override;
  // Runs the machine as repeated Steps would (reset requests, the refresh
  // and playback timers, the trace), in CPU runs between timer events, until
  // `limits` stop it (see Cz80::Run).
  Cz80::RunResult Run(const Cz80::RunLimits& limits);
  bool CanRunMany() const override { return true; }
  Cz80::RunResult RunMany(const Cz80::RunLimits& limits) override { return Run(limits); }
  uint16_t GetPC() override { return m_cpu.m_PC; }
  uint8_t GetPage(uint16_t address, uint8_t& ram) override;
  uint16_t GetInstructionAddress() override { return m_cpu.m_instrPC; }
  bool IsCableLinkOn() override { return Get(m_bCableLink) != 0; }
  void PollCable() override;
  bool IsPlaying() override { return Get(m_bPlaying) != 0; }
  bool MayStepHere() override;
  bool IsAutoPlay() override { return Get(m_nPlayMode) == 0; }
  CCycleTimer* PlayTimer() override { return &m_playTimer; }

  void OnTimer(int32_t id);
  void RefreshScreen();
  void InvalidateLcdArea() override { RefreshScreen(); }
  void ShowMessage(std::string_view text) override;

  // Full reset: CPU, gate array, both stores erased, LCD, recording state.
  void ResetMachine();
  uint8_t GetOpcodeAtPC();
  bool AtAddress(uint16_t address, uint8_t page, uint8_t ram);
  bool PageMatches(uint8_t page, uint8_t ram);

  // ---- keys (user-interface thread) ----
  // Presses a key with the gate array's timing. A press that steps the
  // machine (key playback) is a job for the session's run thread, and the
  // caller waits for it; any other press only sets the key and waits on the
  // key event or the clock, here.
  void PressKey(int32_t code);
  void ReleaseKeys() { m_pGateArray->ReleaseKeys(); }
  // Plays one script line (manual playback), on the machine's stepping thread.
  void PlayNextKeyFromUi();
  void PlayNextKey();
  // Runs `work` on the thread that steps the machine and returns when it is
  // done: on the session's run thread (between two steps while it runs), or
  // here when no session owns the machine. False when it was refused: the
  // session has closed (the machine is retired), and then `work` did not run.
  bool RunOnMachine(const std::function<void()>& work);
  // The session's run thread (nullptr: none); a watch prompt answered Yes
  // then ends its run. Set by the session only.
  void AttachStepper(MachineStepper* stepper);
  // The owning session has closed: from now on nothing steps or touches the
  // machine through it (RunOnMachine, key presses and link transfers are
  // refused, from any thread). Set by the session only, never undone.
  void Retire() { m_retired.store(true, std::memory_order_release); }
  bool Retired() const { return m_retired.load(std::memory_order_acquire); }

  // ---- link port lines (the link server and the cable bridge use these) ----
  void ReleaseLinkLine0() { m_pGateArray->ReleaseLinkLine0(); }
  void ReleaseLinkLine1() { m_pGateArray->ReleaseLinkLine1(); }
  void PullLinkLine0() { m_pGateArray->PullLinkLine0(); }
  void PullLinkLine1() { m_pGateArray->PullLinkLine1(); }
  uint8_t GetLinkLine0() { return m_pGateArray->GetLinkLine0(); }
  uint8_t GetLinkLine1() { return m_pGateArray->GetLinkLine1(); }
  int32_t IsLinkLine0Low() { return m_pGateArray->IsLinkLine0Low(); }
  int32_t IsLinkLine1Low() { return m_pGateArray->IsLinkLine1Low(); }
  // Whole bytes through the port (sim/link_port.h), stepping the machine on
  // the calling thread while they wait.
  bool SendLinkByte(uint8_t byte) { return sim::SendLinkByte(*this, byte); }
  bool ReceiveLinkByte(uint8_t& byte) { return sim::ReceiveLinkByte(*this, byte); }
  bool SendLinkByteAssisted(uint8_t byte) { return sim::SendLinkByteAssisted(*this, byte); }
  uint8_t ReceiveLinkByteAssisted() { return sim::ReceiveLinkByteAssisted(*this); }
  // ILinkMachine: what the link port and the link server use.
  GatearrayBase& LinkGateArray() override { return *m_pGateArray; }
  void StepForLink() override {
    if (!LinkAborted()) Step();
  }
  int32_t LinkModelCode() override { return m_nModel; }
  void SwitchCableLinkOff() override { SetCableLink(false); }
  int32_t CableType() override { return Get(m_nCableType); }
  void LogCableByte(uint8_t direction, uint8_t value) override;
  // The transfer runs on the session's run thread (between two steps while
  // it runs); this thread waits, pumping its messages. Refused once retired.
  bool RunLinkTransfer(const std::function<void()>& transfer) override;
  bool LinkAborted() override {
    const MachineStepper* stepper = m_pStepper.load(std::memory_order_acquire);
    return stepper && stepper->Aborted();
  }
  // This machine's own link server object ("QWK5PlusSim.Link", in process).
  HRESULT CreateLinkObject();
  void ReleaseLinkObject();

  // ---- flash: operating system and applications ----
  // The one way a system gets into flash, whoever read the image (the
  // default states, the debugger's Load OS, the test fixtures). A record for
  // a page this model's flash does not have refuses the whole image (a
  // failure naming its line) before anything changes: the store would wrap
  // it onto a low page. Otherwise the flash is erased, every record written
  // raw (WriteFlashRecord), the system marked where the model table says
  // (systemMark), and the CPU, gate array and LCD reset so the system starts
  // at 0. `written`, when given, hears how many records are written after
  // each one (a progress bar).
  platform::Result LoadOperatingSystem(std::span<const sim::FlashRecord> records,
                                       const std::function<void(size_t written)>& written = {});
  platform::Result LoadOperatingSystemFile(const std::string& path);
  // One run of image bytes, raw (no watch, monitor or flash command), at
  // flash offset page x 0x4000 + (address AND 0x3FFF) on.
  void WriteFlashRecord(uint32_t page, uint32_t address, std::span<const uint8_t> data);
  void FinishAppLoad();
  // The first page for an application of `pages` pages, or kNoPage.
  uint8_t AllocateAppPages(const std::string& name, int32_t pages);
  static bool ParseAppHeader(std::span<const uint8_t> bytes, std::string& name, int32_t& pages);

  // ---- state file (sim/state_file.cpp) ----
  void Serialize(platform::Archive& ar);
  uint32_t StateFileSize();
  // Stored bytes of the whole machine.
  std::vector<uint8_t> SaveState();
  // Loads a whole state or nothing: fails with a reason, machine untouched,
  // unless `bytes` has exactly StateFileSize() bytes.
  platform::Result LoadState(std::span<const uint8_t> bytes);
  platform::Result SaveStateFile(const std::string& path);
  platform::Result LoadStateFile(const std::string& path);

  // ---- members ----
  // Who may touch what. The machine's parts (CPU, stores, gate array, LCD,
  // timers) belong to the stepping thread: others read them only as their
  // headers allow (the stores and the LCD picture at any time) and change
  // them in a job of the owning session. The settings the user's commands
  // change are private, behind the accessors below, so that none can be
  // written with a plain store racing the stepping thread:
  //   [ui]   user-interface thread only; the stepping thread never reads it.
  //   [atom] an atomic the stepping thread reads between two steps; a command
  //          changes it from any thread (or in a job); anyone reads it.
  // The public members below are marked:
  //   [job]  the stepping thread reads it; others change it only in a job.
  //   [run]  the stepping thread only.

  // [ui] Calc On Top; the enlarged Display window stands in for the
  // calculator window (each new machine starts without it); the key tools'
  // file names; the recorder's 2nd/alpha state.
  bool OnTop() const { return m_bOnTop != 0; }
  void SetOnTop(bool on) { m_bOnTop = on ? 1 : 0; }
  bool DisplayShown() const { return m_bDisplayShown != 0; }
  void SetDisplayShown(bool shown) { m_bDisplayShown = shown ? 1 : 0; }
  const std::string& PlayFile() const { return m_strPlayFile; }
  void SetPlayFile(std::string path) { m_strPlayFile = std::move(path); }
  const std::string& RecordFile() const { return m_strRecordFile; }
  void SetRecordFile(std::string path) { m_strRecordFile = std::move(path); }
  int32_t& RecordState() { return m_nRecordState; }

  // [atom] Tools: input port 2 bit 0 held low; playback moves the pointer.
  bool Port2Bit0Off() const { return Get(m_bPort2Bit0Off) != 0; }
  void SetPort2Bit0Off(bool on) { Put(m_bPort2Bit0Off, on ? 1 : 0); }
  bool MouseTracking() const { return Get(m_bMouseTracking) != 0; }
  void SetMouseTracking(bool on) { Put(m_bMouseTracking, on ? 1 : 0); }
  // [atom] The real-cable bridge (IsCableLinkOn, CableType above): on, the
  // cable's type (0 black, two lines; 1 gray, a serial byte), its port (1-4
  // COM1-COM4, 5 USB). A link transfer switches the bridge off meanwhile.
  void SetCableLink(bool on) { Put(m_bCableLink, on ? 1 : 0); }
  std::atomic<uint8_t>* CableLinkSwitch() { return &m_bCableLink; }
  void SetCableType(int32_t type) { Put(m_nCableType, type); }
  int32_t CablePort() const { return Get(m_nCablePort); }
  void SetCablePort(int32_t port) { Put(m_nCablePort, port); }
  // A machine that replaces another keeps the user's cable choice (type,
  // port, on or off): it is the user's for the program, not for one
  // simulation. Only before the new machine first runs.
  void TakeCableSettingsOf(Simulator& before) {
    SetCableType(before.CableType());
    SetCablePort(before.CablePort());
    SetCableLink(before.IsCableLinkOn());
  }
  // [atom] Key playback (IsPlaying, IsAutoPlay above): mode 0 automatic
  // (timer, every PlaySeconds), 1 manual; starting over at the end or not.
  int32_t PlayMode() const { return Get(m_nPlayMode); }
  void SetPlayMode(int32_t mode) { Put(m_nPlayMode, mode); }
  bool Loop() const { return Get(m_bLoop) != 0; }
  void SetLoop(bool on) { Put(m_bLoop, on ? 1 : 0); }
  int32_t PlaySeconds() const { return Get(m_nPlaySeconds); }
  void SetPlaySeconds(int32_t seconds) { Put(m_nPlaySeconds, seconds); }
  void SetPlaying(bool on) { Put(m_bPlaying, on ? 1 : 0); }
  bool Recording() const { return Get(m_bRecording) != 0; }
  void SetRecording(bool on) { Put(m_bRecording, on ? 1 : 0); }
  bool Paused() const { return Get(m_bPaused) != 0; }
  void SetPaused(bool on) { Put(m_bPaused, on ? 1 : 0); }

  CLcdDriver* m_pLcd = nullptr;
  std::unique_ptr<GatearrayBase> m_pGateArray;
  platform::ComPtr<ISimLink> m_pLink;
  ITraceRecorder* m_pTrace = nullptr;  // [job]
  CIOBuffer* m_pIOBuffer = nullptr;    // [job] the document's link byte log (cable bridge)
  IKeyPlayback* m_pPlayback = nullptr; // [job]
  int32_t m_bLinkCreated = 0;
  CCycleTimer m_refreshTimer;
  CCycleTimer m_playTimer;
  RamStore m_ram;
  Cz80 m_cpu;
  FlashStore m_flash;
  int32_t m_nModel;
  CLcdDriver m_lcd;
  uint16_t m_nLastKey = 0;  // [run] playback's last key

 private:
  explicit Simulator(const ModelInfo& model);
  void TraceStep(int32_t& result);

  // Application area walk helpers.
  bool InAppArea(int32_t page) const;
  uint8_t FirstByte(int32_t page) const;
  void ErasePage(int32_t page);
  void CopyPage(int32_t from, int32_t to);
  void RemoveApp(int32_t page, int32_t count);

  const ModelInfo* m_pModel;
  std::atomic<MachineStepper*> m_pStepper{nullptr};
  std::atomic<bool> m_retired{false};

  // The user's settings (accessors above). Relaxed: each is one value read
  // and written whole, publishing no other memory.
  template <typename T>
  static T Get(const std::atomic<T>& a) { return a.load(std::memory_order_relaxed); }
  template <typename T, typename V>
  static void Put(std::atomic<T>& a, V v) { a.store(static_cast<T>(v), std::memory_order_relaxed); }
  uint8_t m_bDisplayShown = 0;              // [ui]
  uint8_t m_bOnTop = 0;                     // [ui]
  std::string m_strPlayFile = kDefaultKeypressFile;    // [ui]
  std::string m_strRecordFile = kDefaultKeypressFile;  // [ui]
  int32_t m_nRecordState = 0;               // [ui] the recorder's state
  std::atomic<uint8_t> m_bPort2Bit0Off{0};  // [atom]
  std::atomic<uint8_t> m_bMouseTracking{0}; // [atom]
  std::atomic<uint8_t> m_bCableLink{0};     // [atom]
  std::atomic<int32_t> m_nCableType{0};     // [atom]
  std::atomic<int32_t> m_nCablePort{1};     // [atom]
  std::atomic<int32_t> m_nPlayMode{0};      // [atom]
  std::atomic<int32_t> m_bLoop{0};          // [atom]
  std::atomic<int32_t> m_nPlaySeconds{10};  // [atom]
  std::atomic<uint8_t> m_bPlaying{0};       // [atom]
  std::atomic<uint8_t> m_bRecording{0};     // [atom] changed by the recorder
  std::atomic<uint8_t> m_bPaused{0};        // [atom]
};

}  // namespace sim
