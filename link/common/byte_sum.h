#pragma once
// The sum that closes every data packet and every variable file: the bytes
// added as unsigned values, of which the wire and the files keep the low 16 bits.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qwlink {

inline uint16_t ByteSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint16_t>(sum);
}
// A null pointer sums to 0.
inline uint16_t ByteSum(const uint8_t* p, size_t n) { return p ? ByteSum(std::span<const uint8_t>(p, n)) : 0; }

}  // namespace qwlink
