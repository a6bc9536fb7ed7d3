#include "link/vars/file_var.h"

#include <algorithm>
#include <cstring>

#include "link/files/var_file_format.h"
#include "link/files/var_file_handle.h"
#include "link/common/byte_sum.h"
#include "link/common/link_errors.h"
#include "platform/clock.h"

namespace qwlink {

CFileVar::CFileVar(const ModelProfile& profile) : m_profile(profile) {
  auto fresh = NewVarFileHeader(profile);
  std::copy(fresh.begin(), fresh.end(), m_fileHeader.begin());
  m_machine = profile.calc_machine_id;
  m_header.assign(profile.entry_header_size, 0);
  m_header[0] = static_cast<uint8_t>(profile.entry_header_size - 2);
}

HRESULT CFileVar::SetMemoryType(uint8_t flag) {
  m_memoryType = flag;
  if (m_profile.has_archive && m_header.size() > kEntryFlagOffset) m_header[kEntryFlagOffset] = flag;
  return S_OK;
}

uint32_t CFileVar::GetDataSize() const {
  if (m_header.size() < kEntryDataLengthOffset + 2) return 0;
  return uint32_t(m_header[kEntryDataLengthOffset]) | uint32_t(m_header[kEntryDataLengthOffset + 1]) << 8;
}

HRESULT CFileVar::SetComment(std::string_view text) {
  m_comment = std::string(text);
  return S_OK;
}

bool CFileVar::IsGroupFileVar() const {
  return m_profile.has_group_files && (m_typeId & 0xFF) == kGroupTypeByte;
}

size_t CFileVar::EntryHeaderSizeInFile() const { return m_profile.entry_header_size; }

size_t CFileVar::EntryHeaderSizeToRead(std::span<const uint8_t> file_header) const {
  // Only the current form of a model with version and flag bytes marks itself with 'F'.
  const bool old_form = m_profile.entry_header_size == kFullEntryHeaderSize && file_header[6] != 'F';
  return old_form ? kOldEntryHeaderSize : m_profile.entry_header_size;
}

HRESULT CFileVar::CheckSavable() const {
  if (GetNameText().empty()) return LINK_E_NO_NAME;
  if (m_header.empty() || m_data.empty()) return LINK_E_NO_HEADER;
  // The entry is written from the header as it stands; a header of another
  // size would put the wrong bytes behind it.
  if (m_header.size() != EntryHeaderSizeInFile()) return LINK_E_NO_HEADER;
  return S_OK;
}

void CFileVar::PrepareFileHeader(size_t entries_length) {
  // A file read in an older form is written back in the model's own form, as
  // its entries are; an old signature in front of them would misdescribe them.
  auto fresh = NewVarFileHeader(m_profile);
  std::copy_n(fresh.begin(), kVarFileCommentOffset, m_fileHeader.begin());
  PutComment();
  m_fileHeader[kVarFileEntriesLengthOffset] = static_cast<uint8_t>(entries_length);
  m_fileHeader[kVarFileEntriesLengthOffset + 1] = static_cast<uint8_t>(entries_length >> 8);
}

void CFileVar::PutComment() {
  std::string text = m_comment != "Empty" ? m_comment
                                          : DefaultComment(GetTypeName(), platform::GetClock().Now());
  // Cleared first so that a shorter comment does not keep the tail of a longer one.
  auto field = std::span(m_fileHeader).subspan(kVarFileCommentOffset, kVarFileCommentSize);
  std::fill(field.begin(), field.end(), 0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
}

HRESULT CFileVar::Save(VarFileHandle& file) {
  if (IsGroupFileVar()) return SaveGroup(file);
  HRESULT hr = CheckSavable();
  if (FAILED(hr)) return hr;
  size_t n = m_header.size() + 2 + m_data.size();
  // N and the repeated data size are 16-bit fields.
  if (n > 0xFFFF || GetDataSize() != m_data.size()) return LINK_E_NO_DATA;
  if (FAILED(hr = file.Rewind())) return hr;
  PrepareFileHeader(n);
  if (FAILED(hr = WriteFileHeader(file))) return hr;
  if (FAILED(hr = WriteEntryHeader(file))) return hr;
  if (FAILED(hr = WriteEntryData(file))) return hr;
  return WriteEntrySum(file);
}

HRESULT CFileVar::WriteFileHeader(VarFileHandle& file) {
  return WriteFileChecked(file, m_fileHeader.data(), m_fileHeader.size());
}

HRESULT CFileVar::WriteEntryHeader(VarFileHandle& file) {
  return WriteFileChecked(file, m_header.data(), m_header.size());
}

HRESULT CFileVar::WriteEntryData(VarFileHandle& file) {
  if (m_header.size() < kEntryDataLengthOffset + 2) return LINK_E_NO_HEADER;
  HRESULT hr = WriteFileChecked(file, m_header.data() + kEntryDataLengthOffset, 2);
  if (FAILED(hr)) return hr;
  return WriteFileChecked(file, m_data.data(), m_data.size());
}

HRESULT CFileVar::WriteEntrySum(VarFileHandle& file) {
  auto length_field = std::span(m_header).subspan(kEntryDataLengthOffset, 2);
  uint16_t sum = static_cast<uint16_t>(ByteSum(m_header) + ByteSum(length_field) + ByteSum(m_data));
  uint8_t bytes[2] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)};
  return WriteFileChecked(file, bytes, 2);
}

HRESULT CFileVar::Load(VarFileHandle& file) {
  // SetHeader and SetData are asked one after the other, and a class may
  // refuse the data after it took the header: the variable then goes back to
  // what it was, so that it never holds one file's name over another value.
  LoadedState before{m_name, m_header, m_data, m_fileHeader, m_typeId, m_memoryType, m_valueForm, m_lockFlag};
  HRESULT hr = LoadFileBytes(file);
  if (FAILED(hr)) Restore(before);
  return hr;
}

void CFileVar::Restore(const LoadedState& s) {
  // Through the class's own setters first, so that whatever it derives from
  // header and data (its decoded value, its kind) follows; then the plain
  // fields, which also covers a fresh variable whose empty name no setter
  // takes.
  if (!s.header.empty()) SetHeader(s.header);
  if (!s.data.empty()) SetData(s.data);
  m_name = s.name;
  m_header = s.header;
  m_data = s.data;
  m_fileHeader = s.file_header;
  m_typeId = s.type_id;
  m_memoryType = s.memory_type;
  m_valueForm = s.value_form;
  m_lockFlag = s.lock_flag;
}

HRESULT CFileVar::LoadFileBytes(VarFileHandle& file) {
  std::vector<uint8_t> bytes;
  HRESULT hr = file.ReadRest(kMaxVarFileSize, bytes);
  if (FAILED(hr)) return hr;
  platform::ByteReader in(bytes);
  auto header = in.bytes(kVarFileHeaderSize);
  if (!in.ok()) return LINK_E_NOT_VAR_FILE;
  if (IsGroupFileVar()) {
    std::copy(header.begin(), header.end(), m_fileHeader.begin());
    return LoadGroup(in);
  }
  if (!IsReadableSignature(m_profile, header)) return LINK_E_NOT_VAR_FILE;
  // A cut file fails before the variable takes any of it: header and data
  // are handed over one after the other, and a variable that took only the
  // header would describe data it does not hold.
  platform::ByteReader probe = in;
  probe.skip(EntryHeaderSizeToRead(header));
  probe.skip(probe.u16());
  if (!probe.ok()) return LINK_E_NOT_VAR_FILE;
  std::copy(header.begin(), header.end(), m_fileHeader.begin());
  if (FAILED(hr = ReadEntryHeader(in))) return hr;
  return ReadEntryData(in);
}

HRESULT CFileVar::ReadEntryHeader(platform::ByteReader& in) {
  const size_t size = EntryHeaderSizeToRead(m_fileHeader);
  auto raw = in.bytes(size);
  if (!in.ok()) return LINK_E_NOT_VAR_FILE;
  if (size != m_profile.entry_header_size) return SetHeader(WidenedEntryHeader(raw));
  return SetHeader(raw);
}

HRESULT CFileVar::ReadEntryData(platform::ByteReader& in) {
  uint16_t d = in.u16();
  auto data = in.bytes(d);
  if (!in.ok()) return LINK_E_NOT_VAR_FILE;
  return SetData(data);
}

HRESULT CFileVar::SetEntryHeaderChecked(std::span<const uint8_t> bytes, std::span<const uint8_t> types,
                                        int fixed_name_byte) {
  if (bytes.empty()) return E_INVALIDARG;
  if (bytes.size() != m_profile.entry_header_size) return S_OK;  // not an entry header of this model
  if (std::find(types.begin(), types.end(), bytes[kEntryTypeOffset]) == types.end()) return LINK_E_BAD_NAME;
  if (fixed_name_byte >= 0 && bytes[kEntryNameOffset] != fixed_name_byte) return LINK_E_BAD_NAME;
  HRESULT hr = CCalcVar::SetHeader(bytes);
  if (FAILED(hr)) return hr;
  if (m_profile.has_archive) m_memoryType = m_header[kEntryFlagOffset];
  return S_OK;
}

HRESULT CFileVar::SaveGroup(VarFileHandle& file) {
  if (GetNameText().empty()) return LINK_E_NO_NAME;
  if (m_header.empty() || m_data.empty()) return LINK_E_NO_HEADER;
  platform::ByteReader in(m_data);
  uint16_t count = in.u16();
  auto members = in.bytes(count);
  if (!in.ok()) return LINK_E_NO_DATA;
  // A group without members is no group file: nothing is written.
  if (members.empty()) return LINK_E_NO_HEADER;
  std::vector<uint8_t> entries;
  HRESULT hr = GroupDataToEntries(members, entries);
  if (FAILED(hr)) return hr;
  if (entries.size() > 0xFFFF) return LINK_E_NO_DATA;
  if (FAILED(hr = file.Rewind())) return hr;
  PrepareFileHeader(entries.size());
  if (FAILED(hr = WriteFileHeader(file))) return hr;
  if (FAILED(hr = WriteFileChecked(file, entries.data(), entries.size()))) return hr;
  uint16_t sum = ByteSum(entries);
  uint8_t bytes[2] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)};
  return WriteFileChecked(file, bytes, 2);
}

HRESULT CFileVar::LoadGroup(platform::ByteReader& in) {
  std::string_view sig(reinterpret_cast<const char*>(m_fileHeader.data()), 8);
  size_t form = 0;
  if (sig == "**QWK5F*") form = kFullEntryHeaderSize;
  else if (sig == "**QWK5**") form = kOldEntryHeaderSize;
  else return LINK_E_NOT_VAR_FILE;
  uint16_t n = uint16_t(m_fileHeader[kVarFileEntriesLengthOffset] |
                        m_fileHeader[kVarFileEntriesLengthOffset + 1] << 8);
  auto entries = in.bytes(n);
  if (!in.ok()) return LINK_E_NOT_VAR_FILE;
  std::vector<uint8_t> group;
  HRESULT hr = EntriesToGroupData(entries, form, group);
  if (FAILED(hr)) return hr;
  std::vector<uint8_t> header(kFullEntryHeaderSize, 0);
  header[0] = 13;
  header[2] = static_cast<uint8_t>(group.size());
  header[3] = static_cast<uint8_t>(group.size() >> 8);
  header[kEntryTypeOffset] = kGroupTypeByte;
  if (m_header.size() >= kEntryNameOffset + kEntryNameSize)
    std::copy_n(m_header.begin() + kEntryNameOffset, kEntryNameSize, header.begin() + kEntryNameOffset);
  header[kEntryVersionOffset] = 1;
  header[kEntryFlagOffset] = kArchivedFlag;
  if (FAILED(hr = SetHeader(header))) return hr;
  return SetData(group);
}

}  // namespace qwlink
