// The link object's late binding: each interface's dispatch ids (slot order
// from 1) unpack their arguments from variants and call the method of the
// same slot.
// Out-arguments are written back into their argument variants; a method with
// one out-argument also gives it as the result.
#include "link/object/link_object.h"

namespace qwlink {

namespace {

using platform::Bstr;
using platform::Variant;

bool ArgI4(const Variant* args, uint32_t argc, uint32_t i, int32_t* out) {
  if (i >= argc) return false;
  if (const int32_t* v = args[i].AsI4()) return *out = *v, true;
  if (const uint8_t* v = args[i].AsUi1()) return *out = *v, true;
  return false;
}

bool ArgText(const Variant* args, uint32_t argc, uint32_t i, Bstr* out) {
  if (i >= argc) return false;
  if (const Bstr* v = args[i].AsBstr()) return *out = *v, true;
  if (args[i].Type() == VT_NULL || args[i].IsEmpty()) return *out = Bstr(), true;
  return false;
}

// The interface an argument carries, with a reference for the caller; null
// for a null or empty argument.
template <class I>
HRESULT ArgInterface(const Variant* args, uint32_t argc, uint32_t i, ComPtr<I>* out) {
  if (i >= argc) return DISP_E_BADPARAMCOUNT;
  IUnknown* unk = args[i].AsDispatch() ? args[i].AsDispatch() : args[i].AsUnknown();
  if (!unk) return args[i].IsEmpty() || args[i].Type() == VT_NULL || args[i].Type() == VT_DISPATCH ||
                        args[i].Type() == VT_UNKNOWN
                    ? S_OK
                    : DISP_E_TYPEMISMATCH;
  return unk->QueryInterface(I::iid, out->PutVoid());
}

}  // namespace

HRESULT CLinkObject::InvokeThrough(const IID& iid, int32_t dispid, Variant* args, uint32_t argc, Variant* result) {
  Variant ignored;
  if (!result) result = &ignored;
  if (argc > 0 && !args) return E_POINTER;
  if (iid == IID_ILink) return InvokeLink(dispid, args, argc, result);
  if (iid == IID_ILink2) return InvokeLink2(dispid, args, argc, result);
  // The classroom-network and log methods do nothing; AdviseUser still
  // answers whether the object is privileged.
  if (iid == IID_IVarkelLink && dispid == 1) return AdviseUser(nullptr);
  if (dispid >= 1 && dispid <= 3) return S_OK;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT CLinkObject::InvokeLink2(int32_t dispid, Variant* args, uint32_t argc, Variant* result) {
  if (dispid == 1) {
    ComPtr<IVar> v;
    const HRESULT hr = ArgInterface(args, argc, 0, &v);
    return FAILED(hr) ? hr : DeleteVariable(v.Get());
  }
  if (dispid != 2) return DISP_E_MEMBERNOTFOUND;
  // Every result the direct call writes is written back into the argument
  // of its slot, where the caller passed one; the others stay as they were.
  // productXML is asked for when the caller passed its place (all 17).
  DeviceInfoOutputs out;
  const HRESULT hr = DeviceInfoOutputsOf(argc >= 17, out);
  const auto put = [&](uint32_t i, const auto& value) {
    if (i < argc && value) args[i] = Variant(*value);
  };
  put(0, out.OSVersion);
  put(1, out.BIOSVersion);
  put(2, out.batterLowLink);
  put(3, out.hdwrRevision);
  put(4, out.languagePrimary);
  put(5, out.languageSub);
  put(6, out.productID);
  put(7, out.memAvailable);
  put(8, out.deviceCode);
  put(9, out.unitBusy);
  put(10, out.OSPresent);
  put(11, out.supportsRDI);
  put(12, out.supportsAppDnld);
  put(13, out.batteryLowOS);
  put(14, out.onHomescreen);
  put(15, out.ramPresent);
  put(16, out.productXML);
  if (SUCCEEDED(hr) && out.OSVersion) *result = Variant(*out.OSVersion);
  return hr;
}

HRESULT CLinkObject::InvokeLink(int32_t dispid, Variant* args, uint32_t argc, Variant* result) {
  int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;
  Bstr t1;
  auto with_var = [&](HRESULT (CLinkObject::*call)(IVar*)) {
    ComPtr<IVar> v;
    const HRESULT hr = ArgInterface(args, argc, 0, &v);
    return FAILED(hr) ? hr : (this->*call)(v.Get());
  };
  switch (dispid) {
    case DISPID_ILINK_ADVISESTREAM:
      if (!ArgI4(args, argc, 0, &i1) || !ArgText(args, argc, 1, &t1)) return DISP_E_TYPEMISMATCH;
      return AdviseStream(i1, t1);
    case DISPID_ILINK_GETSTATUS: {
      Bstr name, tag;
      int32_t free_mem = 0, elements = 0;
      Variant dir;
      // Only the places the caller passed are asked for.
      const bool full = argc >= 4;
      if (argc >= 5) ArgText(args, argc, 4, &tag);
      const HRESULT hr = GetStatus(&name, full ? &free_mem : nullptr, full ? &dir : nullptr,
                                   full ? &elements : nullptr, argc >= 5 ? &tag : nullptr);
      if (FAILED(hr)) return hr;
      if (argc >= 1) args[0] = Variant(name);
      if (full) {
        args[1] = Variant(free_mem);
        args[2] = dir;
        args[3] = Variant(elements);
      }
      *result = Variant(name);
      return hr;
    }
    case DISPID_ILINK_GETSCREEN: return with_var(&CLinkObject::GetScreen);
    case DISPID_ILINK_GETVARIABLE: return with_var(&CLinkObject::GetVariable);
    case DISPID_ILINK_SENDVARIABLE: return with_var(&CLinkObject::SendVariable);
    case DISPID_ILINK_LOADVARIABLE: return with_var(&CLinkObject::LoadVariable);
    case DISPID_ILINK_SAVEVARIABLE: return with_var(&CLinkObject::SaveVariable);
    case DISPID_ILINK_SENDKEY:
      if (!ArgText(args, argc, 0, &t1)) return DISP_E_TYPEMISMATCH;
      return SendKey(t1);
    case DISPID_ILINK_ISBUSY: {
      int32_t busy = 0;
      const HRESULT hr = IsBusy(&busy);
      if (SUCCEEDED(hr)) {
        *result = Variant(busy);
        if (argc >= 1) args[0] = Variant(busy);
      }
      return hr;
    }
    case DISPID_ILINK_ADVISEMODULE:
      if (!ArgI4(args, argc, 0, &i1) || !ArgI4(args, argc, 1, &i2) || !ArgI4(args, argc, 2, &i3) ||
          !ArgI4(args, argc, 3, &i4))
        return DISP_E_TYPEMISMATCH;
      return AdviseModule(i1, i2, i3, i4);
    case DISPID_ILINK_SETSTREAM: {
      ComPtr<ISeqStream> s;
      const HRESULT hr = ArgInterface(args, argc, 0, &s);
      return FAILED(hr) ? hr : SetStream(s.Get());
    }
    case DISPID_ILINK_GETSTREAM: {
      ComPtr<ISeqStream> s;
      const HRESULT hr = GetStream(s.Put());
      if (SUCCEEDED(hr)) {
        *result = Variant(ComPtr<IDispatch>(s.Get()));
        if (argc >= 1) args[0] = *result;
      }
      return hr;
    }
    case DISPID_ILINK_GETINFOINSIDEFILE: {
      if (!ArgText(args, argc, 0, &t1)) return DISP_E_TYPEMISMATCH;
      Bstr name;
      int32_t type = 0;
      const HRESULT hr = GetInfoInsideFile(t1, &name, &type);
      if (SUCCEEDED(hr)) {
        if (argc >= 2) args[1] = Variant(name);
        if (argc >= 3) args[2] = Variant(type);
        *result = Variant(name);
      }
      return hr;
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace qwlink
