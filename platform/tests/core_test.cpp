/*
 * Checks the platform layer's basic parts in isolation: byte reading and writing, field archives,
 * GUID text, the clock, an event and reference-counted objects. Every test builds its own objects,
 * so no order is needed between them. Two pieces of state are shared by the whole process: the
 * clock, which a scoped object swaps for one test, and the module's object count, which is
 * compared with its value at the start and not with zero.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/archive.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/guid.h"
#include "platform/sync.h"
#include "platform/unknown.h"
#include "testsupport/fake_clock.h"

namespace {

TEST(Cursor, ReadsLittleEndianAndFailsStickyPastTheEnd) {
  const uint8_t data[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA};
  platform::ByteReader r(data);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.u32(), 0x12345678u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.u16(), 0);  // one byte left: fails, consumes nothing
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0);  // stays failed
  // After a failure remaining() gives 0 although 0xAA was never handed out, so a loop that runs
  // while bytes remain ends as well.
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Cursor, HugeLengthDoesNotOverflowTheBoundsCheck) {
  const uint8_t data[] = {1, 2, 3};
  platform::ByteReader r(data);
  // Moves the position to 1, so that a check written as position + length would wrap: 1 + SIZE_MAX
  // is 0, which looks in range.
  r.u8();
  EXPECT_TRUE(r.bytes(SIZE_MAX).empty());
  EXPECT_FALSE(r.ok());
}

TEST(Cursor, WriterPatchesLengths) {
  platform::ByteWriter w;
  w.u8(0x73).u8(0x15).u16(0).text("AB").u32(0xDEADBEEF);
  w.patch_u16(2, 0x0102);
  const std::vector<uint8_t> want = {0x73, 0x15, 0x02, 0x01, 'A', 'B', 0xEF, 0xBE, 0xAD, 0xDE};
  EXPECT_EQ(w.data(), want);
}

TEST(Archive, RoundTripsFieldsAndThrowsOnShortLoad) {
  platform::Archive out;
  uint8_t a = 7;
  uint16_t b = 0xBEEF;
  int32_t c = -5;
  out.Field(a).Field(b).Field(c);
  // An archive made from bytes loads where a default-made one stores, so the same Field chain
  // serves both ways and must keep its order.
  platform::Archive in(out.Bytes());
  uint8_t a2 = 0;
  uint16_t b2 = 0;
  int32_t c2 = 0;
  in.Field(a2).Field(b2).Field(c2);
  EXPECT_EQ(a2, a);
  EXPECT_EQ(b2, b);
  EXPECT_EQ(c2, c);
  EXPECT_THROW(in >> a2, platform::ArchiveError);
}

TEST(Guid, FormatsAndParses) {
  const char* text = "{12345678-9ABC-DEF0-0123-456789ABCDEF}";
  auto g = platform::GuidFromString(text);
  ASSERT_TRUE(g);
  EXPECT_EQ(platform::GuidToString(*g), text);
  EXPECT_EQ(platform::GuidFromString("12345678-9abc-def0-0123-456789abcdef"), g);
  EXPECT_FALSE(platform::GuidFromString("{12345678-9ABC-DEF0-0123-456789ABCDEZ}"));
  EXPECT_FALSE(platform::GuidFromString(""));
}

TEST(Clock, FakeClockMakesLongWaitsInstant) {
  platform::FakeClock fake;
  platform::ScopedClock use(fake);
  auto& clock = platform::GetClock();
  // SleepMs(0) has to move the fake clock forward, or the loop below would never end. 360 seconds
  // are six minutes, hence minute 6 at the end.
  const double start = clock.MonotonicSeconds();
  while (clock.MonotonicSeconds() - start < 360.0) clock.SleepMs(0);
  EXPECT_GE(fake.ElapsedMs(), 360000u);
  EXPECT_EQ(clock.Now().year, 2000);
  EXPECT_EQ(clock.Now().hour, 0);
  EXPECT_EQ(clock.Now().minute, 6);
}

TEST(Sync, AutoResetEventWakesOnceAndResets) {
  platform::AutoResetEvent ev;
  EXPECT_FALSE(ev.Wait(0));
  std::thread t([&] { ev.Set(); });
  EXPECT_TRUE(ev.Wait(5000));
  t.join();
  EXPECT_FALSE(ev.Wait(0));
}

struct IDemo : IUnknown {
  static constexpr IID iid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual int Value() = 0;
};
// Differs from IDemo in the last eight bytes only, so a comparison that stopped early would
// confuse the two.
struct IOther : IUnknown {
  static constexpr IID iid{0x11111111, 0x2222, 0x3333, {9, 9, 9, 9, 9, 9, 9, 9}};
};

class Demo : public platform::ComObject<Demo, IDemo> {
 public:
  int Value() override { return 42; }
};

TEST(Unknown, ReferenceCountingAndQueryInterface) {
  const int32_t before = platform::ThisModule().Count();
  {
    auto obj = Demo::Create();
    EXPECT_EQ(platform::ThisModule().Count(), before + 1);
    ComPtr<IDemo> demo = obj.As<IDemo>();
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->Value(), 42);
    EXPECT_FALSE(obj.As<IOther>());
    // Starts as non-null, so that the check below proves that a failed QueryInterface clears the
    // output.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(obj->QueryInterface(IOther::iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(obj->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  }
  EXPECT_EQ(platform::ThisModule().Count(), before);
}

}  // namespace
