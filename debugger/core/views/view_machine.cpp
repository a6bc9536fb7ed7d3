/*
 * Carries state between the simulator and the views: registers, banks and ports are copied into a
 * MachineSnapshot, and edits run as jobs through run_, whose result the caller gets. With a
 * session, Publish stores a new snapshot at the session's call and Capture copies the latest one;
 * without one, Capture runs a job of its own. A snapshot holds pointers to the stores, not their
 * bytes, so PeekZ80 combines captured bank mapping with the memory's present content.
 */
#include "debugger/core/views/view_machine.h"

#include <algorithm>

#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

namespace {
CpuRegisters ReadRegisters(const sim::Cz80& cpu) {
  CpuRegisters r;
  std::copy_n(cpu.m_reg, 8, r.reg);
  std::copy_n(cpu.m_altReg, 8, r.altReg);
  r.ix = cpu.m_IX;
  r.iy = cpu.m_IY;
  r.sp = cpu.m_SP;
  r.pc = cpu.m_PC;
  r.iff1 = cpu.m_IFF1;
  r.tstates = cpu.m_totalTStates;
  return r;
}
}  // namespace

MachineSnapshot CaptureMachine(sim::Simulator& sim) {
  MachineSnapshot s;
  s.valid = true;
  s.modelKey = std::string(sim.Model().key);
  s.cpu = ReadRegisters(sim.m_cpu);
  sim::GatearrayBase& chip = *sim.m_pGateArray;
  // All four banks first, so a page mapped twice shows one written flag.
  for (int k = 0; k < 4; ++k) {
    sim::CAddrInfo info;
    chip.PeekAddrInfo(static_cast<uint16_t>(k * 0x4000), info);
    BankView& b = s.banks[static_cast<size_t>(k)];
    // Not owned, and may be null, which PeekZ80 checks for. The snapshot must not be used for
    // memory reads after the machine is gone.
    b.store = info.m_pStore;
    b.ram = info.m_bRam;
    b.page = info.m_nPage;
    b.offset = info.m_nOffset;
    b.pageWritten = info.m_bPageWritten != 0;
  }
  for (int p = 0; p < kViewPorts; ++p) {
    s.portIn[static_cast<size_t>(p)] = chip.PeekPort(static_cast<uint8_t>(p));
    s.portOut[static_cast<size_t>(p)] = chip.GetOutputLatch(static_cast<uint8_t>(p));
  }
  return s;
}

uint8_t PeekStore(const sim::MemStore& store, uint32_t offset) {
  return offset < store.GetSize() ? store.Peek(offset) : 0xFF;
}

uint8_t PeekZ80(const MachineSnapshot& snap, uint16_t address) {
  // The top two address bits pick the bank and the low 14 the place in it: 0x8123 reads bank 2 at
  // its offset plus 0x123.
  const BankView& b = snap.banks[address >> 14];
  if (!b.store) return 0xFF;
  return PeekStore(*b.store, b.offset + (address & 0x3FFFu));
}

// The session is held by reference in the job runner and by pointer for the destructor, so it must
// outlive this object.
ViewMachine::ViewMachine(sim::MachineSession& session)
    : sim_(*session.Machine()),
      run_([&session](const std::function<void()>& job) { return session.RunJob(job); }),
      session_(&session) {
  session.SetPublisher([this] { Publish(); });
}

ViewMachine::ViewMachine(sim::Simulator& sim, JobRunner run) : sim_(sim), run_(std::move(run)) {}

ViewMachine::~ViewMachine() {
  // The publisher captures `this`; left in place, it would call into a destroyed object.
  if (session_) session_->SetPublisher(nullptr);
}

void ViewMachine::Publish() {
  // The capture is made before the lock is taken, so readers wait only for the pointer swap.
  auto snap = std::make_shared<const MachineSnapshot>(CaptureMachine(sim_));
  std::lock_guard lock(published_m_);
  published_ = std::move(snap);
}

sim::MemStore& ViewMachine::Flash() { return sim_.m_flash; }
sim::MemStore& ViewMachine::Ram() { return sim_.m_ram; }

MachineSnapshot ViewMachine::Capture() {
  if (session_) {
    std::shared_ptr<const MachineSnapshot> snap;
    {
      // Only the pointer is copied under the lock. The shared ownership keeps that snapshot alive
      // while it is copied below, even if Publish replaces it meanwhile. Before the first Publish
      // the result is a default snapshot.
      std::lock_guard lock(published_m_);
      snap = published_;
    }
    return snap ? *snap : MachineSnapshot{};
  }
  MachineSnapshot s;
  // The job writes to a local by reference, so the runner must have finished it by the time it
  // returns.
  if (!run_([&] { s = CaptureMachine(sim_); })) return {};
  return s;
}

namespace {
// Must cover the same fields as ReadRegisters: EditRegisters writes back all of them, and one
// missing there would be stored with its default.
void StoreRegisters(sim::Cz80& cpu, const CpuRegisters& r) {
    std::copy_n(r.reg, 8, cpu.m_reg);
    std::copy_n(r.altReg, 8, cpu.m_altReg);
    cpu.m_IX = r.ix;
    cpu.m_IY = r.iy;
    cpu.m_SP = r.sp;
    cpu.m_PC = r.pc;
    cpu.m_IFF1 = r.iff1;
    cpu.m_totalTStates = r.tstates;
}
}  // namespace

bool ViewMachine::SetRegisters(const CpuRegisters& r) {
  return run_([&] { StoreRegisters(sim_.m_cpu, r); });
}

// Reading, editing and storing happen in one job, so the edit starts from the current registers
// and not from an older snapshot. `after` is written only if the job runs.
bool ViewMachine::EditRegisters(const std::function<void(CpuRegisters&)>& edit, CpuRegisters* after) {
  return run_([&] {
    CpuRegisters r = ReadRegisters(sim_.m_cpu);
    edit(r);
    StoreRegisters(sim_.m_cpu, r);
    if (after) *after = r;
  });
}

bool ViewMachine::OutPort(uint8_t port, uint8_t value) {
  return run_([&] { sim_.m_pGateArray->OutPort(port, value); });
}

bool ViewMachine::SetInputValue(uint8_t port, uint8_t value) {
  return run_([&] { sim_.m_pGateArray->SetInputValue(port, value); });
}

bool ViewMachine::ResetRegistersAndPorts() {
  return run_([&] {
    sim::Cz80& cpu = sim_.m_cpu;
    std::fill_n(cpu.m_reg, 8, 0);
    std::fill_n(cpu.m_altReg, 8, 0);
    cpu.m_IX = cpu.m_IY = cpu.m_SP = cpu.m_PC = 0;
    cpu.m_totalTStates = 0;
    // Writes 0 to ports 0 through 0x17 in rising order through the chip's own OutPort, so each
    // write has the effects an output has there.
    for (uint8_t p = 0; p <= 0x17; ++p) sim_.m_pGateArray->OutPort(p, 0);
  });
}

bool ViewMachine::WriteRaw(sim::MemStore& store, uint32_t offset, uint8_t value) {
  // False means either an offset past the store's end, where no job is started, or a job that the
  // runner did not carry out.
  if (offset >= store.GetSize()) return false;
  return run_([&] { store.WriteRaw(offset, value); });
}

}  // namespace calcdbg
