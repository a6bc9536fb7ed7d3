#pragma once
// Byte helpers shared by the per-type variable tests.
#include <algorithm>
#include <span>
#include <vector>

#include "link/common/model_profile.h"
#include "link/vars/calc_var.h"

namespace qwlink::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }
inline Bytes NameBytesOf(const CCalcVar& v) {
  return ToBytes(v.GetHeader().subspan(kEntryNameOffset, kEntryNameSize));
}

// An entry header of the model for `type` with `name` bytes in the name field.
inline Bytes Header(const ModelProfile& p, uint8_t type, Bytes name) {
  Bytes h(p.entry_header_size, 0);
  h[0] = static_cast<uint8_t>(p.entry_header_size - 2);
  h[kEntryTypeOffset] = type;
  name.resize(kEntryNameSize, 0);
  std::copy(name.begin(), name.end(), h.begin() + kEntryNameOffset);
  return h;
}

}  // namespace qwlink::testing
