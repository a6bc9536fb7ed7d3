#pragma once
// The variable file: a 55-byte header (signature, 1A 0A 00, a 42-byte comment,
// the 16-bit length N of the entries), N bytes of entries, and the 16-bit sum
// of the entry bytes. Also the packing of a group's members into entries and back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/common/model_profile.h"
#include "platform/clock.h"
#include "platform/hresult.h"

namespace qwlink {

inline constexpr size_t kVarFileHeaderSize = 55;
inline constexpr size_t kVarFileCommentOffset = 11;
inline constexpr size_t kVarFileCommentSize = 42;
inline constexpr size_t kVarFileEntriesLengthOffset = 53;
// The largest file the 16-bit N allows; readers never take in more.
inline constexpr size_t kMaxVarFileSize = kVarFileHeaderSize + 0xFFFF + 2;
// The older entry form without version and flag bytes.
inline constexpr size_t kOldEntryHeaderSize = 13;
inline constexpr size_t kFullEntryHeaderSize = 15;
inline constexpr uint8_t kGroupTypeByte = 0x17;

// An entry header of the older form (13 bytes) in the full form: its
// header-length field says 13 and the version and flag bytes are 0.
std::vector<uint8_t> WidenedEntryHeader(std::span<const uint8_t> old_form);

// A fresh file header: the model's signature, 1A 0A 00, then zeros.
std::vector<uint8_t> NewVarFileHeader(const ModelProfile& profile);

// "<type name> file %m/%d/%y, %H:%M", the comment when the user gave none.
std::string DefaultComment(std::string_view type_name, const platform::LocalTime& t);

// True when the first 6 bytes are a signature start this model reads.
bool IsReadableSignature(const ModelProfile& profile, std::span<const uint8_t> header);

// Both directions take a member's type as the low 5 bits of its type byte.
// Group members (the group data after its 16-bit count) to file entries with
// 15-byte headers. Fails with LINK_E_NO_DATA when a member runs past the input,
// its name does not fit 8 bytes or its data does not fit a 16-bit length.
HRESULT GroupDataToEntries(std::span<const uint8_t> members, std::vector<uint8_t>& entries);

// File entries (headers of `header_form` bytes, 15 or 13) to group data, its
// 16-bit count first. An entry running past the input, or whose data size is
// not the one its type gives (the packed form could not keep it), fails with
// E_FAIL.
HRESULT EntriesToGroupData(std::span<const uint8_t> entries, size_t header_form,
                           std::vector<uint8_t>& group);

}  // namespace qwlink
