#pragma once
// What the debugger's views may read from a port without changing the
// machine. Most ports answer IN with no side effect at all, so a peek is that
// IN; this table names the few whose IN changes something, and what a peek
// returns instead. GatearrayCommon::PeekPort follows it.
//
//   chip            port(s)          IN's side effect                 peek returns
//   both            0x11, 0x13       LCD data: moves the address      the byte IN would
//                                    counter, clears the reset flag   return (read buffer)
//   Gilt Edition    0x0A             link assist: takes the byte,     the byte waiting
//                                    releases line 0, clears status
//
// Not in the table because the chip has no side effect there: the keypad
// (port 1; the CPU's IN instruction, not the chip, counts a keypad poll, and
// a peek is no instruction), the LCD status ports 0x10 and 0x12, the crystal
// timer counters 0x32 and 0x35 (read-only on the chip), the link lines (0).
// Memory has its own peek: MemStore::Peek (no marks, no watch prompt) over
// GatearrayBase::PeekAddrInfo (no boot-page mark).
#include <cstdint>

namespace sim {

enum class PortPeek : uint8_t {
  kIn,            // IN has no side effect: a peek is IN
  kLcdData,       // CLcdDriver::PeekData
  kLatchedValue,  // the port's stored value, untaken
};

// `chipPorts` tells the chips apart: 24 (QW-K5 Plus, QW-K3) or 0x38 (Gilt
// Edition).
constexpr PortPeek PortPeekRule(int chipPorts, uint8_t port) {
  if (port == 0x11 || port == 0x13) return PortPeek::kLcdData;
  if (chipPorts > 24 && port == 0x0A) return PortPeek::kLatchedValue;
  return PortPeek::kIn;
}

}  // namespace sim
