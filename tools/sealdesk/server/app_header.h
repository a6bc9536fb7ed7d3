#pragma once
// The application header at the start of page 0, as far as signing needs it:
// the tag that makes the image an application, its name and the id of the key
// it is to be signed with.
//
// Fields are a big-endian 16-bit id (bit 15 ignored) whose kind is id & 0x7FF0
// and whose size code is id & 0x0F:
//   0x00, 0x70         4 bytes follow, whatever the size code says (0x800F is the
//                      tag and the image length behind it)
//   0x10               the key id: size-code bytes
//   0x40               the name: size-code bytes of text
//   0x80               the page count: its first byte
//   0x20 ... 0x90      other fields: size-code bytes
//   above 0x90         end of the header
// The walk never reads past the bytes given nor past kHeaderWindow.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sealdesk {

inline constexpr size_t kHeaderWindow = 128;

struct AppHeader {
  bool tagged = false;  // begins 0x80 0x0F
  std::string name;     // empty when there is no name field
  std::vector<uint8_t> keyId;
  int pages = 1;
  // What a calculator takes for an application: the tag and a name.
  bool Valid() const { return tagged && !name.empty(); }
};

AppHeader ReadAppHeader(std::span<const uint8_t> bytes);

// The key file an application asks for: its key id as upper-case hex digits,
// two per byte in header order, and ".key" ("0104.key" for the id 01 04);
// empty when the header names no key.
std::string KeyFileName(const AppHeader& header);

}  // namespace sealdesk
