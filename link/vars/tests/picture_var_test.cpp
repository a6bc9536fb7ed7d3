/*
 * Takes pictures through their whole life: built from a host bitmap, saved to a file in memory,
 * loaded again by an object the factory made, and read back bit for bit. The data under test is a
 * two-byte count, low byte first, followed by the bits, and both the bitmap setter and the raw
 * data setter must turn away anything of another size. Names are checked separately, because the
 * two models map the same text to different name bytes and accept different ranges.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "link/common/link_errors.h"
#include "link/files/var_file_handle.h"
#include "link/vars/picture_var.h"
#include "link/vars/tests/header_bytes.h"
#include "link/vars/var_factory.h"
#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using testing::Bytes;
using testing::Header;
using testing::NameBytesOf;
using testing::ToBytes;

// A std::mt19937 with a given seed yields the same sequence on every platform, so a failing bit
// can be reproduced. The cast keeps the low byte of each draw.
VarBitmap Pattern(uint32_t seed) {
  VarBitmap b{kPictureWidth, kPictureHeight, Bytes(kPictureBytes)};
  std::mt19937 rng(seed);
  for (auto& byte : b.bits) byte = static_cast<uint8_t>(rng());
  return b;
}

TEST(PictureVar, APictureKeepsEveryBitThroughItsFile) {
  platform::FakeClock clock{{2026, 12, 15, 1, 21, 0}};
  platform::ScopedClock scoped{clock};
  for (const ModelProfile* model : {&MainModel(), &SecondModel()}) {
    SCOPED_TRACE(model->name);
    const VarBitmap bits = Pattern(7);
    CPictureVar p(*model);
    ASSERT_EQ(p.Init("Pic2", &bits), S_OK);
    // 96 * 64 / 8 is 768 bytes, or 0x0300, which is stored low byte first as 00 03.
    EXPECT_EQ(ToBytes(p.GetData().first(2)), (Bytes{0x00, 0x03}));
    MemoryFile file;
    ASSERT_EQ(p.Save(file), S_OK);

    std::unique_ptr<CCalcVar> back;
    // The reader comes from the type byte alone, as for a received variable, so nothing can leak
    // over from the object that was saved.
    ASSERT_EQ(CreateVarForType(*model, model->calc_machine_id, 0x07, back), S_OK);
    MemoryFile in(file.bytes());
    ASSERT_EQ(back->Load(in), S_OK);
    EXPECT_EQ(back->GetNameText(), "Pic2");
    VarBitmap out;
    EXPECT_EQ(back->GetPicture(out), kPictureBytes);
    EXPECT_EQ(out.width, kPictureWidth);
    EXPECT_EQ(out.height, kPictureHeight);
    EXPECT_EQ(out.bits, bits.bits);
  }
}

TEST(PictureVar, OnlyAWhole96By64PictureIsTaken) {
  CPictureVar p(MainModel());
  EXPECT_EQ(p.SetPicture(nullptr), LINK_E_NO_HEADER);
  VarBitmap wide = Pattern(1);
  wide.width = 128;  // its count would not fit what the calculator keeps
  EXPECT_EQ(p.SetPicture(&wide), LINK_E_NO_DATA);
  VarBitmap short_bits = Pattern(1);
  short_bits.bits.resize(kPictureBytes - 1);
  EXPECT_EQ(p.SetPicture(&short_bits), LINK_E_NO_DATA);
  EXPECT_EQ(p.GetDataLength(), 0u);
  VarBitmap none;
  EXPECT_EQ(p.GetPicture(none), 0u);

  // Received data: the count 768 and exactly its bytes.
  Bytes data(2 + kPictureBytes, 0x55);
  data[0] = 0x00, data[1] = 0x03;
  // One byte is less than the count field, 2 is a count without bits, and 769 and 771 are one byte
  // either side of the full 770.
  for (size_t n : {size_t(1), size_t(2), size_t(769), size_t(771)}) {
    Bytes cut = data;
    cut.resize(n, 0);
    EXPECT_EQ(p.SetData(cut), LINK_E_NO_DATA) << n;
  }
  Bytes wrong_count = data;
  // The count now reads 0x0301, or 769, while 768 bytes follow.
  wrong_count[0] = 0x01;
  EXPECT_EQ(p.SetData(wrong_count), LINK_E_NO_DATA);
  EXPECT_EQ(p.SetData(data), S_OK);
  EXPECT_EQ(p.GetPicture(none), kPictureBytes);
}

TEST(PictureVar, NamesOfBothModels) {
  struct Case {
    const ModelProfile* model;
    const char* name;
    int byte;  // -1: refused
  };
  // On the main model Pic1 to Pic9 give 0 to 8, Pic0 gives 9, and from Pic10 the number is the
  // byte itself. The second model stores the number unchanged and takes only 1 to 3 here.
  const Case cases[] = {
      {&MainModel(), "Pic1", 0},     {&MainModel(), "Pic9", 8},     {&MainModel(), "Pic0", 9},
      {&MainModel(), "Pic10", 10},   {&MainModel(), "Pic12", 12},   {&MainModel(), "Pic15", 15},
      {&MainModel(), "Pic16", -1},   {&MainModel(), "Pic", -1},     {&MainModel(), "Pic03", -1},
      {&MainModel(), "pic1", -1},    {&MainModel(), "Pic1x", -1},   {&SecondModel(), "Pic1", 1},
      {&SecondModel(), "Pic3", 3},   {&SecondModel(), "Pic4", -1},  {&SecondModel(), "Pic0", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model->name) + " " + c.name);
    CPictureVar p(*c.model);
    if (c.byte < 0) {
      EXPECT_EQ(p.SetNameText(c.name), LINK_E_BAD_NAME);
      continue;
    }
    ASSERT_EQ(p.SetNameText(c.name), S_OK);
    EXPECT_EQ(NameBytesOf(p), (Bytes{0x60, uint8_t(c.byte), 0, 0, 0, 0, 0, 0}));
    CPictureVar back(*c.model);
    ASSERT_EQ(back.SetHeader(p.GetHeader()), S_OK);
    EXPECT_EQ(back.GetNameText(), c.name);
  }
  // The QW-K3 names a picture 0 only when it was given one (the screen).
  CPictureVar screen(SecondModel());
  const VarBitmap bits = Pattern(3);
  EXPECT_EQ(screen.Init("Pic0", &bits), S_OK);
  EXPECT_EQ(NameBytesOf(screen)[1], 0);

  CPictureVar p(MainModel());
  EXPECT_EQ(p.SetNameText(std::nullopt), LINK_E_NO_NAME);
  // Each header breaks one rule: a picture byte past 15, a wrong first name byte, then another
  // type byte.
  EXPECT_EQ(p.SetHeader(Header(MainModel(), 0x07, {0x60, 16})), LINK_E_BAD_NAME);
  EXPECT_EQ(p.SetHeader(Header(MainModel(), 0x07, {0x61, 1})), LINK_E_BAD_NAME);
  EXPECT_EQ(p.SetHeader(Header(MainModel(), 0x08, {0x60, 1})), LINK_E_BAD_NAME);
  CPictureVar k3(SecondModel());
  EXPECT_EQ(k3.SetHeader(Header(SecondModel(), 0x07, {0x60, 4})), LINK_E_BAD_NAME);
}

}  // namespace
}  // namespace qwlink
