#pragma once
// MachineSession: the one owner of one simulated calculator. It owns the
// Simulator, the one thread that ever steps it (the run thread), the
// published breakpoint list, the machine's registration as the link server's
// current machine, and the stop record the views read when the machine stops.
//
// Everything that steps or edits the machine -- Go, single steps, Step Over,
// link transfers, key playback, state save and load, a reset -- is either a
// run (Go) or a job: a function posted to the run thread, which carries it out
// between two steps of a run or while the machine stands still, and whose
// caller waits for it. The caller of a job waits without holding any lock and
// pumps its host's messages meanwhile (ISimHost::PumpMessage), so a watch
// prompt or a link server call can be served while it waits.
//
// Threads and locks. Lock order, outermost first (a thread holding one may
// take only those below it):
//   1. the session's state lock (state, jobs, stop record) -- a leaf in
//      practice: nothing is called while it is held;
//   2. the link server's current-machine lock (sim_link.cpp), taken only to
//      copy or swap the registration, never held across a call;
//   3. a link server object's cable lock (CSimLink), held around one cable
//      call; the run thread's cable poll takes it between two steps;
//   4. BreakpointList's lock, held only to copy or replace the list.
// No lock is held across a job, a message pump, a host prompt or message, or
// a machine step. Without a run thread (below) the stepper's place -- which
// thread may step the machine now -- is one more field under the state lock,
// taken and given back around a job; it is a claim, not a lock: the job runs
// and its waiters pump with the state lock released. The run thread never waits for the user-interface thread
// except inside a host prompt (a watch point), and the user-interface thread
// never waits for the run thread without pumping or without a time limit.
//
// Without a run thread. When the run thread cannot be started (the system
// refuses a thread, or SessionOptions::startRunThread is off) the session is
// made all the same and HasRunThread() says so; it never tries again. Every
// job then runs on the thread that asks for it, one at a time: a caller waits
// (pumping, as above) until no other job holds the machine, claims it, runs
// its job with no lock held and gives it back. A job that asks for another
// job (or a message pumped inside it does) runs that one at once, as on the
// run thread. Step runs that way too (one instruction); Go and Step Over,
// which would run for as long as the machine likes, are refused (false).
//
// States (one enum under the state lock): kIdle (the run thread waits or
// carries out jobs), kRunning (it steps; jobs run between two steps),
// kStopping (a run ends: a Stop was asked for, or the run ended by itself and
// the stop record is being written), kClosed (the session was closed; every
// call after it is refused). Go in kStopping waits until the stop is
// published and then starts a new run, so a Go can never land between a run
// that ended by itself and its stop record.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "sim/machine/run_loop.h"

namespace sim {

class Simulator;

enum class RunState : uint8_t { kIdle, kRunning, kStopping, kClosed };

// What the views need when the machine stops, taken by the run thread as the
// machine stood at the end of a run or a job that stepped it.
struct StopRecord {
  sim::StopReason reason = sim::StopReason::kNone;
  uint64_t serial = 0;  // counts every record published by this session
  uint16_t pc = 0;
  uint8_t page = 0;  // bank of the PC
  uint8_t ram = 0;
  uint16_t instructionAddress = 0;  // where the last instruction began
  uint32_t totalTStates = 0;
  // Register file (B C D E H L F A, then the alternate set) and the rest.
  uint8_t reg[8] = {}, altReg[8] = {};
  uint16_t ix = 0, iy = 0, sp = 0;
  uint8_t i = 0, r = 0, im = 0, iff1 = 0;
  bool halted = false;
  // The banks as the gate array maps them (the views' bank information).
  uint8_t mapMode = 0;
  uint8_t bankAPage = 0, bankARam = 0;
  uint8_t bankBPage = 0, bankBRam = 0;
  std::string message;  // the invalid-instruction text, else empty
};

// How the session reaches its front end. Both calls come from the run thread
// with no lock held; the front end posts them on to its own thread.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  // A run ended by an invalid instruction: "Invalid Z80 instruction at
  // address : 0x1234". Comes before the stop notice of that run.
  virtual void ShowRunMessage(const std::string& text) = 0;
  // A run ended (breakpoint, watch point, invalid instruction, Stop).
  virtual void PostStopped(const StopRecord& record) = 0;
};

// Test hooks: points of the run thread a test can pause at.
enum class SessionHookPoint : uint8_t {
  kRunEnded,  // a run ended by itself, before its stop record is published
};

struct SessionOptions {
  // Off: the session is made without its run thread, as when the system
  // cannot start one (the front end's handling of that case is tested so).
  bool startRunThread = true;
};

class MachineSession {
 public:
  using Options = SessionOptions;
  // Builds the machine of a model key; null with a reason in *error for an
  // unknown key. The run thread starts at once and waits.
  static std::unique_ptr<MachineSession> Create(std::string_view modelKey, SessionHost& host,
                                                std::string* error = nullptr, Options options = {});
  // Takes over a built machine.
  MachineSession(std::unique_ptr<sim::Simulator> machine, SessionHost& host, Options options = {});
  // Steps a machine the session does not own (tests' fakes, tools); `target`
  // must outlive the session. Jobs run on the run thread as usual.
  MachineSession(sim::RunTarget& target, SessionHost& host, Options options = {});
  // Closes the session (see Close).
  ~MachineSession();
  MachineSession(const MachineSession&) = delete;
  MachineSession& operator=(const MachineSession&) = delete;

  // The machine, for setting up and for reading what needs no stepping
  // thread (stores and the LCD picture are safe to read at any time, see
  // mem_store.h). Registers and gate-array state: read them from a job, or
  // from LastStop(). Null for a session over a bare RunTarget.
  sim::Simulator* Machine() const;
  // The enabled-breakpoint list the run thread tests before every step.
  sim::BreakpointList& Breakpoints();
  // False when the run thread could not be started: jobs and Step run on
  // their callers' threads; Go and Step Over are refused (see the top).
  bool HasRunThread() const;

  // ---- runs ----
  struct GoOptions {
    // Steps once first when an enabled breakpoint names the PC, so the run
    // does not stop at once where it stands.
    bool stepOffBreakpoint = false;
    // A breakpoint for this run only (Step Over's return address).
    std::optional<sim::ActiveBreakpoint> temporary;
  };
  // Starts a run. From kRunning: nothing (true). From kStopping: waits until
  // that stop is published, then starts. False once closed, or without a
  // run thread.
  bool Go(const GoOptions& options);
  bool Go() { return Go(GoOptions{}); }
  // Ends a run: the run thread finishes its step, publishes the stop record
  // (reason kUserStop) and posts the stop notice. Waits up to timeout_ms for
  // that (pumping messages); true once the machine stands still. From the
  // run thread itself (a job, a watch prompt) it only asks.
  bool Stop(uint32_t timeout_ms = 5000);
  // Stop for a moment, to take the run up again (Resume) or to end the
  // simulation: as Stop, but a run that ends for it posts no stop notice, so
  // the front end goes on showing a running machine. *suspended says whether
  // a run ended for it (not when the machine stood still, nor when the run
  // ended by itself meanwhile: that stop is posted as always).
  bool Suspend(bool* suspended, uint32_t timeout_ms = 5000);
  // Takes up the run Suspend ended, as it was (Step Over's temporary
  // breakpoint too, no step off a breakpoint first); false, doing nothing,
  // when there is none, or the machine was stepped or run since.
  bool Resume();
  RunState State() const;
  bool IsRunning() const { return State() == RunState::kRunning; }
  // The record of the last stop or step.
  StopRecord LastStop() const;

  // ---- jobs ----
  // Runs `job` on the run thread and waits for it (pumping messages). From
  // the run thread it runs at once. Without a run thread it runs here, once
  // no other caller's job holds the machine. False when the session is closed (or
  // closes while the job waits): the job then did not run.
  bool RunJob(const std::function<void()>& job);
  // One instruction while the machine stands still; false while it runs or
  // once closed. Publishes kStepDone, or kInvalidInstruction with its text.
  bool Step(StopRecord* record = nullptr);
  // Step Over: a call or restart at the PC runs until the instruction after
  // it (a temporary breakpoint) and true is returned with *ran set; any
  // other instruction is one Step. False without a run thread.
  bool StepOver(bool* ran = nullptr, StopRecord* record = nullptr);
  // Step Over's return address for the opcode at `pc`, or nothing when the
  // opcode is no call: CALL nn and CALL cc,nn and RST 28h (whose system call
  // number follows) return to PC + 3, the other restarts to PC + 1.
  static std::optional<uint16_t> CallReturnAddress(uint8_t opcode, uint16_t pc);

  // ---- whole-machine jobs ----
  // The state file, saved as the machine stands between two steps (also
  // while it runs) or loaded whole or not at all (sim/machine/state_file.cpp).
  // They fail with a reason when the file failed or the session is closed.
  platform::Result SaveStateFile(const std::string& path);
  platform::Result LoadStateFile(const std::string& path);
  // A system from an Intel HEX file (Simulator::LoadOperatingSystemFile).
  platform::Result LoadOperatingSystemFile(const std::string& path);

  // ---- link ----
  // Makes this machine the link server's current one (see sim_link.h). The
  // registration keeps the machine alive for a link call in progress and is
  // withdrawn by Close.
  void MakeCurrentLinkMachine();

  // Ends the run and the run thread, withdraws the link registration, closes
  // the machine's own link server cable and drops the document's trace, link
  // log and playback pointers.
  // Jobs that wait are refused; a link transfer in progress is aborted (its
  // waits stop stepping and fail). Safe from inside a job's wait (a pumped
  // File Close): the machine lives on until the last waiter has returned, but
  // is never stepped again. Idempotent.
  void Close();
  // After Close: resets the machine (Simulator::ResetMachine) for whoever
  // keeps it -- the debugger keeps a closed simulation's machine, reset,
  // until the next one starts. Only once nothing can reach the machine any
  // more (the run thread has ended and no job holds it); otherwise, and
  // before Close, false and nothing is done. User-interface thread.
  bool ResetClosedMachine();

  // Run-thread hook for tests (see SessionHookPoint); set before Go.
  void SetTestHook(std::function<void(SessionHookPoint)> hook);

  // ---- the views' snapshot ----
  // `publish` is called on the stepping thread, with no lock held, whenever
  // the machine may look different to someone who is not stepping it: when
  // a run stops, after a single step, after the jobs the machine runs while
  // it stands still, and about every kPublishMs of a run. It takes what the
  // views show (registers, banks, ports) and hands it over, so that nobody
  // needs a job to look at the machine. Setting it runs it once (a job).
  static constexpr uint32_t kPublishMs = 50;
  void SetPublisher(std::function<void()> publish);
  // Jobs run so far (tests count them).
  uint64_t JobsRun() const;

  class Core;

 private:
  std::shared_ptr<Core> core_;
};

// How a boot after a load ended.
enum class BootEnd : uint8_t {
  kRanThrough,  // it ran its whole time and was stopped then
  kCutShort,    // a breakpoint, a watch point or an invalid instruction ended
                // it before its time; the machine stands where it stopped
  kNotRun,      // nothing could run it (no run thread, or the session closed)
  kNotStopped,  // it would not stop in time
};

// Starts a freshly loaded system the way the debugger does after a load: the
// machine runs while the ON key is pressed, for `runMs` milliseconds of the
// platform clock, then stops. The caller pumps its messages meanwhile (no
// sleep on a user-interface thread).
BootEnd BootAfterOsLoad(MachineSession& session, uint32_t runMs = 1000);

}  // namespace sim
