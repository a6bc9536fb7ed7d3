// The signing server library: the class "Sealdesk.Sign", a pure dispatch
// object over Signer. Nothing throws across Invoke.
#include <exception>
#include <new>

#include "platform/inproc.h"
#include "platform/variant.h"
#include "tools/sealdesk/server/signer.h"
#include "tools/sealdesk/sign_api.h"

namespace sealdesk {
namespace {

using platform::Variant;

// Strings are not converted from other types: a number passed as a path is a type mismatch.
HRESULT StringArg(const Variant* args, uint32_t i, std::string* out) {
  const Bstr* s = args[i].AsBstr();
  if (!s) return DISP_E_TYPEMISMATCH;
  *out = s->Str();
  return S_OK;
}

// Accepts a 32-bit integer or an unsigned byte, which is widened; other types are refused and *out
// stays as it was.
HRESULT IntArg(const Variant* args, uint32_t i, int32_t* out) {
  if (const int32_t* v = args[i].AsI4()) {
    *out = *v;
  } else if (const uint8_t* b = args[i].AsUi1()) {
    *out = *b;
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// Each object owns its Signer, so a mode set through kDispMode lasts for later calls on that
// object and does not reach others. The search folders, by contrast, are shared through the store
// file.
class CSign final : public platform::ComObject<CSign, ISign> {
 public:
  CSign() : signer_(SearchDirs(SearchDirs::DefaultStorePath())) {}

  HRESULT Invoke(int32_t dispid, Variant* args, uint32_t argc, Variant* result) override {
    // bad_alloc derives from std::exception, so its handler must stand first or running out of
    // memory would be reported as E_UNEXPECTED.
    try {
      return Dispatch(dispid, args, argc, result);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::exception&) {
      return E_UNEXPECTED;
    }
  }

 private:
  HRESULT Dispatch(int32_t dispid, Variant* args, uint32_t argc, Variant* result) {
    // Argument counts indexed by dispid, so the range test below must come before the lookup. A
    // new method needs an entry here, a higher upper bound and a case in the switch.
    static constexpr uint32_t kArgs[] = {0, 1, 3, 1, 1, 1, 1, 1};
    if (dispid < kDispMode || dispid > kDispGetOutputFile) return DISP_E_MEMBERNOTFOUND;
    if (argc != kArgs[dispid]) return DISP_E_BADPARAMCOUNT;
    if (argc && !args) return E_POINTER;
    // The answer is built here and moved out only at the end, so a failed call leaves *result
    // untouched.
    Variant out;
    std::string a, b, c;
    int32_t n = 0;
    HRESULT hr = S_OK;
    switch (dispid) {
      case kDispMode:
        if (FAILED(hr = IntArg(args, 0, &n))) return hr;
        signer_.SetMode(n);
        break;
      case kDispSignApp:
        if (FAILED(hr = StringArg(args, 0, &a)) || FAILED(hr = StringArg(args, 1, &b)) ||
            FAILED(hr = StringArg(args, 2, &c)))
          return hr;
        // The arguments are application, key and output, in that order. A signing failure travels
        // in the value, with its 32 bits unchanged, while the call itself still returns S_OK;
        // callers must look at both.
        out = Variant::I4(static_cast<int32_t>(signer_.SignApp(a, b, c)));
        break;
      case kDispDetectKeyFile:
        if (FAILED(hr = StringArg(args, 0, &a))) return hr;
        out = Variant::String(Bstr(signer_.DetectKeyFile(a)));
        break;
      case kDispAddSearchDir:
        if (FAILED(hr = StringArg(args, 0, &a))) return hr;
        out = Variant::Bool(signer_.Dirs().Add(a));
        break;
      case kDispRemoveSearchDir:
        if (FAILED(hr = StringArg(args, 0, &a))) return hr;
        out = Variant::Bool(signer_.Dirs().Remove(a));
        break;
      case kDispGetSearchDir:
        if (FAILED(hr = IntArg(args, 0, &n))) return hr;
        out = Variant::String(Bstr(signer_.Dirs().At(n)));
        break;
      case kDispGetOutputFile:
        if (FAILED(hr = StringArg(args, 0, &a))) return hr;
        out = Variant::String(Bstr(signer_.GetOutputFile(a)));
        break;
    }
    // A caller may pass no result pointer; the work is done all the same. kDispMode sets no value,
    // so it hands back a default Variant.
    if (result) *result = std::move(out);
    return S_OK;
  }

  Signer signer_;
};

const platform::ClassEntry kClasses[] = {
    platform::MakeClassEntry<CSign>(CLSID_Sign, kSignProgIdVersioned, kSignProgId, "Sealdesk Sign Class"),
};

}  // namespace
}  // namespace sealdesk

QW_INPROC_SERVER(sealdesk::kClasses)
