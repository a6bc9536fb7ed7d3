// LinkVar's late binding: each dispatch id unpacks its arguments from
// variants and calls the method of the same slot.
#include "link/hostvar/link_var.h"

namespace {

using platform::Bstr;
using platform::Variant;

// Widens a byte to int32_t but converts nothing else, so a VT_R8 holding 2.0 is refused. A slot
// past argc gives the same false as a wrong type, and `out` is written only on success.
bool ArgI4(const Variant* args, uint32_t argc, uint32_t i, int32_t* out) {
  if (i >= argc) return false;
  if (const int32_t* v = args[i].AsI4()) { *out = *v; return true; }
  if (const uint8_t* v = args[i].AsUi1()) { *out = *v; return true; }
  return false;
}

// A null or empty variant reads as an empty text, so a host may pass either for a text it does not
// have. A slot past argc is still refused.
bool ArgText(const Variant* args, uint32_t argc, uint32_t i, Bstr* out) {
  if (i >= argc) return false;
  if (const Bstr* v = args[i].AsBstr()) { *out = *v; return true; }
  if (args[i].Type() == VT_NULL || args[i].IsEmpty()) { *out = Bstr(); return true; }
  return false;
}

// The span borrows the array's bytes, so it may be used only while the argument stays in place. A
// missing slot or one that holds no array gives an empty span, not an error.
std::span<const uint8_t> ArgBytes(const Variant* args, uint32_t argc, uint32_t i) {
  if (i >= argc) return {};
  const platform::SafeArray* a = args[i].AsArray();
  return a ? a->Bytes() : std::span<const uint8_t>{};
}

}  // namespace

// Each case unpacks its arguments before it calls the method, so a mismatch changes no field. The
// three answer helpers read into a local and write `result` only on success; GetValue and GetData
// are handed `result` itself and fill it directly.
HRESULT LinkVar::Invoke(int32_t dispid, Variant* args, uint32_t argc, Variant* result) {
  Variant ignored;
  // Setters are often called without a result. The scratch variant lets every case below write
  // through `result` without a null check.
  if (!result) result = &ignored;
  if (argc > 0 && !args) return E_POINTER;
  int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;
  Bstr t1, t2, t3;
  auto answer_text = [&](HRESULT (LinkVar::*get)(Bstr*)) {
    Bstr out;
    HRESULT hr = (this->*get)(&out);
    if (SUCCEEDED(hr)) *result = Variant(out);
    return hr;
  };
  auto answer_i4 = [&](HRESULT (LinkVar::*get)(int32_t*)) {
    int32_t out = 0;
    HRESULT hr = (this->*get)(&out);
    if (SUCCEEDED(hr)) *result = Variant(out);
    return hr;
  };
  // The byte stays a VT_UI1, which ArgI4 accepts, so a host can pass the answer of GetMemoryType
  // straight back to SetMemoryType.
  auto answer_byte = [&](HRESULT (LinkVar::*get)(uint8_t*)) {
    uint8_t out = 0;
    HRESULT hr = (this->*get)(&out);
    if (SUCCEEDED(hr)) *result = Variant::Ui1(out);
    return hr;
  };
  // Create's seven arguments: device, type, name, info, rows, columns, size.
  auto create_args = [&]() {
    // Stops at the first slot that does not fit. Slot 3, the info, is only checked for presence,
    // because it is passed on as a variant of whatever type it has. Afterwards t1 is the device,
    // i1 the type, t2 the name, and i2, i3 and i4 the rows, columns and size.
    return ArgText(args, argc, 0, &t1) && ArgI4(args, argc, 1, &i1) && ArgText(args, argc, 2, &t2) &&
           argc > 3 && ArgI4(args, argc, 4, &i2) && ArgI4(args, argc, 5, &i3) && ArgI4(args, argc, 6, &i4);
  };
  switch (dispid) {
    case DISPID_IVAR_GETDEVICE: return answer_text(&LinkVar::GetDevice);
    case DISPID_IVAR_GETTYPE: return answer_i4(&LinkVar::GetType);
    case DISPID_IVAR_SETTYPE: return ArgI4(args, argc, 0, &i1) ? SetType(i1) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_GETNAME: return answer_text(&LinkVar::GetName);
    case DISPID_IVAR_SETNAME: return ArgText(args, argc, 0, &t1) ? SetName(t1) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_GETVALUE: return GetValue(result);
    case DISPID_IVAR_SETVALUE: return argc >= 1 ? SetValue(args[0]) : DISP_E_BADPARAMCOUNT;
    case DISPID_IVAR_GETDIM: {
      HRESULT hr = GetDim(&i1, &i2);
      if (SUCCEEDED(hr)) {
        *result = Variant(i1);
        // Here args is written as well as read: for 4 rows and 2 columns `result` gets 4 and
        // args[0] gets 2. Without an argument the call still succeeds and answers the rows alone.
        if (argc >= 1) args[0] = Variant(i2);
      }
      return hr;
    }
    case DISPID_IVAR_SETDIM:
      return ArgI4(args, argc, 0, &i1) && ArgI4(args, argc, 1, &i2) ? SetDim(i1, i2) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_CREATE:
      // The cast names the interface's Create, as the class also brings the object factory's
      // Create into scope.
      return create_args() ? static_cast<IVar*>(this)->Create(t1, i1, t2, args[3], i2, i3, i4) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_ISARRAY: return answer_i4(&LinkVar::IsArray);
    case DISPID_IVAR_ISNUMERIC: return answer_i4(&LinkVar::IsNumeric);
    case DISPID_IVAR_ISEMPTY: return answer_i4(&LinkVar::IsEmpty);
    case DISPID_IVAR_ISCOMPLEX: return answer_i4(&LinkVar::IsComplex);
    case DISPID_IVAR_GETSIZE: return answer_i4(&LinkVar::GetSize);
    case DISPID_IVAR_SETSIZE: return ArgI4(args, argc, 0, &i1) ? SetSize(i1) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_GETFILE: return answer_text(&LinkVar::GetFile);
    case DISPID_IVAR_SETFILE: return ArgText(args, argc, 0, &t1) ? SetFile(t1) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_GETHANDLE: return answer_i4(&LinkVar::GetHandle);
    case DISPID_IVAR_GETVARTYPE: {
      VARTYPE vt = VT_EMPTY;
      HRESULT hr = GetVARTYPE(&vt);
      if (SUCCEEDED(hr)) *result = Variant(static_cast<int32_t>(vt));
      return hr;
    }
    case DISPID_IVAR_COPY: {
      if (argc < 1) return DISP_E_BADPARAMCOUNT;
      IUnknown* unk = args[0].AsDispatch();
      if (!unk) unk = args[0].AsUnknown();
      if (!unk) return DISP_E_TYPEMISMATCH;
      // Holds the reference that QueryInterface adds until Copy has returned. The target may be
      // any object that answers to IVar, not only a LinkVar.
      platform::ComPtr<IVar> target;
      HRESULT hr = unk->QueryInterface(IVar::iid, target.PutVoid());
      return FAILED(hr) ? hr : Copy(target.Get());
    }
    case DISPID_IVAR_CREATEWITHDATA: {
      if (!create_args()) return DISP_E_TYPEMISMATCH;
      // The eighth argument is optional: with seven, the method gets a length of 0.
      std::span<const uint8_t> raw = ArgBytes(args, argc, 7);
      return CreateWithData(t1, i1, t2, args[3], i2, i3, i4, raw.data(), static_cast<int32_t>(raw.size()));
    }
    case DISPID_IVAR_GETDATA: return GetData(result);
    case DISPID_IVAR_GETDATALENGTH: return answer_i4(&LinkVar::GetDataLength);
    case DISPID_IVAR_CREATEEX: {
      // Slot 1 is the type's name here, not its number, so create_args does not fit. The name of
      // the type goes to t3, and t2 still holds the variable's name.
      if (!(ArgText(args, argc, 0, &t1) && ArgText(args, argc, 1, &t3) && ArgText(args, argc, 2, &t2) &&
            argc > 3 && ArgI4(args, argc, 4, &i2) && ArgI4(args, argc, 5, &i3) && ArgI4(args, argc, 6, &i4)))
        return DISP_E_TYPEMISMATCH;
      std::span<const uint8_t> bcd = ArgBytes(args, argc, 7);
      return CreateEx(t1, t3, t2, args[3], i2, i3, i4, bcd.data(), static_cast<int32_t>(bcd.size()));
    }
    case DISPID_IVAR_LOCKVAR: return LockVar();
    case DISPID_IVAR_UNLOCKVAR: return UnlockVar();
    case DISPID_IVAR_ISVARLOCKED: return answer_i4(&LinkVar::IsVarLocked);
    case DISPID_IVAR_SETMEMORYTYPE:
      return ArgI4(args, argc, 0, &i1) ? SetMemoryType(static_cast<uint8_t>(i1)) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_GETMEMORYTYPE: return answer_byte(&LinkVar::GetMemoryType);
    case DISPID_IVAR_GETPROGRAMTYPE: return answer_byte(&LinkVar::GetProgramType);
    case DISPID_IVAR_SETPROGRAMTYPE:
      return ArgI4(args, argc, 0, &i1) ? SetProgramType(static_cast<uint8_t>(i1)) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_SETTAG: return ArgText(args, argc, 0, &t1) ? SetTag(t1) : DISP_E_TYPEMISMATCH;
    case DISPID_IVAR_GETTAG: return answer_text(&LinkVar::GetTag);
    default: return DISP_E_MEMBERNOTFOUND;
  }
}
