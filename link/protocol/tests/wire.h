#pragma once
// Packets written out by hand for the transaction tests: the header, the data
// and their 16-bit sum, so a script reads as the exchange on the wire.
#include <cstdint>
#include <vector>

#include "link/protocol/tests/scripted_peer.h"

namespace qwlink::testing {

constexpr uint8_t kHost = 0x23;  // what the computer sends as
constexpr uint8_t kCalc = 0x73;  // what the calculator answers as

inline std::vector<uint8_t> Head(uint8_t machine, uint8_t command, uint16_t length = 0) {
  return {machine, command, uint8_t(length), uint8_t(length >> 8)};
}

inline std::vector<uint8_t> Pkt(uint8_t machine, uint8_t command, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> p = Head(machine, command, uint16_t(data.size()));
  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  p.insert(p.end(), data.begin(), data.end());
  p.push_back(uint8_t(sum));
  p.push_back(uint8_t(sum >> 8));
  return p;
}

inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace qwlink::testing
