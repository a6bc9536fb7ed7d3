#pragma once
// The calculator's dot-matrix LCD controller: a command port and a data port
// over a 128 x 64 one-bit picture kept in screen order (line 0 on top, 16
// bytes a line, bit 7 the leftmost dot), which the windows draw directly.
//
// Threads: the CPU drives the ports on the stepping thread while the UI thread
// paints. The picture bytes and the display-on flag are touched only through
// relaxed atomics, so a paint may show a picture being drawn (as the real
// screen would) but never races; the other registers belong to the stepping
// thread alone.
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/archive.h"

// Told when the display is switched on or off (the Simulator repaints).
namespace sim {

class ILcdOwner {
 public:
  virtual ~ILcdOwner() = default;
  virtual void InvalidateLcdArea() = 0;
};

class CLcdDriver {
 public:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 64;
  static constexpr int kStride = 16;
  static constexpr int kPictureBytes = kStride * kHeight;  // 1024
  static constexpr int kShownWidth = 96;                   // the windows show 12 bytes a line
  // Palette of the bitmap: index 0 (dot clear) and 1 (dot set), as 0xRRGGBB.
  static constexpr uint32_t kColorOff = 0xBDC3B5;  // RGB(189,195,181)
  static constexpr uint32_t kColorOn = 0x000000;
  static constexpr int kSerializedBytes = 11 + kPictureBytes;

  CLcdDriver();
  CLcdDriver(const CLcdDriver&) = delete;
  CLcdDriver& operator=(const CLcdDriver&) = delete;

  void WriteCommand(uint8_t value);
  void WriteData(uint8_t value);
  uint8_t ReadData();
  // What ReadData would return, without moving the address counter or
  // clearing the reset flag (the debugger's port view).
  uint8_t PeekData() const { return m_nReadBuffer & (m_b8Bit ? 0xFF : 0x3F); }
  uint8_t ReadStatus() const;
  void Reset();
  void Serialize(platform::Archive& ar);

  // One picture byte (index taken modulo 1024), safe from any thread.
  uint8_t PictureByte(int index) const;
  void SetPictureByte(int index, uint8_t value);
  // The whole picture, for painting and screen images; safe from any thread.
  std::array<uint8_t, kPictureBytes> Snapshot() const;
  bool IsDisplayOn() const { return m_bDisplayOn.load(std::memory_order_relaxed) != 0; }

  // Wiring by the owner; both may stay null.
  void SetOwner(ILcdOwner* owner) { m_pOwner = owner; }
  // The CPU's display-off flag, which the ON key press waits for.
  void SetDisplayOffFlag(std::atomic<uint8_t>* flag) { m_pDisplayOffSeen = flag; }

  std::atomic<uint8_t> m_bDisplayOn{0};
  uint8_t m_b8Bit = 1;        // 1 = 8-bit data, 0 = 6-bit
  uint8_t m_bCountUp = 1;
  uint8_t m_nColumnMode = 2;  // 0 = counter steps the row, 2 = the column
  uint8_t m_bResetFlag = 1;
  uint8_t m_bBusy = 0;
  uint8_t m_nColumn = 0;
  uint8_t m_nZAddress = 0;
  uint8_t m_nRow = 0;
  uint8_t m_nContrast = 0;
  uint8_t m_nReadBuffer = 0xAA;
  uint8_t* m_pBits = nullptr;  // the 1024 picture bytes (use PictureByte across threads)

 private:
  int LineStart() const { return ((m_nRow - m_nZAddress) & 63) * kStride; }
  uint8_t LastColumn() const { return m_b8Bit ? 14 : 19; }
  void StepCounter();
  void SetZAddress(uint8_t z);
  void DisplayChanged();

  alignas(16) std::array<uint8_t, kPictureBytes> m_bits{};
  ILcdOwner* m_pOwner = nullptr;
  std::atomic<uint8_t>* m_pDisplayOffSeen = nullptr;
};

}  // namespace sim
