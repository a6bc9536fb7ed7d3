#pragma once
// Per-thread error info: a failing interface call may leave a description on
// its thread for the caller to read. The store is process-wide, so text set by
// a shared library is read by the program that called it.
#include <optional>
#include <string>

#include "platform/unknown.h"

// {DF0B3D60-548F-101B-8E65-08002B2BD119}
inline constexpr IID IID_ISupportErrorInfo{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// Tells callers which of an object's interfaces set error info on failure.
struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = IID_ISupportErrorInfo;
  // S_OK when failures of that interface leave error info, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(const IID& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

namespace platform {

struct ErrorInfo {
  std::string description;
  std::string source;
  IID iid{};
};

// Replaces the calling thread's error info.
void SetErrorInfo(ErrorInfo info);
// Sets only the description, as the link modules do.
void SetErrorDescription(std::string description);
// Takes the calling thread's error info: a second call finds none until the
// next SetErrorInfo.
std::optional<ErrorInfo> GetErrorInfo();
// Drops the calling thread's error info.
void ClearErrorInfo();

}  // namespace platform
