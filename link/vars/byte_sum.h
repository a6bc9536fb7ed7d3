#pragma once
// MERGE NOTE: interim ByteSum until the protocol code's own is on this branch;
// fold into link/protocol/ (same name, same result) and delete this header.
#include <cstdint>
#include <span>

namespace qwlink {

// Low 16 bits of the sum of the bytes; closes every data packet and variable file.
inline uint16_t ByteSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint16_t>(sum);
}

}  // namespace qwlink
