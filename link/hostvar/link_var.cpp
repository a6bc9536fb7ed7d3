/*
 * Keeps the description of one variable, its raw bytes, and the file it is tied to, with the
 * fields guarded by the mutex m_. Create and CreateWithData replace the description and the bytes
 * together, while the setters change single fields. SetFile stores a path and tries to open it,
 * and GetHandle later hands out fresh descriptors for that file. Copy takes a snapshot of the
 * fields and replays it on another IVar through its public calls.
 */
#include "link/hostvar/link_var.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/errorinfo.h"

namespace {

using platform::Bstr;
using platform::Variant;

// "Empty" stands for a text that was never set (or set null or empty).
Bstr OrEmptyWord(const Bstr& text) { return text.IsNullOrEmpty() ? Bstr(kIVarEmptyText) : text; }

// Among arrays just those of doubles count: VT_ARRAY | VT_R8 passes, VT_ARRAY | VT_I4 does not.
bool IsNumericType(VARTYPE vt) { return vt == VT_R8 || vt == VT_I4 || vt == VT_UI1 || vt == (VT_ARRAY | VT_R8); }

}  // namespace

platform::ComPtr<IVar> LinkVar::New() {
  // ComObject's Create, not IVar::Create.
  return platform::ComPtr<IVar>::Attach(ComObject<LinkVar, IVar>::Create().Detach());
}

HRESULT LinkVar::GetDevice(Bstr* device) { return Read(device, device_); }

HRESULT LinkVar::GetType(int32_t* type) { return Read(type, type_); }

HRESULT LinkVar::SetType(int32_t type) { return Write(type_, type); }

// An unset name comes back as the placeholder word, not as an empty string. Code that needs the
// real content must read name_ itself, as Copy does, or the placeholder would be stored as a name.
HRESULT LinkVar::GetName(Bstr* name) {
  if (!name) return E_POINTER;
  std::lock_guard lock(m_);
  *name = OrEmptyWord(name_);
  return S_OK;
}

HRESULT LinkVar::SetName(const Bstr& name) { return Write(name_, name); }

HRESULT LinkVar::GetValue(Variant* value) { return Read(value, value_); }

HRESULT LinkVar::SetValue(const Variant& value) { return Write(value_, value); }

// Both pointers are checked before either is written, and both numbers are read under one lock, so
// a SetDim on another thread cannot leave the caller with rows from one call and columns from the
// other.
HRESULT LinkVar::GetDim(int32_t* rows, int32_t* columns) {
  if (!rows || !columns) return E_POINTER;
  std::lock_guard lock(m_);
  *rows = rows_;
  *columns = columns_;
  return S_OK;
}

HRESULT LinkVar::SetDim(int32_t rows, int32_t columns) {
  std::lock_guard lock(m_);
  rows_ = rows;
  columns_ = columns;
  return S_OK;
}

// Takes no lock, so the caller must hold m_. It leaves data_ alone, which is why both callers set
// the bytes first. The file, tag, lock flag, memory type and program type also keep their values.
HRESULT LinkVar::CreateLocked(const Bstr& device, int32_t type, const Bstr& name, const Variant& info,
                              int32_t rows, int32_t columns, int32_t size) {
  device_ = device;
  type_ = type;
  name_ = name;
  value_ = info;
  rows_ = rows;
  columns_ = columns;
  size_ = size;
  return S_OK;
}

HRESULT LinkVar::Create(const Bstr& device, int32_t type, const Bstr& name, const Variant& info, int32_t rows,
                        int32_t columns, int32_t size) {
  std::lock_guard lock(m_);
  // Without this the bytes of an earlier CreateWithData would stay attached to the new
  // description.
  data_.clear();
  return CreateLocked(device, type, name, info, rows, columns, size);
}

// VT_ARRAY is a flag bit joined to the element type, so it is tested with a mask; comparing for
// equality would miss VT_ARRAY | VT_R8.
HRESULT LinkVar::IsArray(int32_t* flag) {
  if (!flag) return E_POINTER;
  std::lock_guard lock(m_);
  *flag = (value_.Type() & VT_ARRAY) ? 1 : 0;
  return S_OK;
}

HRESULT LinkVar::IsNumeric(int32_t* flag) {
  if (!flag) return E_POINTER;
  std::lock_guard lock(m_);
  *flag = IsNumericType(value_.Type()) ? 1 : 0;
  return S_OK;
}

// Looks at the value alone: a variable that holds raw bytes but has an empty value still gives 1.
HRESULT LinkVar::IsEmpty(int32_t* flag) {
  if (!flag) return E_POINTER;
  std::lock_guard lock(m_);
  *flag = value_.IsEmpty() ? 1 : 0;
  return S_OK;
}

// Decided by the type code, not by what the value holds, so SetType alone can change the answer.
HRESULT LinkVar::IsComplex(int32_t* flag) {
  if (!flag) return E_POINTER;
  std::lock_guard lock(m_);
  *flag = (type_ == QW_ComplexNum || type_ == QW_ComplexList || type_ == QW_ComplexMatrix ||
           type_ == QW_ComplexVector)
              ? 1
              : 0;
  return S_OK;
}

HRESULT LinkVar::GetSize(int32_t* size) { return Read(size, size_); }

HRESULT LinkVar::SetSize(int32_t size) { return Write(size_, size); }

HRESULT LinkVar::GetFile(Bstr* path) {
  if (!path) return E_POINTER;
  std::lock_guard lock(m_);
  *path = OrEmptyWord(file_);
  return S_OK;
}

// The file is opened here, so GetHandle reaches the file that was named now
// even if the name is later given to another one. A path that does not exist
// yet (a file a link module is about to write), or that names no disk file,
// is kept all the same; GetHandle says what is wrong with it.
HRESULT LinkVar::SetFile(const Bstr& path) {
  std::lock_guard lock(m_);
  file_ = path;
  // The old descriptor has to go even when the new path cannot be opened. GetHandle opens by name
  // just when file_fd_ is empty, and would otherwise keep serving the previous file.
  file_fd_.Reset();
  if (path.IsNullOrEmpty()) return S_OK;
  // Opened now when it can be; a failure is GetHandle's to report (above).
  static_cast<void>(platform::OpenForReading(path.Str(), platform::UserFile::kLinkFile, &file_fd_));
  return S_OK;
}

// A new open file description, not a dup: a dup would share the offset, so a
// second reader would start where the first one stopped.
HRESULT LinkVar::GetHandle(int32_t* fd) {
  if (!fd) return E_POINTER;
  *fd = -1;
  std::lock_guard lock(m_);
  // Reached with no descriptor when SetFile could not open the path, for instance because the file
  // was not there yet. A successful open here is kept, so later calls stay with this same file.
  if (!file_fd_) {
    if (file_.IsNullOrEmpty()) return E_FAIL;
    const platform::Result st = platform::OpenForReading(file_.Str(), platform::UserFile::kLinkFile, &file_fd_);
    if (!st.ok()) {
      platform::SetErrorDescription(st.message());
      if (st.code() == EISDIR || st.code() == EINVAL) return STG_E_NOTFILEBASEDSTORAGE;
      return st.code() == EFBIG ? E_OUTOFMEMORY : platform::HresultFromErrno(st.code());
    }
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file_fd_.Get());
  // Opening the /proc entry reaches the file behind the descriptor without looking up the stored
  // path again. The object keeps no record of the new descriptor, so closing it is up to the
  // caller.
  int fresh = ::open(self, O_RDONLY | O_CLOEXEC);
  if (fresh < 0) {
    // Without /proc: a duplicate moved to the start.
    fresh = ::fcntl(file_fd_.Get(), F_DUPFD_CLOEXEC, 0);
    if (fresh < 0) return platform::HresultFromErrno(errno);
    ::lseek(fresh, 0, SEEK_SET);
  }
  *fd = fresh;
  return S_OK;
}

HRESULT LinkVar::GetVARTYPE(VARTYPE* type) {
  if (!type) return E_POINTER;
  std::lock_guard lock(m_);
  *type = value_.Type();
  return S_OK;
}

// The fields are gathered under this object's lock, which is released before the target is called.
// Holding it longer could deadlock two objects being copied into each other at the same time, each
// waiting for the other's lock.
HRESULT LinkVar::Copy(IVar* target) {
  if (!target) return E_POINTER;
  if (target == static_cast<IVar*>(this)) return S_OK;
  Bstr device, name, file, tag;
  Variant value;
  int32_t type, rows, columns, size, locked;
  uint8_t memory, program;
  std::vector<uint8_t> data;
  {
    std::lock_guard lock(m_);
    device = device_, name = name_, file = file_, tag = tag_, value = value_;
    type = type_, rows = rows_, columns = columns_, size = size_, locked = locked_;
    memory = memory_type_, program = program_type_;
    data = data_;
  }
  // Without raw bytes the plain Create is enough, and on a LinkVar target it also clears bytes
  // left from before.
  HRESULT hr = data.empty()
                   ? target->Create(device, type, name, value, rows, columns, size)
                   : target->CreateWithData(device, type, name, value, rows, columns, size, data.data(),
                                            static_cast<int32_t>(data.size()));
  if (FAILED(hr)) return hr;
  target->SetFile(file);
  target->SetTag(tag);
  target->SetMemoryType(memory);
  target->SetProgramType(program);
  // The lock flag is carried over last, once the other fields have been handed to the target, and
  // its result becomes the result of the copy.
  return locked ? target->LockVar() : target->UnlockVar();
}

// The arguments are checked before anything is stored, so a refused call leaves the variable as it
// was. A null `raw` is accepted with length 0 and gives empty data. The bytes are copied, so the
// caller may free its buffer afterwards.
HRESULT LinkVar::CreateWithData(const Bstr& device, int32_t type, const Bstr& name, const Variant& info,
                                int32_t rows, int32_t columns, int32_t size, const uint8_t* raw,
                                int32_t length) {
  if (length < 0) return E_INVALIDARG;
  if (length > 0 && !raw) return E_POINTER;
  std::lock_guard lock(m_);
  data_.assign(raw, raw + length);
  return CreateLocked(device, type, name, info, rows, columns, size);
}

// With no bytes stored the result is an empty Variant, not an array of length zero.
HRESULT LinkVar::GetData(Variant* data) {
  if (!data) return E_POINTER;
  std::lock_guard lock(m_);
  *data = data_.empty() ? Variant() : Variant(platform::SafeArray::FromBytes(data_));
  return S_OK;
}

// The cast cannot overflow, because data_ is filled from an int32_t length in CreateWithData.
HRESULT LinkVar::GetDataLength(int32_t* length) {
  if (!length) return E_POINTER;
  std::lock_guard lock(m_);
  *length = static_cast<int32_t>(data_.size());
  return S_OK;
}

// The type arrives as a name here, so the numeric type_ is passed through unchanged. The name is
// stored after CreateWithData has accepted the bytes; a negative length or a null pointer leaves
// the former type name in place.
HRESULT LinkVar::CreateEx(const Bstr& device, const Bstr& type_name, const Bstr& name, const Variant& info,
                          int32_t rows, int32_t columns, int32_t size, const uint8_t* bcd, int32_t bcd_size) {
  HRESULT hr = CreateWithData(device, type_, name, info, rows, columns, size, bcd, bcd_size);
  if (SUCCEEDED(hr)) {
    std::lock_guard lock(m_);
    type_name_ = type_name;
  }
  return hr;
}

HRESULT LinkVar::LockVar() { return Write(locked_, int32_t{1}); }
HRESULT LinkVar::UnlockVar() { return Write(locked_, int32_t{0}); }

HRESULT LinkVar::IsVarLocked(int32_t* locked) { return Read(locked, locked_); }

HRESULT LinkVar::SetMemoryType(uint8_t type) { return Write(memory_type_, type); }

HRESULT LinkVar::GetMemoryType(uint8_t* type) { return Read(type, memory_type_); }

HRESULT LinkVar::GetProgramType(uint8_t* type) { return Read(type, program_type_); }

HRESULT LinkVar::SetProgramType(uint8_t type) { return Write(program_type_, type); }

HRESULT LinkVar::SetTag(const Bstr& tag) { return Write(tag_, tag); }

// As with GetName, an unset tag reads as the placeholder word.
HRESULT LinkVar::GetTag(Bstr* tag) {
  if (!tag) return E_POINTER;
  std::lock_guard lock(m_);
  *tag = OrEmptyWord(tag_);
  return S_OK;
}
