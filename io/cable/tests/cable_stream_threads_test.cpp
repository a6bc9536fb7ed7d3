// A stream shared by threads: each call runs whole under the stream's lock,
// so transfers from two threads never interleave their bytes and a Close
// from a third thread never pulls the cable from under a transfer.
#include <gtest/gtest.h>

#include <thread>

#include "io/cable/testing/test_streams.h"

namespace {

TEST(CableStreamThreads, WholeWritesFromTwoThreadsAndACloseInBetween) {
  auto source = std::make_shared<cable::testing::FakeUsbSource>();
  auto wire = source->bus.Add(cable::testing::FakeUsbSource::kId);
  auto stream = cable::testing::TestStream::Create(cable::CableKind::kUsb, source);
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
    ASSERT_TRUE(hr == S_OK || hr == E_ACCESSDENIED) << std::hex << hr;  // caught between Close and AdvisePort
  }
  closer.join();
}

}  // namespace
