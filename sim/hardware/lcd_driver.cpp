/*
 * Decodes command bytes into registers, then moves data between the port and the picture at the
 * row and column those registers name. Each data read or write ends in StepCounter, so software
 * sets an address once and streams bytes. Reads run one step behind, through m_nReadBuffer. The
 * stored picture is already scrolled: LineStart subtracts the top row from the memory row, so
 * SetZAddress must move the lines whenever the top row changes.
 */
#include "sim/hardware/lcd_driver.h"

namespace sim {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

CLcdDriver::CLcdDriver() {
  m_pBits = m_bits.data();
  Reset();
}

uint8_t CLcdDriver::PictureByte(int index) const {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(m_bits[index & (kPictureBytes - 1)])).load(kRelaxed);
}

void CLcdDriver::SetPictureByte(int index, uint8_t value) {
  std::atomic_ref<uint8_t>(m_bits[index & (kPictureBytes - 1)]).store(value, kRelaxed);
}

std::array<uint8_t, CLcdDriver::kPictureBytes> CLcdDriver::Snapshot() const {
  std::array<uint8_t, kPictureBytes> out;
  for (int i = 0; i < kPictureBytes; ++i) out[i] = PictureByte(i);
  return out;
}

void CLcdDriver::Reset() {
  m_bDisplayOn.store(0, kRelaxed);
  m_b8Bit = 1;
  m_bCountUp = 1;
  m_nColumnMode = 2;
  m_bResetFlag = 1;
  m_bBusy = 0;
  m_nColumn = 0;
  m_nZAddress = 0;
  m_nRow = 0;
  m_nContrast = 0;
  m_nReadBuffer = 0xAA;
  for (int i = 0; i < kPictureBytes; ++i) SetPictureByte(i, 0);
}

void CLcdDriver::DisplayChanged() {
  if (m_pOwner) m_pOwner->InvalidateLcdArea();
}

void CLcdDriver::WriteCommand(uint8_t v) {
  m_bResetFlag = 0;
  if (v <= 0x01) {
    m_b8Bit = v & 1;
    // Six-bit mode counts columns 0-19 but eight-bit mode only 0-14, so a counter left at 17 is
    // pulled back to 14.
    if (m_b8Bit && m_nColumn > 14) m_nColumn = 14;
  } else if (v <= 0x03) {
    m_bDisplayOn.store(v & 1, kRelaxed);
    // Only the switch-off command (0x02) sets this flag; RunKeyPress polls it to end the ON key's
    // hold early.
    if (!(v & 1) && m_pDisplayOffSeen) m_pDisplayOffSeen->store(1, kRelaxed);
    DisplayChanged();
  } else if (v <= 0x07) {
    m_bCountUp = v & 1;
    m_nColumnMode = v & 2;
  } else if (v <= 0x1F) {
    // no function
  } else if (v <= 0x3F) {
    m_nColumn = v & 0x1F;
    // The buffer is not filled from the new address, so the first read returns 0xAA (0x2A in
    // six-bit mode) and the second returns the addressed column.
    m_nReadBuffer = 0xAA;
  } else if (v <= 0x7F) {
    SetZAddress(v & 0x3F);
  } else if (v <= 0xBF) {
    m_nRow = v & 0x3F;
    m_nReadBuffer = 0xAA;
  } else {
    m_nContrast = v & 0x3F;
  }
}

// The picture is kept in screen order, so a new top row turns the lines over;
// every memory row keeps its contents while the screen scrolls.
void CLcdDriver::SetZAddress(uint8_t z) {
  const int shift = (z - m_nZAddress) & 63;
  m_nZAddress = z;
  if (shift == 0) return;
  std::array<uint8_t, kPictureBytes> old = Snapshot();
  for (int line = 0; line < kHeight; ++line) {
    const int from = ((line + shift) & 63) * kStride;
    for (int i = 0; i < kStride; ++i) SetPictureByte(line * kStride + i, old[from + i]);
  }
}

void CLcdDriver::StepCounter() {
  if (m_nColumnMode) {
    if (m_bCountUp)
      m_nColumn = m_nColumn + 1 > LastColumn() ? 0 : m_nColumn + 1;
    else
      m_nColumn = m_nColumn == 0 ? LastColumn() : m_nColumn - 1;
  } else {
    // The mask wraps both ways: 63 + 1 gives 0, and 0 - 1 gives 63.
    m_nRow = (m_nRow + (m_bCountUp ? 1 : -1)) & 63;
  }
}

// In 6-bit mode four 6-dot columns share three bytes; column k of a group
// spans bits (23 - 6k)..(18 - 6k) of those three bytes read big-endian. Only
// those bytes are touched, each index kept inside the picture.
void CLcdDriver::WriteData(uint8_t v) {
  m_bResetFlag = 0;
  if (m_b8Bit) {
    SetPictureByte(LineStart() + m_nColumn, v);
  } else {
    const int b = LineStart() + (m_nColumn / 4) * 3;
    // Column 5 lies in the line's bytes 3-5 with shift 12, so its six dots replace bits 17-12 of
    // the word.
    const int shift = 18 - 6 * (m_nColumn & 3);
    uint32_t word = (PictureByte(b) << 16) | (PictureByte(b + 1) << 8) | PictureByte(b + 2);
    word = (word & ~(0x3Fu << shift)) | (static_cast<uint32_t>(v & 0x3F) << shift);
    SetPictureByte(b, static_cast<uint8_t>(word >> 16));
    SetPictureByte(b + 1, static_cast<uint8_t>(word >> 8));
    SetPictureByte(b + 2, static_cast<uint8_t>(word));
  }
  StepCounter();
}

uint8_t CLcdDriver::ReadData() {
  m_bResetFlag = 0;
  const uint8_t result = m_nReadBuffer & (m_b8Bit ? 0xFF : 0x3F);
  if (m_b8Bit) {
    m_nReadBuffer = PictureByte(LineStart() + m_nColumn);
  } else {
    const int b = LineStart() + (m_nColumn / 4) * 3;
    const int shift = 18 - 6 * (m_nColumn & 3);
    const uint32_t word = (PictureByte(b) << 16) | (PictureByte(b + 1) << 8) | PictureByte(b + 2);
    m_nReadBuffer = static_cast<uint8_t>((word >> shift) & 0x3F);
  }
  StepCounter();
  return result;
}

uint8_t CLcdDriver::ReadStatus() const {
  return static_cast<uint8_t>((m_bBusy ? 0x80 : 0) | (m_b8Bit ? 0x40 : 0) | (IsDisplayOn() ? 0x20 : 0) |
                              (m_bResetFlag ? 0x10 : 0) | (m_nColumnMode ? 0x02 : 0) | (m_bCountUp ? 0x01 : 0));
}

void CLcdDriver::Serialize(platform::Archive& ar) {
  // The atomic goes through a plain copy; when storing, the same value is put back.
  uint8_t on = m_bDisplayOn.load(kRelaxed);
  ar.Field(m_bBusy).Field(m_nContrast).Field(m_nColumnMode).Field(on).Field(m_nReadBuffer);
  ar.Field(m_bResetFlag).Field(m_bCountUp).Field(m_b8Bit).Field(m_nRow).Field(m_nColumn).Field(m_nZAddress);
  m_bDisplayOn.store(on, kRelaxed);
  std::array<uint8_t, kPictureBytes> picture = Snapshot();
  if (ar.IsStoring()) {
    ar.Write(picture.data(), picture.size());
  } else {
    ar.Read(picture.data(), picture.size());
    for (int i = 0; i < kPictureBytes; ++i) SetPictureByte(i, picture[i]);
  }
}

}  // namespace sim
