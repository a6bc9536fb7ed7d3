/*
 * Walks the fields at the start of an image, keeps the few that signing needs, and spells the key
 * id as a file name. The walk reports no failure: a field it does not meet keeps its default, so
 * callers judge the outcome by Valid() or by an empty key file name.
 */
#include "tools/sealdesk/server/app_header.h"

#include <algorithm>

namespace sealdesk {

AppHeader ReadAppHeader(std::span<const uint8_t> p) {
  AppHeader h;
  const size_t limit = std::min(kHeaderWindow, p.size());
  h.tagged = limit >= 2 && p[0] == 0x80 && p[1] == 0x0F;
  // The bytes of a field that starts at `at` and claims `n` bytes, cut at the window.
  auto field = [&](size_t at, size_t n) {
    // Both ends are clamped: with a limit of 128, a 15-byte field at 120 yields 8 bytes, and one
    // that starts past the limit yields none.
    const size_t begin = std::min(at, limit), end = std::min(at + n, limit);
    return p.subspan(begin, end - begin);
  };
  size_t i = 0;
  while (i + 1 < limit) {
    const uint16_t id = static_cast<uint16_t>(p[i] << 8 | p[i + 1]);
    i += 2;
    const uint16_t kind = id & 0x7FF0;
    const size_t n = id & 0x0F;
    if (kind > 0x90) break;
    // The tag 0x800F masks to kind 0 with size code 15, yet i moves from 2 to 6, not to 17.
    if (kind == 0x00 || kind == 0x70) {
      i += 4;
      continue;
    }
    const std::span<const uint8_t> bytes = field(i, n);
    // A repeated field overwrites the earlier one, so the last in the window counts.
    if (kind == 0x10) h.keyId.assign(bytes.begin(), bytes.end());
    if (kind == 0x40) h.name.assign(bytes.begin(), bytes.end());
    if (kind == 0x80 && !bytes.empty()) h.pages = bytes[0];
    i += n;
  }
  return h;
}

std::string KeyFileName(const AppHeader& header) {
  if (header.keyId.empty()) return {};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name;
  for (uint8_t b : header.keyId) {
    name += kDigits[b >> 4];
    name += kDigits[b & 15];
  }
  return name + ".key";
}

}  // namespace sealdesk
