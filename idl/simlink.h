#pragma once
// Calcdbg's link server: moves bytes in and out of the simulated calculator's
// link port and bridges the port to a real cable.
#include <cstdint>

#include "platform/dispatch.h"

// {6E1F4A2B-53C1-4D7E-9A10-5EC0A11B0010}
inline constexpr IID IID_ISimLink{0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x10}};
// {6E1F4A2B-53C1-4D7E-9A10-5EC0A11B0011}
inline constexpr CLSID CLSID_Link{0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x11}};

inline constexpr const char* kSimLinkProgId = "QWK5PlusSim.Link";
inline constexpr const char* kSimLinkProgIdVersioned = "QWK5PlusSim.Link.1";

struct ISimLink : IDispatch {
  static constexpr IID iid = IID_ISimLink;
  // S_OK, or E_FAIL at the first byte the calculator did not take.
  virtual HRESULT SendBytes(const uint8_t* data, int32_t n) = 0;
  // *n: in, bytes wanted; out, bytes received. E_FAIL when a byte did not come.
  virtual HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) = 0;
  virtual HRESULT PollCable() = 0;
  virtual HRESULT SetCablePort(int32_t port, int32_t cableType) = 0;
  virtual HRESULT CloseCable() = 0;

 protected:
  ~ISimLink() = default;
};
