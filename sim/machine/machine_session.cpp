#include "sim/machine/machine_session.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "sim/hardware/key_press.h"
#include "sim/hardware/sim_host.h"
#include "sim/link/sim_link.h"
#include "sim/machine/simulator.h"

namespace sim {

namespace {

// Bits of the word the run loop tests before every step.
constexpr uint32_t kStopAsked = 1;   // Stop
constexpr uint32_t kWatchStop = 2;   // a watch prompt answered Yes
constexpr uint32_t kJobWaiting = 4;  // a job waits for the run thread
constexpr uint32_t kQuit = 8;        // Close

// How long Close waits for a run thread caught in a host prompt before it
// leaves it to finish on its own (it keeps the machine alive until then).
constexpr auto kJoinWait = std::chrono::seconds(5);
// While jobs keep arriving, a run takes this many steps between two batches
// (Stop, a watch stop and Close are still seen before every step).
constexpr uint32_t kStepsBetweenJobBatches = 1000;
// A run looks at the clock for the next publish after this many slices
// (a few milliseconds at full speed).
constexpr uint32_t kSlicesBetweenClockLooks = 16;
// A waiting caller pumps its messages this often.
constexpr auto kPumpSlice = std::chrono::milliseconds(1);

struct Job {
  std::function<void()> work;
  bool done = false;  // ran, or refused (then ran stays false)
  bool ran = false;
};

}  // namespace

class MachineSession::Core final : public sim::MachineStepper, public std::enable_shared_from_this<Core> {
 public:
  Core(std::unique_ptr<sim::Simulator> machine, sim::RunTarget& target, SessionHost& host)
      : machine_(std::move(machine)), target_(target), host_(host), breakpoints_(&list_) {}

  ~Core() override {
    // The run thread has ended (or holds the last reference and is ending).
    if (thread_.joinable()) thread_.detach();
    if (machine_) machine_->AttachStepper(nullptr);
  }

  // Before the session is handed out: `threadless_` is fixed here.
  void Start(const SessionOptions& options) {
    {
      // The thread holds the core: a thread that Close had to leave behind
      // still finds its machine. It starts by taking the state lock, so it
      // sees its own id.
      std::lock_guard lock(m_);
      threadless_ = !options.startRunThread;
      if (!threadless_) {
        try {
          thread_ = std::thread([self = shared_from_this()] { self->ThreadMain(); });
          thread_id_ = thread_.get_id();
        } catch (const std::system_error&) {
          threadless_ = true;  // the simulation goes on; jobs run on their callers
        }
      }
    }
    if (machine_) machine_->AttachStepper(this);
  }

  bool HasRunThread() const { return !threadless_; }

  // The thread that may step the machine now: the run thread, or without one
  // the thread whose job holds the machine.
  bool OnRunThread() const {
    const std::thread::id me = std::this_thread::get_id();
    return threadless_ ? stepper_.load(std::memory_order_acquire) == me : me == thread_id_;
  }

  // ---- MachineStepper ----
  bool RunOnStepper(const std::function<void()>& work) override { return RunJob(work); }
  void RequestWatchStop() override { interrupt_.fetch_or(kWatchStop, std::memory_order_relaxed); }
  bool Aborted() const override { return aborted_.load(std::memory_order_relaxed); }
  bool OnStepperThread() const override { return OnRunThread(); }

  // ---- runs ----
  bool Go(const GoOptions& options) {
    if (threadless_) return false;  // nothing could run it
    std::unique_lock lock(m_);
    if (state_ == RunState::kStopping && !OnRunThread())
      WaitLocked(lock, [&] { return state_ != RunState::kStopping; }, std::nullopt);
    if (state_ == RunState::kClosed) return false;
    if (state_ == RunState::kRunning) return true;
    if (state_ == RunState::kStopping) return false;  // the run thread itself, mid-stop
    state_ = RunState::kRunning;
    go_ = options;
    go_pending_ = true;
    suspended_.reset();  // a run of its own replaces the one suspended
    interrupt_.fetch_and(~(kStopAsked | kWatchStop), std::memory_order_relaxed);
    cv_.notify_all();
    return true;
  }

  bool Stop(uint32_t timeout_ms) { return StopRun(timeout_ms, false, nullptr); }
  bool Suspend(bool* suspended, uint32_t timeout_ms) { return StopRun(timeout_ms, true, suspended); }

  bool Resume() {
    GoOptions options;
    {
      std::lock_guard lock(m_);
      if (!suspended_ || suspended_serial_ != serial_ || state_ != RunState::kIdle) return false;
      options = *suspended_;
      suspended_.reset();
    }
    return Go(options);
  }

  RunState State() const {
    std::lock_guard lock(m_);
    return state_;
  }

  // Stop and Suspend: `quiet`, a run that ends for this posts no notice and
  // is kept to be resumed.
  bool StopRun(uint32_t timeout_ms, bool quiet, bool* suspended) {
    if (suspended) *suspended = false;
    std::unique_lock lock(m_);
    if (state_ == RunState::kRunning) {
      state_ = RunState::kStopping;
      interrupt_.fetch_or(kStopAsked, std::memory_order_relaxed);
      quiet_stop_ = quiet;
    } else if (state_ == RunState::kStopping && !quiet) {
      quiet_stop_ = false;  // a Stop of a run being suspended is told as always
    }
    if (state_ != RunState::kStopping) return true;
    if (OnRunThread()) return false;  // takes effect when the job or prompt returns
    const uint64_t before = serial_;
    const bool stopped = WaitLocked(lock, [&] { return state_ != RunState::kStopping; },
                                    std::chrono::milliseconds(timeout_ms));
    if (suspended) *suspended = stopped && suspended_ && suspended_serial_ == serial_ && serial_ != before;
    return stopped;
  }

  StopRecord LastStop() const {
    std::lock_guard lock(m_);
    return last_;
  }

  // ---- jobs ----
  bool RunJob(const std::function<void()>& work) {
    if (OnRunThread()) {
      if (Aborted()) return false;
      work();
      return true;
    }
    // A pumped Close may end the session (and its owner) while this waits.
    const std::shared_ptr<Core> keep = shared_from_this();
    if (threadless_) return RunHere(work);
    auto job = std::make_shared<Job>();
    job->work = work;
    std::unique_lock lock(m_);
    if (state_ == RunState::kClosed) return false;
    jobs_.push_back(job);
    interrupt_.fetch_or(kJobWaiting, std::memory_order_relaxed);
    cv_.notify_all();
    WaitLocked(lock, [&] { return job->done; }, std::nullopt);
    return job->ran;
  }

  bool Step(StopRecord* record) {
    bool stepped = false;
    const bool ran = RunJob([&] {
      {
        std::lock_guard lock(m_);
        if (state_ != RunState::kIdle) return;  // Step is for a machine that stands still
      }
      const int32_t result = target_.Step();
      stepped = true;
      Publish(result == 0 ? sim::StopReason::kInvalidInstruction : sim::StopReason::kStepDone, record);
    });
    return ran && stepped;
  }

  bool StepOver(bool* started, StopRecord* record) {
    if (started) *started = false;
    // A call would run until it returns, which may be never: that needs the
    // run thread. Without it Step Over is refused as a whole.
    if (threadless_) return false;
    bool done = false;
    const bool ran = RunJob([&] {
      {
        std::lock_guard lock(m_);
        if (state_ != RunState::kIdle) return;
      }
      const uint16_t pc = target_.GetPC();
      const uint8_t opcode = machine_ ? machine_->GetOpcodeAtPC() : 0;
      if (const auto back = machine_ ? CallReturnAddress(opcode, pc) : std::nullopt) {
        sim::ActiveBreakpoint bp;
        bp.address = *back;
        // The bank that holds the return address, which may differ from the
        // PC's when the call is the last instruction of a bank.
        bp.page = target_.GetPage(*back, bp.ram);
        GoOptions options;  // Go as the user's: off a breakpoint at the PC first
        options.stepOffBreakpoint = true;
        options.temporary = bp;
        done = Go(options);
        if (started) *started = done;
        return;
      }
      const int32_t result = target_.Step();
      done = true;
      Publish(result == 0 ? sim::StopReason::kInvalidInstruction : sim::StopReason::kStepDone, record);
    });
    return ran && done;
  }

  sim::BreakpointList& Breakpoints() { return list_; }
  sim::Simulator* Machine() const { return machine_.get(); }

  void MakeCurrentLinkMachine() {
    if (!machine_) return;
    // The registration shares the core's life: a link call in progress keeps
    // the machine; it never keeps the session open.
    SetCurrentLinkMachine(std::shared_ptr<ILinkMachine>(shared_from_this(), machine_.get()));
  }

  void Close() {
    {
      std::lock_guard lock(m_);
      if (state_ == RunState::kClosed) return;
      state_ = RunState::kClosed;
      aborted_.store(true, std::memory_order_relaxed);
      // Before any caller can see the session closed: a caller that finds
      // the stepper gone finds the machine retired.
      if (machine_) machine_->Retire();
      interrupt_.fetch_or(kQuit, std::memory_order_relaxed);
      for (auto& job : jobs_) job->done = true;  // refused: ran stays false
      jobs_.clear();
      cv_.notify_all();
    }
    if (machine_) ForgetLinkMachine(machine_.get());
    if (threadless_) {
      CloseThreadless();
      return;
    }
    if (!thread_.joinable()) return;
    if (OnRunThread()) {
      thread_.detach();  // a job closed its own session: the thread ends after it
      return;
    }
    bool ended;
    {
      // Pumping: a run thread in a host prompt (a watch point) gets its
      // answer and ends.
      std::unique_lock lock(m_);
      ended = WaitLocked(lock, [&] { return thread_done_; }, std::chrono::duration_cast<std::chrono::milliseconds>(kJoinWait));
    }
    if (!ended) {
      thread_.detach();  // caught in a host prompt: it keeps the core until it returns
      return;
    }
    thread_.join();
    ReleaseMachine();
  }

  // Nothing steps the machine any more (it is retired: every later call
  // through it is refused); the document's objects it points at go with the
  // document.
  void ReleaseMachine() {
    if (machine_) {
      machine_->m_pTrace = nullptr;
      machine_->m_pIOBuffer = nullptr;
      machine_->m_pPlayback = nullptr;
      // The machine's own link server object holds its cable: close it now,
      // not when the last waiter lets go of the machine.
      if (machine_->m_pLink) machine_->m_pLink->CloseCable();
      machine_->ReleaseLinkObject();
      machine_->AttachStepper(nullptr);
    }
    released_.store(true, std::memory_order_release);
  }

  bool ResetClosedMachine() {
    if (!machine_ || !released_.load(std::memory_order_acquire)) return false;
    machine_->ResetMachine();
    return true;
  }

  // Without a run thread, Close waits (up to kJoinWait, like the join) for a
  // job another thread runs; from inside a job the machine is let go when
  // the job gives it back.
  void CloseThreadless() {
    if (OnRunThread()) {
      std::lock_guard lock(m_);
      release_owed_ = true;
      return;
    }
    std::unique_lock lock(m_);
    const bool free = cv_.wait_for(lock, kJoinWait, [&] { return stepper_.load() == std::thread::id(); });
    // Else caught in a host prompt: the job's caller keeps the core; the
    // machine is let go when it gives it back.
    if (!free) {
      release_owed_ = true;
      return;
    }
    lock.unlock();
    ReleaseMachine();
  }

  // A job on the caller's thread (no run thread): waits, pumping, until no
  // other job holds the machine, then claims it for the job.
  bool RunHere(const std::function<void()>& work) {
    const std::thread::id me = std::this_thread::get_id();
    {
      std::unique_lock lock(m_);
      WaitLocked(lock, [&] { return state_ == RunState::kClosed || stepper_.load() == std::thread::id(); },
                 std::nullopt);
      if (state_ == RunState::kClosed) return false;
      stepper_.store(me, std::memory_order_release);
    }
    struct GiveBack {
      Core& core;
      ~GiveBack() {
        bool release;
        {
          std::lock_guard lock(core.m_);
          core.stepper_.store(std::thread::id(), std::memory_order_release);
          release = core.release_owed_;
          core.release_owed_ = false;
          core.cv_.notify_all();
        }
        if (release) core.ReleaseMachine();
      }
    } give_back{*this};
    work();
    jobs_run_.fetch_add(1, std::memory_order_relaxed);
    PublishView();
    return true;
  }

  void SetTestHook(std::function<void(SessionHookPoint)> hook) {
    std::lock_guard lock(m_);
    hook_ = std::move(hook);
  }

  void SetPublisher(std::function<void()> publish) {
    {
      std::lock_guard lock(m_);
      publisher_ = std::move(publish);
    }
    RunJob([] {});  // the first picture, taken after the job
  }

  uint64_t JobsRun() const { return jobs_run_.load(std::memory_order_relaxed); }

 private:
  // Waits on the state lock until `done`, releasing it to pump the caller's
  // messages between slices. False when the time ran out.
  template <class Pred>
  bool WaitLocked(std::unique_lock<std::mutex>& lock, Pred done,
                  std::optional<std::chrono::milliseconds> limit) {
    const auto until = limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      cv_.wait_for(lock, kPumpSlice, done);
      if (done()) break;
      lock.unlock();
      SimHost().PumpMessage();
      lock.lock();
    }
    return true;
  }

  // Runs the jobs waiting now, not those posted meanwhile, so a stream of
  // jobs cannot keep a Stop or a Go from being seen. Run thread, no lock.
  void RunJobs() {
    std::deque<std::shared_ptr<Job>> batch;
    {
      std::lock_guard lock(m_);
      batch.swap(jobs_);
      interrupt_.fetch_and(~kJobWaiting, std::memory_order_relaxed);
    }
    // While the machine stands still, what the jobs did shows before their
    // callers go on.
    const bool idle = State() == RunState::kIdle;
    bool ran_any = false;
    for (size_t i = 0; i < batch.size(); ++i) {
      Job& job = *batch[i];
      if (!Aborted()) {
        job.work();
        job.ran = true;
        ran_any = true;
        jobs_run_.fetch_add(1, std::memory_order_relaxed);
      }
      if (idle && ran_any && i + 1 == batch.size()) PublishView();
      std::lock_guard lock(m_);
      job.done = true;
      cv_.notify_all();
    }
  }

  // Calls the publisher (stepping thread, no lock held).
  void PublishView() {
    std::function<void()> publish;
    {
      std::lock_guard lock(m_);
      publish = publisher_;
    }
    last_publish_ = std::chrono::steady_clock::now();
    if (publish && !Aborted()) publish();
  }

  // Writes the stop record from the machine as it stands (run thread).
  void Publish(sim::StopReason reason, StopRecord* out) {
    StopRecord rec;
    rec.reason = reason;
    rec.pc = target_.GetPC();
    rec.page = target_.GetPage(rec.pc, rec.ram);
    rec.instructionAddress = target_.GetInstructionAddress();
    if (machine_) {
      const sim::Cz80& cpu = machine_->m_cpu;
      rec.totalTStates = cpu.m_totalTStates;
      std::copy(std::begin(cpu.m_reg), std::end(cpu.m_reg), rec.reg);
      std::copy(std::begin(cpu.m_altReg), std::end(cpu.m_altReg), rec.altReg);
      rec.ix = cpu.m_IX;
      rec.iy = cpu.m_IY;
      rec.sp = cpu.m_SP;
      rec.i = cpu.m_I;
      rec.r = cpu.GetR();
      rec.im = cpu.m_IM;
      rec.iff1 = cpu.m_IFF1;
      rec.halted = cpu.m_bHalted != 0;
      sim::GatearrayBase& chip = *machine_->m_pGateArray;
      rec.mapMode = static_cast<uint8_t>(chip.GetMapMode());
      rec.bankAPage = chip.GetBankAPage();
      rec.bankARam = static_cast<uint8_t>(chip.IsBankARam());
      rec.bankBPage = chip.GetBankBPage();
      rec.bankBRam = static_cast<uint8_t>(chip.IsBankBRam());
    }
    if (reason == sim::StopReason::kInvalidInstruction) rec.message = sim::InvalidInstructionText(rec.instructionAddress);
    std::lock_guard lock(m_);
    rec.serial = ++serial_;
    last_ = rec;
    if (out) *out = rec;
  }

  void ThreadMain() {
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return state_ == RunState::kClosed || !jobs_.empty() || go_pending_; });
      if (state_ == RunState::kClosed) {
        // The machine's own cable goes on this thread, which does its I/O.
        lock.unlock();
        if (machine_ && machine_->m_pLink) machine_->m_pLink->CloseCable();
        lock.lock();
        break;
      }
      // A run takes its jobs between two steps; only a machine that stands
      // still runs them here.
      if (!go_pending_) {
        lock.unlock();
        RunJobs();
        lock.lock();
        continue;
      }
      go_pending_ = false;
      const GoOptions options = go_;
      lock.unlock();
      RunOnce(options);
      lock.lock();
    }
    thread_done_ = true;
    cv_.notify_all();
  }

  // One run from Go to its stop record (run thread, no lock held).
  void RunOnce(const GoOptions& options) {
    breakpoints_.SetTemporary(options.temporary);
    sim::StopReason reason = sim::StopReason::kNone;
    sim::RunQuota quota;  // after a batch of jobs, some steps before the next
    // An invalid instruction under the breakpoint ends the run where it
    // stands: one message (the stop record's), not a second one from a run
    // that would fail on the same instruction at once.
    if (options.stepOffBreakpoint && breakpoints_.AtBreakpoint(target_) && target_.Step() == 0)
      reason = sim::StopReason::kInvalidInstruction;
    while (reason == sim::StopReason::kNone) {
      const sim::RunEnd end =
          sim::RunUntilStop(target_, breakpoints_, interrupt_, step_count_, quota, kSlicesBetweenClockLooks);
      quota = {};
      if (end == sim::RunEnd::kSlicesDone) {
        if (std::chrono::steady_clock::now() - last_publish_ >= std::chrono::milliseconds(kPublishMs)) PublishView();
        continue;
      }
      if (end == sim::RunEnd::kBreakpoint) {
        reason = sim::StopReason::kBreakpoint;
      } else if (end == sim::RunEnd::kInvalidInstruction) {
        reason = sim::StopReason::kInvalidInstruction;
      } else {
        const uint32_t bits = interrupt_.load(std::memory_order_relaxed);
        if (bits & kQuit) return;
        if (bits & kJobWaiting) {
          RunJobs();
          quota = {~kJobWaiting, kStepsBetweenJobBatches};
        }
        if (bits & kWatchStop) reason = sim::StopReason::kWatchPoint;
        if (bits & kStopAsked) reason = sim::StopReason::kUserStop;
      }
    }
    breakpoints_.SetTemporary(std::nullopt);
    std::function<void(SessionHookPoint)> hook;
    {
      std::lock_guard lock(m_);
      if (state_ == RunState::kClosed) return;
      state_ = RunState::kStopping;  // a Go now waits for the record below
      hook = hook_;
    }
    if (hook && reason != sim::StopReason::kUserStop) hook(SessionHookPoint::kRunEnded);
    Publish(reason, nullptr);
    PublishView();
    StopRecord record;
    bool quiet = false;
    {
      std::lock_guard lock(m_);
      if (state_ == RunState::kClosed) return;
      state_ = RunState::kIdle;
      interrupt_.fetch_and(~(kStopAsked | kWatchStop), std::memory_order_relaxed);
      record = last_;
      // Only a run the Suspend ended is kept: one that ended by itself tells
      // the front end as always.
      quiet = quiet_stop_ && reason == sim::StopReason::kUserStop;
      quiet_stop_ = false;
      suspended_.reset();
      if (quiet) {
        suspended_ = options;
        suspended_->stepOffBreakpoint = false;  // it stands where the run was, not on a breakpoint it left
        suspended_serial_ = record.serial;
      }
      cv_.notify_all();
    }
    if (quiet) return;
    if (!record.message.empty()) host_.ShowRunMessage(record.message);
    host_.PostStopped(record);
  }

  std::unique_ptr<sim::Simulator> machine_;
  sim::RunTarget& target_;
  SessionHost& host_;
  sim::BreakpointList list_;

  // Run thread only.
  sim::BreakpointCheck breakpoints_;
  uint32_t step_count_ = 0;  // survives from one run to the next (cable polls)

  // Tested before every step; set under the state lock or by the run
  // thread itself (a watch prompt's stop).
  std::atomic<uint32_t> interrupt_{0};
  std::atomic<bool> aborted_{false};

  // Under the state lock.
  mutable std::mutex m_;
  std::condition_variable cv_;
  RunState state_ = RunState::kIdle;
  GoOptions go_;
  bool go_pending_ = false;
  bool quiet_stop_ = false;                 // the stop asked for is a Suspend
  std::optional<GoOptions> suspended_;      // the run a Suspend ended
  uint64_t suspended_serial_ = 0;           // its stop record's serial
  std::deque<std::shared_ptr<Job>> jobs_;
  StopRecord last_;
  uint64_t serial_ = 0;
  bool thread_done_ = false;
  std::function<void(SessionHookPoint)> hook_;
  std::function<void()> publisher_;

  // Stepping thread only.
  std::chrono::steady_clock::time_point last_publish_{};
  std::atomic<uint64_t> jobs_run_{0};

  std::thread thread_;
  std::thread::id thread_id_;

  // No run thread: set once by Start, before the session is handed out.
  bool threadless_ = false;
  // Without a run thread, the thread whose job holds the machine (none: the
  // machine is free). Written under the state lock; read without it by
  // OnRunThread, which a thread asks only about itself.
  std::atomic<std::thread::id> stepper_{};
  bool release_owed_ = false;  // under the state lock: Close left the machine to the job
  // Closed, and nothing steps or touches the machine any more.
  std::atomic<bool> released_{false};
};

// ---- the owner's handle ----

std::unique_ptr<MachineSession> MachineSession::Create(std::string_view modelKey, SessionHost& host,
                                                       std::string* error, Options options) {
  std::unique_ptr<sim::Simulator> machine = sim::Simulator::Create(modelKey, error);
  if (!machine) return nullptr;
  return std::make_unique<MachineSession>(std::move(machine), host, options);
}

MachineSession::MachineSession(std::unique_ptr<sim::Simulator> machine, SessionHost& host, Options options) {
  sim::Simulator& target = *machine;
  core_ = std::make_shared<Core>(std::move(machine), target, host);
  core_->Start(options);
}

MachineSession::MachineSession(sim::RunTarget& target, SessionHost& host, Options options) {
  core_ = std::make_shared<Core>(nullptr, target, host);
  core_->Start(options);
}

MachineSession::~MachineSession() { core_->Close(); }

sim::Simulator* MachineSession::Machine() const { return core_->Machine(); }
sim::BreakpointList& MachineSession::Breakpoints() { return core_->Breakpoints(); }
bool MachineSession::HasRunThread() const { return core_->HasRunThread(); }
bool MachineSession::Go(const GoOptions& options) { return core_->Go(options); }
bool MachineSession::Stop(uint32_t timeout_ms) { return core_->Stop(timeout_ms); }
bool MachineSession::Suspend(bool* suspended, uint32_t timeout_ms) { return core_->Suspend(suspended, timeout_ms); }
bool MachineSession::Resume() { return core_->Resume(); }
RunState MachineSession::State() const { return core_->State(); }
StopRecord MachineSession::LastStop() const { return core_->LastStop(); }
bool MachineSession::RunJob(const std::function<void()>& job) { return core_->RunJob(job); }
bool MachineSession::Step(StopRecord* record) { return core_->Step(record); }
bool MachineSession::StepOver(bool* ran, StopRecord* record) { return core_->StepOver(ran, record); }
void MachineSession::MakeCurrentLinkMachine() { core_->MakeCurrentLinkMachine(); }
void MachineSession::Close() { core_->Close(); }
bool MachineSession::ResetClosedMachine() { return core_->ResetClosedMachine(); }
void MachineSession::SetTestHook(std::function<void(SessionHookPoint)> hook) { core_->SetTestHook(std::move(hook)); }
void MachineSession::SetPublisher(std::function<void()> publish) { core_->SetPublisher(std::move(publish)); }
uint64_t MachineSession::JobsRun() const { return core_->JobsRun(); }

namespace {

// A Simulator call as a job; its result, or a failure when the session ended.
template <class Call>
platform::Result MachineJob(MachineSession& session, Call call) {
  sim::Simulator* sim = session.Machine();
  platform::Result result;
  if (sim && session.RunJob([&] { result = call(*sim); })) return result;
  return platform::Result::Fail("The simulation has ended");
}

}  // namespace

platform::Result MachineSession::SaveStateFile(const std::string& path) {
  return MachineJob(*this, [&](sim::Simulator& sim) { return sim.SaveStateFile(path); });
}

platform::Result MachineSession::LoadStateFile(const std::string& path) {
  return MachineJob(*this, [&](sim::Simulator& sim) { return sim.LoadStateFile(path); });
}

platform::Result MachineSession::LoadOperatingSystemFile(const std::string& path) {
  return MachineJob(*this, [&](sim::Simulator& sim) { return sim.LoadOperatingSystemFile(path); });
}

std::optional<uint16_t> MachineSession::CallReturnAddress(uint8_t opcode, uint16_t pc) {
  switch (opcode) {
    case 0xCD: case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC:
    case 0xEF:  // RST 28h: a system call number follows
      return static_cast<uint16_t>(pc + 3);
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xF7: case 0xFF:
      return static_cast<uint16_t>(pc + 1);
    default:
      return std::nullopt;
  }
}

BootEnd BootAfterOsLoad(MachineSession& session, uint32_t runMs) {
  sim::Simulator* sim = session.Machine();
  if (!sim || !session.Go()) return BootEnd::kNotRun;
  sim->PressKey(sim::kOnKeyCode);
  // The caller's messages go on meanwhile, a millisecond apart (a
  // user-interface thread keeps painting and answering).
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCountMs();
  while (clock.TickCountMs() - start < runMs) {
    SimHost().PumpMessage();
    clock.SleepMs(1);
  }
  if (!session.Stop()) return BootEnd::kNotStopped;
  // The record of this run: the Stop above, unless the run ended itself.
  return session.LastStop().reason == StopReason::kUserStop ? BootEnd::kRanThrough : BootEnd::kCutShort;
}

}  // namespace sim
