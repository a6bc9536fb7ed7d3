#pragma once
// What the debugger's views read from a machine and how their edits reach it.
//
// Views never step the machine and never change it by looking at it. The
// register file, the bank map and the port values (MachineSnapshot, through
// PeekPort and PeekAddrInfo: no LCD counter moves, no boot-page mark, no link
// byte taken) are taken by the thread that steps the machine whenever it may
// look different -- at every stop, after a step or the jobs of a machine
// standing still, and about 20 times a second while it runs -- and published
// here (MachineSession::SetPublisher): a view reads the latest one without a
// job and without waiting. Store bytes are read at any time with
// MemStore::Peek (no monitor mark, no watch prompt). Edits -- a register, a
// port OUT, an input value, a raw memory byte -- each go to the stepping
// thread as one job (and the machine publishes again after it).
//
// Threads: a ViewMachine is used from the user-interface thread, except its
// publisher, which the stepping thread calls. Lock order: the published
// snapshot's lock is a leaf, held only to swap or copy a pointer.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sim { class MemStore; }
namespace sim { class Simulator; }

namespace sim {
class MachineSession;
}

namespace calcdbg {

struct CpuRegisters {
  uint8_t reg[8] = {};     // B C D E H L F A
  uint8_t altReg[8] = {};  // B' C' D' E' H' L' F' A'
  uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
  uint8_t iff1 = 0;
  uint32_t tstates = 0;
  friend bool operator==(const CpuRegisters&, const CpuRegisters&) = default;
};

// Where one 16 KB bank of the Z80 address space lands.
struct BankView {
  sim::MemStore* store = nullptr;
  uint8_t ram = 0;           // 1: RAM store
  int32_t page = 0;          // as the breakpoints and the page-written flags count it
  uint32_t offset = 0;       // store offset of the bank's first byte
  bool pageWritten = false;  // the store's written flag of `page`
};

inline constexpr int kViewPorts = 0x38;  // the largest chip's port count

struct MachineSnapshot {
  bool valid = false;
  std::string modelKey;
  CpuRegisters cpu;
  std::array<BankView, 4> banks;
  std::array<uint8_t, kViewPorts> portIn{};   // what IN would return (peeked)
  std::array<uint8_t, kViewPorts> portOut{};  // output latches
};

// Takes the snapshot; call it on the stepping thread (or a machine that no
// thread steps).
MachineSnapshot CaptureMachine(sim::Simulator& sim);

// A byte of the Z80 address space as mapped in `snap`, peeked (0xFF when the
// bank has no store).
uint8_t PeekZ80(const MachineSnapshot& snap, uint16_t address);
// A byte of a store; 0xFF past its end, so a view never reads outside it.
uint8_t PeekStore(const sim::MemStore& store, uint32_t offset);

class ViewMachine {
 public:
  // Runs a job on the stepping thread and waits; false when refused.
  using JobRunner = std::function<bool(const std::function<void()>&)>;

  // Over a machine session that owns its machine (Machine() is not null;
  // a session over a bare RunTarget has nothing to show): the session
  // publishes snapshots here, jobs go through RunJob. The session must
  // outlive this object, or be closed before it goes.
  ViewMachine(sim::MachineSession& session);
  // Over a machine and a job runner of the caller's (tests, tools): Capture
  // takes its snapshot in a job of that runner.
  ViewMachine(sim::Simulator& sim, JobRunner run);
  ~ViewMachine();
  ViewMachine(const ViewMachine&) = delete;
  ViewMachine& operator=(const ViewMachine&) = delete;

  sim::Simulator& Machine() { return sim_; }
  sim::MemStore& Flash();
  sim::MemStore& Ram();

  // The machine as last published (over a session: no job, no wait), or
  // taken in a job of the caller's runner. Invalid (valid == false) before
  // the first one, or when the job was refused.
  MachineSnapshot Capture();
  bool SetRegisters(const CpuRegisters& regs);
  // Reads the registers as they are now, applies `edit`, writes them back,
  // in one job (so an edit never undoes what the machine did since the last
  // snapshot); `*after` gets the result.
  bool EditRegisters(const std::function<void(CpuRegisters&)>& edit, CpuRegisters* after = nullptr);
  // A CPU OUT, with its side effects.
  bool OutPort(uint8_t port, uint8_t value);
  // The value IN will return from a port.
  bool SetInputValue(uint8_t port, uint8_t value);
  // Registers (except IFF1, I, R, IM) to 0, then OUT 0 to ports 0x00..0x17.
  bool ResetRegistersAndPorts();
  // A byte written without watch prompt or monitor mark.
  bool WriteRaw(sim::MemStore& store, uint32_t offset, uint8_t value);

 private:
  void Publish();

  sim::Simulator& sim_;
  JobRunner run_;
  sim::MachineSession* session_ = nullptr;
  std::mutex published_m_;
  std::shared_ptr<const MachineSnapshot> published_;
};

}  // namespace calcdbg
