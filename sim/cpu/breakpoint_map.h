#pragma once
// Breakpoint addresses as Cz80::Run tests them before every instruction: one
// bit per 16-bit address, so an address without a breakpoint costs one bit
// test. A marked address is then confirmed by the owner, which knows which
// page and store each breakpoint belongs to.
//
// Threads: the map belongs to the thread that runs the CPU; whoever publishes
// breakpoints from another thread rebuilds it on the stepping thread.
#include <array>
#include <cstdint>

namespace sim {

class BreakpointMap {
 public:
  virtual ~BreakpointMap() = default;

  bool IsMarked(uint16_t address) const { return (m_bits[address >> 6] >> (address & 63)) & 1; }
  void Mark(uint16_t address) { m_bits[address >> 6] |= uint64_t{1} << (address & 63); }
  void Clear() { m_bits.fill(0); }

  // True when a breakpoint at `address` applies with the banks as they are
  // mapped now. Called only for marked addresses.
  virtual bool Confirm(uint16_t address) = 0;

 private:
  std::array<uint64_t, 1024> m_bits{};
};

}  // namespace sim
