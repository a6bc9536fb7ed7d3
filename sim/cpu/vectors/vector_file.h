#pragma once
// One file of single-instruction reference vectors: seven lines per test
// (T name, I regs, M memory, P ports, F regs, N memory, C T-states).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace z80vectors {

// Register fields of the I and F lines, in file order.
enum Field : int {
  kPC, kSP, kA, kF, kB, kC, kD, kE, kH, kL, kI, kR, kIM, kIFF1, kIFF2,
  kIX, kIY, kAF2, kBC2, kDE2, kHL2, kRegFields
};

struct MemByte {
  uint16_t addr;
  uint8_t value;
};

struct PortByte {
  uint16_t port;
  uint8_t value;
  bool write;
};

struct Vector {
  std::string name;
  uint16_t initial[kRegFields] = {};
  uint16_t final[kRegFields] = {};
  std::vector<MemByte> memBefore, memAfter;
  std::vector<PortByte> ports;
  uint32_t tstates = 0;
};

// Parses a whole file. Malformed input fails with "line N: what"; `out` then
// holds the tests before the bad one.
platform::Result ParseVectorFile(const std::string& text, std::vector<Vector>& out);

}  // namespace z80vectors
