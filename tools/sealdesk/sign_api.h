#pragma once
// The signing server as Sealdesk calls it: an automation object created by
// ProgID and driven only through IDispatch::Invoke by dispatch id. The server
// library (server/) implements it; the dialog reaches it through SignDriver.
//
//   dispid  name             arguments                        result
//   1       Mode (put)       I4 mode                          none
//   2       SignApp          app, key, output (BSTR)          I4 result code, 0 = success
//   3       DetectKeyFile    app (BSTR)                       BSTR key path, empty when none
//   4       AddSearchDir     folder (BSTR)                    BOOL, false when not added
//   5       RemoveSearchDir  folder (BSTR)                    BOOL, false when not removed
//   6       GetSearchDir     index from 0 (I4 or UI1)         BSTR folder, empty past the last
//   7       GetOutputFile    app (BSTR)                       BSTR path a run will write
//
// Wrong argument counts give DISP_E_BADPARAMCOUNT, wrong types
// DISP_E_TYPEMISMATCH, other dispids DISP_E_MEMBERNOTFOUND.
#include <cstdint>

#include "platform/dispatch.h"
#include "platform/guid.h"

namespace sealdesk {

inline constexpr char kSignProgId[] = "Sealdesk.Sign";
inline constexpr char kSignProgIdVersioned[] = "Sealdesk.Sign.1";

// {5EA1DE5C-2B7A-4C1E-8F30-6A11D0C0FFEE}
inline constexpr CLSID CLSID_Sign{0x5EA1DE5C, 0x2B7A, 0x4C1E, {0x8F, 0x30, 0x6A, 0x11, 0xD0, 0xC0, 0xFF, 0xEE}};
// {5EA1DE5C-2B7A-4C1E-8F30-6A11D0C0FFEF}
inline constexpr IID IID_ISign{0x5EA1DE5C, 0x2B7A, 0x4C1E, {0x8F, 0x30, 0x6A, 0x11, 0xD0, 0xC0, 0xFF, 0xEF}};

// A pure dispatch interface: every member goes through Invoke.
struct ISign : IDispatch {
  static constexpr IID iid = IID_ISign;

 protected:
  ~ISign() = default;
};

enum SignDispid : int32_t {
  kDispMode = 1,
  kDispSignApp = 2,
  kDispDetectKeyFile = 3,
  kDispAddSearchDir = 4,
  kDispRemoveSearchDir = 5,
  kDispGetSearchDir = 6,
  kDispGetOutputFile = 7,
};

// Mode bits. The dialog puts 1 before every run and 9 for a fill-only run.
inline constexpr int32_t kModeFill = 0x01;      // pad the application before signing it
inline constexpr int32_t kModeFillOnly = 0x08;  // pad only; no key, no signature

// The search list holds at most this many folders.
inline constexpr int kMaxSearchDirs = 10;

}  // namespace sealdesk
