// A stream shared by threads: each call runs whole under the stream's lock,
// so transfers from two threads never interleave their bytes and a Close
// from a third thread never pulls the cable from under a transfer.
#include <gtest/gtest.h>

#include <thread>

#include "io/cable/open_cable.h"
#include "io/cable/streams/cable_stream.h"
#include "io/cable/testing/fake_usb.h"

namespace {

class TestStream final : public cable::CableStreamObject<TestStream> {
 public:
  explicit TestStream(std::shared_ptr<cable::CableSource> s) : CableStreamObject(cable::CableKind::kUsb, std::move(s)) {}
};

struct Source final : cable::CableSource {
  cable::testing::FakeUsbBus bus;
  std::unique_ptr<cable::Cable> Open(cable::CableKind kind, int32_t place, std::string* why) override {
    cable::CableSettings settings;
    settings.usb = {{0x1234, 0x5678}};
    cable::OpenFailure failure;
    auto c = cable::OpenCable(kind, place, settings, &bus, &failure);
    if (!c) *why = failure.message;
    return c;
  }
};

TEST(CableStreamThreads, WholeWritesFromTwoThreadsAndACloseInBetween) {
  auto source = std::make_shared<Source>();
  auto wire = source->bus.Add({0x1234, 0x5678});
  auto stream = TestStream::Create(source);
  ASSERT_EQ(stream->AdvisePort("USB"), S_OK);
  constexpr int kPackets = 300;
  auto writer = [&](uint8_t mark) {
    uint8_t packet[8];
    for (uint8_t& b : packet) b = mark;
    for (int i = 0; i < kPackets; ++i) {
      int32_t n = 0;
      HRESULT hr = E_PENDING;
      while (hr == E_PENDING) hr = stream->Write(packet, 8, &n);
      ASSERT_EQ(hr, S_OK);
    }
  };
  std::thread a(writer, 0xAA), b(writer, 0xBB);
  a.join();
  b.join();
  std::vector<uint8_t> got;
  {
    std::lock_guard lock(wire->m);
    got = wire->fromComputer;
  }
  ASSERT_EQ(got.size(), 2u * 8 * kPackets);
  for (size_t p = 0; p < got.size(); p += 8) {
    for (size_t i = 1; i < 8; ++i) ASSERT_EQ(got[p + i], got[p]) << "packet " << p / 8 << " was split";
  }

  std::thread closer([&] {
    for (int i = 0; i < 100; ++i) {
      stream->Close();
      stream->AdvisePort("USB");
    }
  });
  uint8_t byte = 0x42;
  for (int i = 0; i < 1000; ++i) {
    int32_t n = 0;
    const HRESULT hr = stream->Write(&byte, 1, &n);
    ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << std::hex << hr;  // E_FAIL: caught between Close and AdvisePort
  }
  closer.join();
}

}  // namespace
