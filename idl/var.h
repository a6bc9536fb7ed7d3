#pragma once
// The host variable: how host programs and Calcdbg hand a calculator variable
// to a link module. The link modules only call it, borrowing the object for
// one call; `LinkVar` (link/hostvar) is our implementation.
//
// What callers rely on:
//  - Type: a qw_data_types value. Name: the variable's name; "Empty" when
//    none is set. Tag: a free text (a variable file's comment); "Empty" or
//    empty means none.
//  - File: GetFile answers "Empty" exactly when no file is set. After SetFile
//    on an existing file, GetHandle hands out a new readable descriptor at
//    the file's start; the caller owns it and closes it. Every GetHandle is a
//    descriptor of its own (its own offset), so reading one never moves
//    another.
//  - Value, VARTYPE, dimensions and size per type as the value conversion
//    (link/convert/var_convert.h) builds and reads them.
//  - Memory type: 0x80 archived, 0 RAM. LockVar marks a protected program.
//  - Texts are 8-bit (Latin-1) bytes, carried unchanged.
#include <cstdint>

#include "platform/bstr.h"
#include "platform/dispatch.h"
#include "platform/guid.h"
#include "platform/variant.h"

// The link type library's calculator data types. Values 56-58 differ between
// the two modules' libraries: the main model's library ends at 56 (also its
// ID list); the second model's names 56 the ID list, 57 the categorical list
// and moves the end to 58, which its conversions use for protected programs.
enum qw_data_types : int32_t {
  QW_Null = 0,
  QW_All = 1,
  QW_AppVariable = 2,
  QW_AssemblyProgram = 3,
  QW_BackupImage = 4,
  QW_BaseCode = 5,
  QW_ComplexList = 6,
  QW_ComplexMatrix = 7,
  QW_ComplexNum = 8,
  QW_ComplexVector = 9,
  QW_DataObject = 10,
  QW_DiffEqGdb = 11,
  QW_DiffEqRange = 12,
  QW_Equation = 13,
  QW_Expression = 14,
  QW_ExpressionList = 15,
  QW_ExpressionMatrix = 16,
  QW_FlashApp = 17,
  QW_Function = 18,
  QW_Gdb = 19,
  QW_GeometryFigure = 20,
  QW_GeometryMacro = 21,
  QW_Group = 22,
  QW_NativeFunction = 23,
  QW_ParametricGdb = 24,
  QW_ParametricRange = 25,
  QW_Picture = 26,
  QW_Program = 27,
  QW_PolarGdb = 28,
  QW_PolarRange = 29,
  QW_RealList = 30,
  QW_RealMatrix = 31,
  QW_RealNum = 32,
  QW_RealVector = 33,
  QW_String = 34,
  QW_TableSetup = 35,
  QW_TextObject = 36,
  QW_UserZoomWin = 37,
  QW_WindowRange = 38,
  QW_FlashCertificate = 39,
  QW_Datatype = 40,
  QW_ScreenShot = 41,
  QW_Folder = 42,
  QW_GXProgram = 43,
  QW_LBXFlashApp = 44,
  QW_Sample = 45,
  QW_List = 46,
  QW_GXSupPgm = 47,
  QW_GXSupApp = 48,
  QW_GXStrTbl = 49,
  QW_GXDatTbl = 50,
  QW_GXSetup = 51,
  QW_GXFlash = 52,
  QW_Constant = 53,
  QW_Fraction = 54,
  QW_UnitFraction = 55,
  QW_Last = 56,
  QW_IDList = 56,
  QW_CategoricalList = 57,
  QW_K3Last = 58,  // the second model's QW_Last; its protected programs
};

// {5A0C3E71-2D4B-4C8E-B1F0-4C1A7E5D0101}
inline constexpr IID IID_IVar{0x5A0C3E71, 0x2D4B, 0x4C8E, {0xB1, 0xF0, 0x4C, 0x1A, 0x7E, 0x5D, 0x01, 0x01}};
// {5A0C3E71-2D4B-4C8E-B1F0-4C1A7E5D0102}
inline constexpr CLSID CLSID_LinkVar{0x5A0C3E71, 0x2D4B, 0x4C8E, {0xB1, 0xF0, 0x4C, 0x1A, 0x7E, 0x5D, 0x01, 0x02}};
inline constexpr const char* kLinkVarProgId = "LinkVar.LinkVar";
inline constexpr const char* kLinkVarProgIdVersion = "LinkVar.LinkVar.1";
// GetName, GetFile and GetTag answer this when nothing is set.
inline constexpr const char* kIVarEmptyText = "Empty";

// Dispatch ids 1-34, in slot order.
enum IVarDispId : int32_t {
  DISPID_IVAR_GETDEVICE = 1, DISPID_IVAR_GETTYPE, DISPID_IVAR_SETTYPE, DISPID_IVAR_GETNAME,
  DISPID_IVAR_SETNAME, DISPID_IVAR_GETVALUE, DISPID_IVAR_SETVALUE, DISPID_IVAR_GETDIM,
  DISPID_IVAR_SETDIM, DISPID_IVAR_CREATE, DISPID_IVAR_ISARRAY, DISPID_IVAR_ISNUMERIC,
  DISPID_IVAR_ISEMPTY, DISPID_IVAR_ISCOMPLEX, DISPID_IVAR_GETSIZE, DISPID_IVAR_SETSIZE,
  DISPID_IVAR_GETFILE, DISPID_IVAR_SETFILE, DISPID_IVAR_GETHANDLE, DISPID_IVAR_GETVARTYPE,
  DISPID_IVAR_COPY, DISPID_IVAR_CREATEWITHDATA, DISPID_IVAR_GETDATA, DISPID_IVAR_GETDATALENGTH,
  DISPID_IVAR_CREATEEX, DISPID_IVAR_LOCKVAR, DISPID_IVAR_UNLOCKVAR, DISPID_IVAR_ISVARLOCKED,
  DISPID_IVAR_SETMEMORYTYPE, DISPID_IVAR_GETMEMORYTYPE, DISPID_IVAR_GETPROGRAMTYPE,
  DISPID_IVAR_SETPROGRAMTYPE, DISPID_IVAR_SETTAG, DISPID_IVAR_GETTAG,
};

struct IVar : IDispatch {
  static constexpr IID iid = IID_IVar;
  using Bstr = platform::Bstr;
  using Variant = platform::Variant;

  virtual HRESULT GetDevice(Bstr* device) = 0;
  virtual HRESULT GetType(int32_t* type) = 0;
  virtual HRESULT SetType(int32_t type) = 0;
  virtual HRESULT GetName(Bstr* name) = 0;
  virtual HRESULT SetName(const Bstr& name) = 0;
  virtual HRESULT GetValue(Variant* value) = 0;
  virtual HRESULT SetValue(const Variant& value) = 0;
  virtual HRESULT GetDim(int32_t* rows, int32_t* columns) = 0;
  virtual HRESULT SetDim(int32_t rows, int32_t columns) = 0;
  // Fills the whole object: device text, type, name, value, rows, columns, size.
  virtual HRESULT Create(const Bstr& device, int32_t type, const Bstr& name, const Variant& info,
                         int32_t rows, int32_t columns, int32_t size) = 0;
  virtual HRESULT IsArray(int32_t* flag) = 0;
  virtual HRESULT IsNumeric(int32_t* flag) = 0;
  virtual HRESULT IsEmpty(int32_t* flag) = 0;
  virtual HRESULT IsComplex(int32_t* flag) = 0;
  virtual HRESULT GetSize(int32_t* size) = 0;
  virtual HRESULT SetSize(int32_t size) = 0;
  virtual HRESULT GetFile(Bstr* path) = 0;
  virtual HRESULT SetFile(const Bstr& path) = 0;
  // A new descriptor of the file at offset 0; the caller closes it.
  virtual HRESULT GetHandle(int32_t* fd) = 0;
  virtual HRESULT GetVARTYPE(VARTYPE* type) = 0;
  // Copies this object's whole content into `target`.
  virtual HRESULT Copy(IVar* target) = 0;
  virtual HRESULT CreateWithData(const Bstr& device, int32_t type, const Bstr& name, const Variant& info,
                                 int32_t rows, int32_t columns, int32_t size, const uint8_t* raw,
                                 int32_t length) = 0;
  // The raw data bytes as VT_ARRAY | VT_UI1 (VT_EMPTY when there are none).
  virtual HRESULT GetData(Variant* data) = 0;
  virtual HRESULT GetDataLength(int32_t* length) = 0;
  // As Create with the type given by name ("Real", ...) and the value's BCD bytes.
  virtual HRESULT CreateEx(const Bstr& device, const Bstr& type_name, const Bstr& name, const Variant& info,
                           int32_t rows, int32_t columns, int32_t size, const uint8_t* bcd,
                           int32_t bcd_size) = 0;
  virtual HRESULT LockVar() = 0;
  virtual HRESULT UnlockVar() = 0;
  virtual HRESULT IsVarLocked(int32_t* locked) = 0;
  virtual HRESULT SetMemoryType(uint8_t type) = 0;
  virtual HRESULT GetMemoryType(uint8_t* type) = 0;
  virtual HRESULT GetProgramType(uint8_t* type) = 0;
  virtual HRESULT SetProgramType(uint8_t type) = 0;
  virtual HRESULT SetTag(const Bstr& tag) = 0;
  virtual HRESULT GetTag(Bstr* tag) = 0;

 protected:
  ~IVar() = default;
};
