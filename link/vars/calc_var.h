#pragma once
// The root of every calculator variable: name, entry header, data bytes, machine
// and type id, memory type and lock flag, and the value setters and getters the
// host-value conversion goes through. Per-type classes override what they have;
// a setter a class lacks answers E_NOTIMPL, a getter 0 (no value).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"

namespace qwlink {

class VarFileHandle;

// Anything a caller wants destroyed together with the variable.
class VarAttachment {
 public:
  virtual ~VarAttachment() = default;
};

// A one-bit picture as the picture classes take and give it: width x height
// pixels, rows in order, most significant bit leftmost.
struct VarBitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bits;
};

// A name that may be absent: std::nullopt stands for "no name given", which
// several classes answer differently from an empty name.
using OptText = std::optional<std::string_view>;

class CCalcVar {
 public:
  CCalcVar() = default;
  virtual ~CCalcVar();
  CCalcVar(const CCalcVar&) = delete;
  CCalcVar& operator=(const CCalcVar&) = delete;

  virtual HRESULT Save(VarFileHandle& file) = 0;
  virtual HRESULT LoadImage(const std::string& path);
  virtual HRESULT Load(VarFileHandle& file) = 0;
  virtual HRESULT SetNameText(OptText text) = 0;
  virtual std::string GetNameText() const { return m_name; }

  virtual uint32_t GetHeaderLength() const { return static_cast<uint32_t>(m_header.size()); }
  virtual uint32_t GetEntryHeaderLength() const { return GetHeaderLength(); }
  // The header of the next block to send; `more` is left alone by one-block
  // variables and set by the flash images, which hand out several blocks.
  virtual std::span<const uint8_t> GetNextHeader(int& more);
  virtual std::span<const uint8_t> GetHeader() const { return m_header; }
  virtual std::span<const uint8_t> GetEntryHeader() const { return GetHeader(); }
  virtual HRESULT SetHeader(std::span<const uint8_t> bytes);
  virtual uint32_t GetDataLength() const { return static_cast<uint32_t>(m_data.size()); }
  virtual std::span<const uint8_t> GetData() const { return m_data; }
  virtual uint32_t GetEntryDataLength() const { return GetDataLength(); }
  virtual std::span<const uint8_t> GetEntryData() const { return GetData(); }
  virtual HRESULT SetData(std::span<const uint8_t> bytes);
  virtual uint32_t GetMachine() const { return m_machine; }
  virtual uint32_t GetTypeId() const { return m_typeId; }

  // Value setters.
  virtual HRESULT SetBytes(std::span<const uint8_t> bytes);
  virtual HRESULT SetStrings(std::span<const std::string> texts);
  virtual HRESULT SetMatrix(std::span<const double> values, uint32_t rows, uint32_t columns);
  virtual HRESULT SetComplex(double re, double im);
  virtual HRESULT SetList(std::span<const double> values);
  virtual HRESULT SetReal(double value);
  virtual HRESULT SetPicture(const VarBitmap* bitmap);
  virtual HRESULT SetText(OptText text);

  // Value getters: fill `out` and answer the element count or byte length (0 = no value).
  virtual uint32_t GetBytes(std::vector<uint8_t>& out) const;
  virtual uint32_t GetStrings(std::vector<std::string>& out) const;
  virtual uint32_t GetMatrix(std::vector<double>& out, uint32_t& rows, uint32_t& columns) const;
  virtual uint32_t GetComplex(double (&out)[2]) const;
  virtual uint32_t GetList(std::vector<double>& out, uint32_t& count) const;
  virtual uint32_t GetReal(double& out) const;
  virtual uint32_t GetPicture(VarBitmap& out) const;
  virtual uint32_t GetText(std::string& out) const;

  virtual uint8_t GetMemoryType() const { return m_memoryType; }
  virtual HRESULT SetMemoryType(uint8_t flag);
  virtual uint8_t GetValueForm() const { return m_valueForm; }
  virtual HRESULT SetValueForm(uint8_t form);
  virtual VarAttachment* GetAttachment() const { return m_attachment.get(); }
  virtual HRESULT SetAttachment(std::unique_ptr<VarAttachment> attachment);
  virtual std::string GetTypeName() const { return "UNKNOWN"; }
  virtual uint32_t GetDataSize() const { return 0; }
  virtual HRESULT Lock();
  virtual HRESULT Unlock();
  virtual int32_t IsLocked() const { return m_lockFlag; }
  virtual uint32_t HeaderSum() const;
  virtual uint32_t DataSum() const;

 protected:
  // The data length as the 2-byte field at header offset 2 sees it.
  void WriteDataLengthIntoHeader();

  std::string m_name;
  std::vector<uint8_t> m_header;
  std::vector<uint8_t> m_data;
  uint32_t m_machine = 0;
  uint32_t m_typeId = 0;
  uint8_t m_memoryType = 0;
  uint8_t m_valueForm = 0;
  int32_t m_lockFlag = 0;

 private:
  std::unique_ptr<VarAttachment> m_attachment;
};

// Type id: machine id in bits 16-23, the calculator's type byte in bits 0-7.
constexpr uint32_t MakeTypeId(uint32_t machine, uint8_t type_byte) {
  return (machine & 0xFF) << 16 | type_byte;
}

// Entry-header layout shared by both models.
inline constexpr size_t kEntryDataLengthOffset = 2;
inline constexpr size_t kEntryTypeOffset = 4;
inline constexpr size_t kEntryNameOffset = 5;
inline constexpr size_t kEntryNameSize = 8;
inline constexpr size_t kEntryVersionOffset = 13;
inline constexpr size_t kEntryFlagOffset = 14;
inline constexpr uint8_t kArchivedFlag = 0x80;

// Save and Load of a variable by path (the save replaces the file whole,
// see link/files/file_replace.h).
HRESULT SaveVariableFile(const std::string& path, CCalcVar& var);
HRESULT LoadVariableFile(const std::string& path, CCalcVar& var);

}  // namespace qwlink
