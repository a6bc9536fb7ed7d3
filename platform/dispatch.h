#pragma once
// Late-bound calls reduced to what the system uses: Invoke by dispatch id with
// variant arguments. Interfaces that the old type libraries declared "dual"
// derive from IDispatch; C++ callers use their virtual methods directly.
#include <cstdint>

#include "platform/unknown.h"

namespace platform {
struct Variant;
}

struct IDispatch : IUnknown {
  static constexpr IID iid = IID_IDispatch;
  // args[0] is the first argument (not reversed as in the old convention).
  // Objects without late binding answer DISP_E_MEMBERNOTFOUND.
  virtual HRESULT Invoke(int32_t /*dispid*/, platform::Variant* /*args*/, uint32_t /*argc*/,
                         platform::Variant* /*result*/) {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  ~IDispatch() = default;
};
