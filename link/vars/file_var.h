#pragma once
// The variable-file layer every per-type class derives from: the 55-byte file
// header and comment, the writer of a one-entry (or group) file and the reader
// of one. The model profile decides signature, entry-header size and whether
// the memory flag and group files exist.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/common/model_profile.h"
#include "link/vars/calc_var.h"
#include "platform/cursor.h"

namespace qwlink {

class CFileVar : public CCalcVar {
 public:
  explicit CFileVar(const ModelProfile& profile);

  HRESULT Save(VarFileHandle& file) override;
  HRESULT Load(VarFileHandle& file) override;
  HRESULT SetMemoryType(uint8_t flag) override;
  uint32_t GetDataSize() const override;

  // "Empty" (exactly) keeps the default comment: type name and date.
  virtual HRESULT SetComment(std::string_view text);
  virtual HRESULT WriteFileHeader(VarFileHandle& file);
  virtual HRESULT WriteEntryHeader(VarFileHandle& file);
  virtual HRESULT WriteEntryData(VarFileHandle& file);
  virtual HRESULT WriteEntrySum(VarFileHandle& file);
  // The two parts of Load after the file header; they read from the file's
  // bytes through `in` and hand what they read to SetHeader and SetData.
  virtual HRESULT ReadEntryHeader(platform::ByteReader& in);
  virtual HRESULT ReadEntryData(platform::ByteReader& in);

  const ModelProfile& profile() const { return m_profile; }
  std::span<const uint8_t> GetFileHeader() const { return m_fileHeader; }
  const std::string& GetComment() const { return m_comment; }

 protected:
  // What a per-type SetHeader checks before anything changes: some bytes
  // (E_INVALIDARG otherwise), exactly the model's entry-header length (a
  // header of another length is not taken: S_OK, nothing changes), a type byte among
  // `types` and, when not negative, the fixed first name byte (LINK_E_BAD_NAME).
  // On success the header is copied and, where the model has one, the flag
  // byte becomes the memory type. Name decoding is the class's own business.
  HRESULT SetEntryHeaderChecked(std::span<const uint8_t> bytes, std::span<const uint8_t> types,
                                int fixed_name_byte = -1);
  // Groups are written and read as several entries.
  bool IsGroupFileVar() const;

  const ModelProfile& m_profile;
  std::array<uint8_t, 55> m_fileHeader{};
  std::string m_comment = "Empty";

 private:
  // What a failed Load puts back.
  struct LoadedState {
    std::string name;
    std::vector<uint8_t> header, data;
    std::array<uint8_t, 55> file_header;
    uint32_t type_id;
    uint8_t memory_type, value_form;
    int32_t lock_flag;
  };
  void Restore(const LoadedState& s);
  HRESULT LoadFileBytes(VarFileHandle& file);
  HRESULT CheckSavable() const;
  void PutComment();
  void PrepareFileHeader(size_t entries_length);
  HRESULT SaveGroup(VarFileHandle& file);
  HRESULT LoadGroup(platform::ByteReader& in);
  size_t EntryHeaderSizeInFile() const;
  // Bytes of the entry header in a file with `file_header` (its first 7 bytes
  // at least): the older form of the main model has 13.
  size_t EntryHeaderSizeToRead(std::span<const uint8_t> file_header) const;
};

}  // namespace qwlink
