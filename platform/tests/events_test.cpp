// Connection points and pictures.
#include <gtest/gtest.h>

#include "idl/seqstream.h"
#include "platform/events.h"
#include "platform/picture.h"
#include "platform/variant.h"

namespace {

// Remembers the last percentage it was sent; -1, which is no percentage, means that no event came.
class Sink : public platform::ComObject<Sink, _ISeqStreamEvents> {
 public:
  HRESULT PercentChanged(int32_t percent) override {
    last = percent;
    return S_OK;
  }
  int32_t last = -1;
};

// Answers IDispatch but not the event interface, so Advise has to ask for that interface and may
// not take just any dispatch pointer.
struct NotASink : platform::ComObject<NotASink, IDispatch> {};

TEST(ConnectionPoint, AdvisesUnadvisesAndKeepsSlotsStable) {
  auto cp = platform::ConnectionPoint<_ISeqStreamEvents>::Create();
  IID iid{};
  EXPECT_EQ(cp->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID__ISeqStreamEvents);

  auto a = Sink::Create(), b = Sink::Create();
  uint32_t ca = 0, cb = 0, cx = 0;
  ASSERT_EQ(cp->Advise(a.As<_ISeqStreamEvents>().Get(), &ca), S_OK);
  ASSERT_EQ(cp->Advise(b.As<_ISeqStreamEvents>().Get(), &cb), S_OK);
  EXPECT_NE(ca, cb);
  EXPECT_EQ(cp->Advise(NotASink::Create().As<IDispatch>().Get(), &cx), CONNECT_E_CANNOTCONNECT);

  EXPECT_EQ(cp->Unadvise(ca), S_OK);
  EXPECT_EQ(cp->Unadvise(ca), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(cp->Unadvise(999), CONNECT_E_NOCONNECTION);
  // Unadvise empties a slot without removing it, so indexes held by a running loop stay valid; the
  // loop must expect an empty slot.
  EXPECT_EQ(cp->SlotCount(), 2u);
  for (size_t i = 0; i < cp->SlotCount(); ++i)
    if (auto s = cp->SinkAt(i)) s->PercentChanged(100);
  EXPECT_EQ(a->last, -1);
  EXPECT_EQ(b->last, 100);
  // The freed slot is reused.
  uint32_t again = 0;
  ASSERT_EQ(cp->Advise(a.As<_ISeqStreamEvents>().Get(), &again), S_OK);
  EXPECT_EQ(again, ca);
}

TEST(Picture, MonochromeBitsRoundTripThroughAStretch) {
  // 10 x 2: first row alternating, second row all set; rows are 2 bytes.
  const uint8_t bits[] = {0xAA, 0x80, 0xFF, 0xC0};
  // The top bit is the leftmost pixel, so 0xAA 0x80 reads 1010101010, and a set bit is black.
  // Column 10 lies outside the picture and reads as white.
  auto pic = platform::CreateMonochromePicture(10, 2, bits);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->PixelColor(0, 0), 0x000000u);
  EXPECT_EQ(pic->PixelColor(1, 0), 0xFFFFFFu);
  EXPECT_EQ(pic->PixelColor(10, 0), 0xFFFFFFu);
  EXPECT_EQ(platform::StretchToMonochrome(pic.Get(), 10, 2), std::vector<uint8_t>(bits, bits + 4));
  // Doubled in both directions, each source pixel becomes 2 x 2.
  auto big = platform::StretchToMonochrome(pic.Get(), 20, 4);
  // 20 pixels need 3 bytes a row, times 4 rows. The leading bits 1010 double to 11001100, which is
  // 0xCC; byte 6 starts the third row, the first one made from the second source row.
  ASSERT_EQ(big.size(), 12u);
  EXPECT_EQ(big[0], 0xCC);
  EXPECT_EQ(big[3], 0xCC);  // second output row repeats the first
  EXPECT_EQ(big[6], 0xFF);

  // Two rows of 2 bytes need 4 bytes, so 3 are refused.
  EXPECT_FALSE(platform::CreateMonochromePicture(10, 2, std::span<const uint8_t>(bits, 3)));
  EXPECT_FALSE(platform::CreateMonochromePicture(0, 2, bits));

  platform::Variant v(pic.As<IDispatch>());
  ComPtr<IPicture> back;
  ASSERT_EQ(v.AsDispatch()->QueryInterface(IPicture::iid, back.PutVoid()), S_OK);
  EXPECT_EQ(back->Width(), 10);
}

}  // namespace
