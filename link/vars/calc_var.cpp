/*
 * Gives calculator variables their default behaviour: it owns copies of the header and data bytes
 * and answers "not implemented" or 0 for value forms a class does not override. SetData writes the
 * new length into the stored header, but SetHeader does not look at the data, so a header set
 * after the data keeps the length it came with. The path functions at the end supply a file to the
 * variable's own Save and Load.
 */
#include "link/vars/calc_var.h"

#include "link/files/file_replace.h"

#include "link/common/link_errors.h"

namespace qwlink {

namespace {
// The full 32-bit total, not the low 16 bits: 65535 data bytes of 255 give 16711425.
uint32_t PlainSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return sum;
}
}  // namespace

CCalcVar::~CCalcVar() {
  // The attachment may refer to the buffers; it goes first.
  m_attachment.reset();
}

HRESULT CCalcVar::LoadImage(const std::string&) { return E_NOTIMPL; }

std::span<const uint8_t> CCalcVar::GetNextHeader(int&) { return GetHeader(); }

HRESULT CCalcVar::SetHeader(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  m_header.assign(bytes.begin(), bytes.end());
  return S_OK;
}

HRESULT CCalcVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  // The length travels in a 16-bit field; a longer buffer would be cut silently.
  if (bytes.size() > 0xFFFF) return LINK_E_NO_DATA;
  m_data.assign(bytes.begin(), bytes.end());
  WriteDataLengthIntoHeader();
  return S_OK;
}

void CCalcVar::WriteDataLengthIntoHeader() {
  // A header too short to hold the field is left alone, so data may be set before there is a
  // header. Otherwise a length of 0x012C is written as 2C 01 at offsets 2 and 3.
  if (m_header.size() < kEntryDataLengthOffset + 2) return;
  m_header[kEntryDataLengthOffset] = static_cast<uint8_t>(m_data.size());
  m_header[kEntryDataLengthOffset + 1] = static_cast<uint8_t>(m_data.size() >> 8);
}

HRESULT CCalcVar::SetBytes(std::span<const uint8_t>) { return E_NOTIMPL; }
HRESULT CCalcVar::SetStrings(std::span<const std::string>) { return E_NOTIMPL; }
HRESULT CCalcVar::SetMatrix(std::span<const double>, uint32_t, uint32_t) { return E_NOTIMPL; }
HRESULT CCalcVar::SetComplex(double, double) { return E_NOTIMPL; }
HRESULT CCalcVar::SetList(std::span<const double>) { return E_NOTIMPL; }
HRESULT CCalcVar::SetReal(double) { return E_NOTIMPL; }
HRESULT CCalcVar::SetPicture(const VarBitmap*) { return E_NOTIMPL; }
HRESULT CCalcVar::SetText(OptText) { return E_NOTIMPL; }

// These defaults leave the output arguments as they were, so a caller must go by the 0.
uint32_t CCalcVar::GetBytes(std::vector<uint8_t>&) const { return 0; }
uint32_t CCalcVar::GetStrings(std::vector<std::string>&) const { return 0; }
uint32_t CCalcVar::GetMatrix(std::vector<double>&, uint32_t&, uint32_t&) const { return 0; }
uint32_t CCalcVar::GetComplex(double (&)[2]) const { return 0; }
uint32_t CCalcVar::GetList(std::vector<double>&, uint32_t&) const { return 0; }
uint32_t CCalcVar::GetReal(double&) const { return 0; }
uint32_t CCalcVar::GetPicture(VarBitmap&) const { return 0; }
uint32_t CCalcVar::GetText(std::string&) const { return 0; }

// Changes the field only; CFileVar's override also writes the flag into the header.
HRESULT CCalcVar::SetMemoryType(uint8_t flag) {
  m_memoryType = flag;
  return S_OK;
}

HRESULT CCalcVar::SetValueForm(uint8_t form) {
  m_valueForm = form;
  return S_OK;
}

HRESULT CCalcVar::SetAttachment(std::unique_ptr<VarAttachment> attachment) {
  // Ownership moves here and the previous attachment is destroyed; passing null just drops it.
  m_attachment = std::move(attachment);
  return S_OK;
}

HRESULT CCalcVar::Lock() {
  // A flag, not a count: one Unlock ends any number of Locks.
  m_lockFlag = 1;
  return S_OK;
}

HRESULT CCalcVar::Unlock() {
  m_lockFlag = 0;
  return S_OK;
}

uint32_t CCalcVar::HeaderSum() const { return PlainSum(m_header); }
uint32_t CCalcVar::DataSum() const { return PlainSum(m_data); }

HRESULT SaveVariableFile(const std::string& path, CCalcVar& var) {
  return ReplaceFileWith(path, [&](VarFileHandle& f) { return var.Save(f); });
}

HRESULT LoadVariableFile(const std::string& path, CCalcVar& var) {
  std::unique_ptr<FdFile> file;
  HRESULT hr = FdFile::OpenForRead(path, platform::UserFile::kVariableFile, file);
  // A file that cannot be opened leaves the variable untouched.
  if (FAILED(hr)) return hr;
  return var.Load(*file);
}

}  // namespace qwlink
