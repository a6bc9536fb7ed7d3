#pragma once
// LinkVar: our host variable class (interface IVar, idl/var.h). A plain
// holder of what a host or a link module puts in: nothing in it knows the
// calculator's types. Hosts create it by its ProgID "LinkVar.LinkVar" from
// the "linkvar" server library; programs that link the code create it
// directly with LinkVar::New().
//
// Threads: one caller at a time, as the link modules borrow a variable for
// one call; a lock keeps a misbehaving host from tearing its fields.
#include <mutex>
#include <string>
#include <vector>

#include "idl/var.h"
#include "platform/files.h"
#include "platform/unknown.h"

class LinkVar final : public platform::ComObject<LinkVar, IVar> {
 public:
  static platform::ComPtr<IVar> New();
  // The object factory's Create (no arguments) beside IVar::Create.
  using ComObject<LinkVar, IVar>::Create;

  HRESULT GetDevice(Bstr* device) override;
  HRESULT GetType(int32_t* type) override;
  HRESULT SetType(int32_t type) override;
  HRESULT GetName(Bstr* name) override;
  HRESULT SetName(const Bstr& name) override;
  HRESULT GetValue(Variant* value) override;
  HRESULT SetValue(const Variant& value) override;
  HRESULT GetDim(int32_t* rows, int32_t* columns) override;
  HRESULT SetDim(int32_t rows, int32_t columns) override;
  HRESULT Create(const Bstr& device, int32_t type, const Bstr& name, const Variant& info, int32_t rows,
                 int32_t columns, int32_t size) override;
  HRESULT IsArray(int32_t* flag) override;
  HRESULT IsNumeric(int32_t* flag) override;
  HRESULT IsEmpty(int32_t* flag) override;
  HRESULT IsComplex(int32_t* flag) override;
  HRESULT GetSize(int32_t* size) override;
  HRESULT SetSize(int32_t size) override;
  HRESULT GetFile(Bstr* path) override;
  HRESULT SetFile(const Bstr& path) override;
  HRESULT GetHandle(int32_t* fd) override;
  HRESULT GetVARTYPE(VARTYPE* type) override;
  HRESULT Copy(IVar* target) override;
  HRESULT CreateWithData(const Bstr& device, int32_t type, const Bstr& name, const Variant& info,
                         int32_t rows, int32_t columns, int32_t size, const uint8_t* raw,
                         int32_t length) override;
  HRESULT GetData(Variant* data) override;
  HRESULT GetDataLength(int32_t* length) override;
  HRESULT CreateEx(const Bstr& device, const Bstr& type_name, const Bstr& name, const Variant& info,
                   int32_t rows, int32_t columns, int32_t size, const uint8_t* bcd,
                   int32_t bcd_size) override;
  HRESULT LockVar() override;
  HRESULT UnlockVar() override;
  HRESULT IsVarLocked(int32_t* locked) override;
  HRESULT SetMemoryType(uint8_t type) override;
  HRESULT GetMemoryType(uint8_t* type) override;
  HRESULT GetProgramType(uint8_t* type) override;
  HRESULT SetProgramType(uint8_t type) override;
  HRESULT SetTag(const Bstr& tag) override;
  HRESULT GetTag(Bstr* tag) override;

  // Late binding by dispatch id 1-34 (idl/var.h): arguments in slot order,
  // a getter's value in `result`. GetDim answers rows in `result` and puts
  // the columns into args[0] when one is given; Copy takes the target as a
  // VT_DISPATCH or VT_UNKNOWN argument; the raw-data methods take their bytes
  // as one VT_ARRAY | VT_UI1 argument in place of pointer and length.
  HRESULT Invoke(int32_t dispid, Variant* args, uint32_t argc, Variant* result) override;

 private:
  template <class T>
  HRESULT Read(T* out, const T& field) const {
    if (!out) return E_POINTER;
    std::lock_guard lock(m_);
    *out = field;
    return S_OK;
  }
  template <class T>
  HRESULT Write(T& field, const T& value) {
    std::lock_guard lock(m_);
    field = value;
    return S_OK;
  }
  HRESULT CreateLocked(const Bstr& device, int32_t type, const Bstr& name, const Variant& info,
                       int32_t rows, int32_t columns, int32_t size);

  mutable std::mutex m_;
  Bstr device_;
  int32_t type_ = 0;
  Bstr name_;
  Variant value_;
  int32_t rows_ = 0;
  int32_t columns_ = 0;
  int32_t size_ = 0;
  Bstr file_;
  platform::UniqueFd file_fd_;  // opened by SetFile; GetHandle hands out new ones
  std::vector<uint8_t> data_;
  Bstr type_name_;  // CreateEx's type name
  int32_t locked_ = 0;
  uint8_t memory_type_ = 0;
  uint8_t program_type_ = 0;
  Bstr tag_;
};
