#include <gtest/gtest.h>

#include <vector>

#include "sim/hardware/lcd_driver.h"

namespace {

struct CountingOwner : sim::ILcdOwner {
  int repaints = 0;
  void InvalidateLcdArea() override { ++repaints; }
};

TEST(Lcd, ResetStateAndStatus) {
  sim::CLcdDriver lcd;
  EXPECT_EQ(lcd.ReadStatus(), 0x53);
  lcd.WriteCommand(0x18);  // no function, but clears the reset flag
  EXPECT_EQ(lcd.ReadStatus(), 0x43);
  lcd.WriteCommand(0x03);
  lcd.WriteCommand(0x00);
  lcd.WriteCommand(0x04);  // count down, row mode
  EXPECT_EQ(lcd.ReadStatus(), 0x20);
  lcd.WriteCommand(0x07);
  EXPECT_EQ(lcd.ReadStatus(), 0x23);
  lcd.m_bBusy = 1;
  EXPECT_EQ(lcd.ReadStatus() & 0x80, 0x80);
  lcd.SetPictureByte(3, 0xFF);
  lcd.Reset();
  EXPECT_EQ(lcd.ReadStatus(), 0x53);
  EXPECT_EQ(lcd.PictureByte(3), 0);
}

TEST(Lcd, EightBitWritesAndDummyRead) {
  sim::CLcdDriver lcd;
  lcd.WriteCommand(0x80);
  lcd.WriteCommand(0x20);
  for (int i = 0; i < 3; ++i) lcd.WriteData(0xFF);
  EXPECT_EQ(lcd.PictureByte(0), 0xFF);
  EXPECT_EQ(lcd.PictureByte(1), 0xFF);
  EXPECT_EQ(lcd.PictureByte(2), 0xFF);
  EXPECT_EQ(lcd.PictureByte(3), 0x00);
  lcd.SetPictureByte(3, 0x3C);
  EXPECT_EQ(lcd.ReadData(), 0xAA);  // dummy: the buffer from before
  EXPECT_EQ(lcd.ReadData(), 0x3C);  // the byte at column 3
  // Setting the row reloads the dummy value.
  lcd.WriteCommand(0x81);
  EXPECT_EQ(lcd.ReadData(), 0xAA);
}

TEST(Lcd, SixBitPacking) {
  struct Case { int column; uint8_t value; std::vector<uint8_t> bytes; };  // bytes 0..3 after the write
  const Case cases[] = {
      {0, 0x3F, {0xFC, 0x00, 0x00, 0x00}},
      {1, 0x3F, {0x03, 0xF0, 0x00, 0x00}},
      {2, 0x3F, {0x00, 0x0F, 0xC0, 0x00}},
      {3, 0x3F, {0x00, 0x00, 0x3F, 0x00}},
      {1, 0xFF, {0x03, 0xF0, 0x00, 0x00}},  // only the low six bits count
      {1, 0x21, {0x02, 0x10, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    sim::CLcdDriver lcd;
    lcd.WriteCommand(0x00);
    lcd.WriteCommand(0x80);
    lcd.WriteCommand(static_cast<uint8_t>(0x20 + c.column));
    lcd.WriteData(c.value);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lcd.PictureByte(i), c.bytes[i]) << c.column << " byte " << i;
  }
  // Writing into a group keeps its neighbours.
  sim::CLcdDriver lcd;
  for (int i = 0; i < 4; ++i) lcd.SetPictureByte(i, 0xFF);
  lcd.WriteCommand(0x00);
  lcd.WriteCommand(0x21);
  lcd.WriteData(0x00);
  EXPECT_EQ(lcd.PictureByte(0), 0xFC);
  EXPECT_EQ(lcd.PictureByte(1), 0x0F);
  EXPECT_EQ(lcd.PictureByte(2), 0xFF);
  EXPECT_EQ(lcd.PictureByte(3), 0xFF);
}

TEST(Lcd, SixBitReadsReturnTheColumnBefore) {
  sim::CLcdDriver lcd;
  lcd.WriteCommand(0x00);
  lcd.WriteCommand(0x21);
  lcd.WriteData(0x2D);
  lcd.WriteCommand(0x21);
  EXPECT_EQ(lcd.ReadData(), 0x2A);  // dummy in 6-bit mode
  EXPECT_EQ(lcd.ReadData(), 0x2D);
}

TEST(Lcd, SixBitWriteAtTheEndStaysInsideThePicture) {
  sim::CLcdDriver lcd;
  lcd.WriteCommand(0x00);
  lcd.WriteCommand(0xBF);  // row 63 = last line
  lcd.WriteCommand(0x3F);  // column 31: group 7 starts at byte 1008 + 21 = 1029
  lcd.WriteData(0x3F);
  // Column 31 is k = 3 of its group: bits land in the third byte, 1031 mod 1024 = 7.
  EXPECT_EQ(lcd.PictureByte(7), 0x3F);
  for (int i = 0; i < sim::CLcdDriver::kPictureBytes; ++i)
    if (i != 7) {
      ASSERT_EQ(lcd.PictureByte(i), 0) << i;
    }
  // And the last real group of the last line ends at byte 1023.
  lcd.WriteCommand(0x33);  // column 19, k = 3 of group 4: bytes 1020-1022
  lcd.WriteData(0x3F);
  EXPECT_EQ(lcd.PictureByte(1022), 0x3F);
  EXPECT_EQ(lcd.PictureByte(1023), 0x00);
}

TEST(Lcd, AutoCounterInAllDirections) {
  struct Case { const char* name; uint8_t word, mode, start; int col, row; uint8_t afterCol, afterRow; };
  // mode: counter command; start: set column / row via col and row.
  const Case cases[] = {
      {"8-bit column up", 0x01, 0x07, 0, 14, 0, 0, 0},
      {"8-bit column up mid", 0x01, 0x07, 0, 5, 0, 6, 0},
      {"8-bit column down at 0", 0x01, 0x06, 0, 0, 0, 14, 0},
      {"6-bit column up", 0x00, 0x07, 0, 19, 0, 0, 0},
      {"6-bit column down at 0", 0x00, 0x06, 0, 0, 0, 19, 0},
      {"row up wraps", 0x01, 0x05, 0, 0, 63, 0, 0},
      {"row down wraps", 0x01, 0x04, 0, 0, 0, 0, 63},
      {"row up mid", 0x01, 0x05, 0, 3, 10, 3, 11},
      {"column beyond last goes to 0", 0x01, 0x07, 0, 20, 0, 0, 0},
  };
  for (const auto& c : cases) {
    for (bool read : {false, true}) {
      sim::CLcdDriver lcd;
      lcd.WriteCommand(c.word);
      lcd.WriteCommand(c.mode);
      lcd.WriteCommand(static_cast<uint8_t>(0x20 | c.col));
      lcd.WriteCommand(static_cast<uint8_t>(0x80 | c.row));
      if (read) lcd.ReadData(); else lcd.WriteData(0);
      EXPECT_EQ(lcd.m_nColumn, c.afterCol) << c.name << (read ? " read" : " write");
      EXPECT_EQ(lcd.m_nRow, c.afterRow) << c.name << (read ? " read" : " write");
    }
  }
}

TEST(Lcd, SwitchingToEightBitClampsTheColumn) {
  sim::CLcdDriver lcd;
  lcd.WriteCommand(0x00);
  lcd.WriteCommand(0x20 | 18);
  lcd.WriteCommand(0x01);
  EXPECT_EQ(lcd.m_nColumn, 14);
}

TEST(Lcd, ZAddressScrollsThePicture) {
  sim::CLcdDriver lcd;
  lcd.WriteCommand(0x81);  // row 1
  lcd.WriteCommand(0x20);
  lcd.WriteData(0xA5);
  EXPECT_EQ(lcd.PictureByte(16), 0xA5);
  lcd.WriteCommand(0x41);  // z-address 1: row 1 shows on top
  EXPECT_EQ(lcd.PictureByte(0), 0xA5);
  EXPECT_EQ(lcd.PictureByte(16), 0x00);
  // Writes keep going to the memory row, now at its new line.
  lcd.WriteCommand(0x81);
  lcd.WriteCommand(0x21);
  lcd.WriteData(0x5A);
  EXPECT_EQ(lcd.PictureByte(1), 0x5A);
  // Row 0 now lives on the bottom line; back to z 0 restores the layout.
  lcd.WriteCommand(0x80);
  lcd.WriteCommand(0x20);
  lcd.WriteData(0x11);
  EXPECT_EQ(lcd.PictureByte(63 * 16), 0x11);
  lcd.WriteCommand(0x40);
  EXPECT_EQ(lcd.PictureByte(0), 0x11);
  EXPECT_EQ(lcd.PictureByte(16), 0xA5);
  EXPECT_EQ(lcd.PictureByte(17), 0x5A);
}

TEST(Lcd, DisplayOnOffRepaintsAndOffSetsTheFlag) {
  sim::CLcdDriver lcd;
  CountingOwner owner;
  std::atomic<uint8_t> offSeen{0};
  lcd.SetOwner(&owner);
  lcd.SetDisplayOffFlag(&offSeen);
  lcd.WriteCommand(0x03);
  EXPECT_TRUE(lcd.IsDisplayOn());
  EXPECT_EQ(offSeen.load(), 0);
  EXPECT_EQ(owner.repaints, 1);
  lcd.WriteCommand(0x02);
  EXPECT_FALSE(lcd.IsDisplayOn());
  EXPECT_EQ(offSeen.load(), 1);
  EXPECT_EQ(owner.repaints, 2);
  offSeen = 0;
  lcd.WriteCommand(0x03);
  EXPECT_EQ(offSeen.load(), 0);  // on leaves the flag alone
  // Without wiring nothing breaks.
  sim::CLcdDriver bare;
  bare.WriteCommand(0x02);
  bare.WriteCommand(0x03);
  EXPECT_TRUE(bare.IsDisplayOn());
}

TEST(Lcd, ContrastAndSerializeLayout) {
  sim::CLcdDriver lcd;
  lcd.WriteCommand(0xC0 | 0x25);
  EXPECT_EQ(lcd.m_nContrast, 0x25);
  lcd.WriteCommand(0x03);
  lcd.WriteCommand(0x85);
  lcd.WriteCommand(0x47);
  lcd.WriteCommand(0x23);
  lcd.SetPictureByte(0, 0x81);
  platform::Archive out;
  lcd.Serialize(out);
  const auto& b = out.Bytes();
  ASSERT_EQ(b.size(), static_cast<size_t>(sim::CLcdDriver::kSerializedBytes));
  const std::vector<uint8_t> head(b.begin(), b.begin() + 11);
  // busy, contrast, column mode, on, read buffer, reset, count up, 8-bit, row, column, z
  EXPECT_EQ(head, (std::vector<uint8_t>{0, 0x25, 2, 1, 0xAA, 0, 1, 1, 5, 3, 7}));
  EXPECT_EQ(b[11], 0x81);

  sim::CLcdDriver copy;
  platform::Archive in(out.Bytes());
  copy.Serialize(in);
  EXPECT_EQ(copy.Snapshot(), lcd.Snapshot());
  EXPECT_EQ(copy.m_nZAddress, 7);
  EXPECT_TRUE(copy.IsDisplayOn());
  EXPECT_EQ(copy.ReadStatus(), lcd.ReadStatus());
}

}  // namespace
