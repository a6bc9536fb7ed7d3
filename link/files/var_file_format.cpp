#include "link/files/var_file_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/common/link_errors.h"
#include "platform/cursor.h"

namespace qwlink {

namespace {

// A member's type is the low 5 bits of its type byte, in both directions: the
// bits above are the calculator's own marks and no file entry type has them,
// so a group keeps the same members however often it is loaded and saved.
constexpr uint8_t kMemberTypeMask = 0x1F;

// Member types whose packed form carries a name length byte.
bool HasNameLength(uint8_t type) {
  return type == 0x01 || type == 0x05 || type == 0x06 || type == 0x0D || type == 0x15;
}

// Data length of a packed member from its type and the 16-bit value that starts its data.
bool MemberDataLength(uint8_t type, platform::ByteReader in, uint32_t& length) {
  if (type == 0x00) {
    length = 9;
    return true;
  }
  if (type == 0x0C) {
    length = 18;
    return true;
  }
  uint32_t v = in.u16();
  if (!in.ok()) return false;
  switch (type) {
    case 0x01: length = 9 * v + 2; break;
    case 0x0D: length = 18 * v + 2; break;
    case 0x02: length = 9 * (v & 0xFF) * (v >> 8) + 2; break;
    default: length = v + 2; break;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> WidenedEntryHeader(std::span<const uint8_t> old_form) {
  std::vector<uint8_t> header(old_form.begin(), old_form.end());
  header[0] = static_cast<uint8_t>(kFullEntryHeaderSize - 2);
  header.resize(kFullEntryHeaderSize, 0);
  return header;
}

std::vector<uint8_t> NewVarFileHeader(const ModelProfile& profile) {
  std::vector<uint8_t> h(kVarFileHeaderSize, 0);
  std::memcpy(h.data(), profile.file_signature.data(), std::min<size_t>(8, profile.file_signature.size()));
  h[8] = 0x1A;
  h[9] = 0x0A;
  h[10] = 0x00;
  return h;
}

std::string DefaultComment(std::string_view type_name, const platform::LocalTime& t) {
  char when[48];
  std::snprintf(when, sizeof when, " file %02d/%02d/%02d, %02d:%02d", t.month % 100, t.day % 100,
                t.year % 100, t.hour % 100, t.minute % 100);
  return std::string(type_name) + when;
}

bool IsReadableSignature(const ModelProfile& profile, std::span<const uint8_t> header) {
  if (header.size() < 6) return false;
  std::string_view start(reinterpret_cast<const char*>(header.data()), 6);
  for (std::string_view p : profile.file_read_prefixes)
    if (p.size() == 6 && start == p) return true;
  return false;
}

HRESULT GroupDataToEntries(std::span<const uint8_t> members, std::vector<uint8_t>& entries) {
  std::vector<uint8_t> out;
  platform::ByteWriter w(out);
  platform::ByteReader in(members);
  while (in.ok() && !in.at_end()) {
    uint8_t type = in.u8() & kMemberTypeMask;
    uint8_t flag = in.u8();
    uint8_t version = in.u8();
    in.skip(3);
    size_t name_len = HasNameLength(type) ? in.u8() : 3;
    if (name_len > 8) return LINK_E_NO_DATA;
    auto name = in.bytes(name_len);
    uint32_t length = 0;
    if (!in.ok() || !MemberDataLength(type, in, length) || length > 0xFFFF) return LINK_E_NO_DATA;
    auto data = in.bytes(length);
    if (!in.ok()) return LINK_E_NO_DATA;
    w.u16(13).u16(static_cast<uint16_t>(length)).u8(type);
    w.bytes(name).fill(0, 8 - name_len);
    w.u8(version).u8(flag).u16(static_cast<uint16_t>(length)).bytes(data);
  }
  if (!in.ok()) return LINK_E_NO_DATA;
  entries = std::move(out);
  return S_OK;
}

HRESULT EntriesToGroupData(std::span<const uint8_t> entries, size_t header_form,
                           std::vector<uint8_t>& group) {
  if (header_form != kFullEntryHeaderSize && header_form != kOldEntryHeaderSize) return E_INVALIDARG;
  const size_t min_header = header_form - 2;  // bytes after the header-length field
  std::vector<uint8_t> out;
  platform::ByteWriter w(out);
  w.u16(0);
  platform::ByteReader in(entries);
  while (!in.at_end()) {
    platform::ByteReader peek = in;
    uint16_t h = peek.u16();
    uint16_t d = peek.u16();
    // The whole entry must be there, and its header must hold type and name.
    if (!peek.ok() || h < min_header || size_t(h) + d + 4 > in.remaining()) return E_FAIL;
    auto entry = in.bytes(size_t(h) + d + 4);
    uint8_t type = entry[4] & kMemberTypeMask;
    auto data = entry.subspan(size_t(h) + 4, d);
    // The packed form has no length of its own: the data must be as long as
    // its type says, or turning the group back into entries would cut it
    // elsewhere and make other members of the rest.
    uint32_t length = 0;
    if (!MemberDataLength(type, platform::ByteReader(data), length) || length != d) return E_FAIL;
    auto name = entry.subspan(5, 8);
    uint8_t version = header_form == kFullEntryHeaderSize ? entry[13] : 0;
    uint8_t flag = header_form == kFullEntryHeaderSize ? entry[14] : 0;
    w.u8(type).u8(flag).u8(version).fill(0, 3);
    if (HasNameLength(type)) {
      size_t len = 0;
      while (len < 8 && name[len] != 0) ++len;
      if (type == 0x01 || type == 0x0D) ++len;
      if (name[0] == 0x5D && name[1] == 0) ++len;
      len = std::min<size_t>(len, 8);  // the name field holds no more
      w.u8(static_cast<uint8_t>(len)).bytes(name.first(len));
    } else {
      w.bytes(name.first(3));
    }
    w.bytes(data);
  }
  if (out.size() - 2 > 0xFFFF) return E_FAIL;
  w.patch_u16(0, static_cast<uint16_t>(out.size() - 2));
  group = std::move(out);
  return S_OK;
}

}  // namespace qwlink
