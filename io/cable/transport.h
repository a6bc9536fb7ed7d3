#pragma once
// What a cable needs of its device, as two narrow interfaces, so tests
// replace the device and keep the cable logic:
//  - ByteTransport: whole bytes (the gray serial cable, a USB cable's bulk
//    endpoints);
//  - ModemLines: the black cable's two link lines on a serial port's modem
//    lines (RTS and DTR out, CTS and DSR in).
// Every time-out is in milliseconds; 0 means "do not wait".
#include <cstdint>
#include <string>

namespace cable {

class ByteTransport {
 public:
  virtual ~ByteTransport() = default;
  // Up to n bytes into buf, waiting up to timeoutMs for the first one.
  // Returns the count (0: none came), or -1 when the device failed
  // (LastError says how).
  virtual int32_t Read(uint8_t* buf, int32_t n, int32_t timeoutMs) = 0;
  // Up to n bytes from data, waiting up to timeoutMs for the device to take
  // them. Returns the count taken, or -1 when the device failed.
  virtual int32_t Write(const uint8_t* data, int32_t n, int32_t timeoutMs) = 0;
  // Whether the device is still usable (a cheap check, no byte moves).
  virtual bool Usable() = 0;
  virtual std::string LastError() const = 0;
};

// Values the computer drives (bit 1 = RTS on, bit 0 = DTR on):
//   3 releases both lines, 2 pulls one (RTS on, DTR off), 1 pulls the other.
// Values it reads: bit 0 = CTS on, bit 1 = DSR on; 3 is both lines idle.
class ModemLines {
 public:
  virtual ~ModemLines() = default;
  virtual bool SetControlLines(int32_t value) = 0;
  // 0-3, or -1 when the device failed.
  virtual int32_t GetModemLines() = 0;
  virtual std::string LastError() const = 0;
};

}  // namespace cable
