#pragma once
// The interface of the classes in the test server library.
#include "platform/unknown.h"

struct ITestCounter : IUnknown {
  static constexpr IID iid{0x0A11CE00, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
  virtual int32_t Increment() = 0;
  virtual int32_t Version() = 0;
  // The live-object count of the module the object lives in.
  virtual int32_t ModuleObjects() = 0;
  // Leaves `text` as the thread's error description and fails.
  virtual HRESULT FailWith(const char* text) = 0;

 protected:
  ~ITestCounter() = default;
};

inline constexpr CLSID CLSID_TestCounter1{0x0A11CE00, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr CLSID CLSID_TestCounter2{0x0A11CE00, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
