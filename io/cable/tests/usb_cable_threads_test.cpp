// A USB cable whose calculator sends on its own time: the device side runs
// on a thread of its own while the poller takes bytes with time-out 0, as
// the run thread does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "io/cable/testing/fake_usb.h"

namespace {

TEST(UsbCableThreads, BytesSentWhileThePollerPollsArriveWholeAndInOrder) {
  cable::testing::OpenedUsbCable usb(8);
  ASSERT_TRUE(usb.cable) << usb.failure.detail;
  auto& c = usb.cable;
  auto& wire = usb.wire;

  constexpr int kBytes = 3000;
  std::vector<uint8_t> sent;
  for (int i = 0; i < kBytes; ++i) sent.push_back(static_cast<uint8_t>(i * 7 + i / 256));
  std::atomic<bool> fed{false};
  std::thread calculator([&] {
    // Pieces of 1 to 13 bytes, each while the poller may be anywhere.
    for (size_t at = 0, size = 1; at < sent.size(); at += size, size = size % 13 + 1) {
      const size_t end = std::min(sent.size(), at + size);
      wire->Feed(std::vector<uint8_t>(sent.begin() + static_cast<std::ptrdiff_t>(at),
                                      sent.begin() + static_cast<std::ptrdiff_t>(end)));
      std::this_thread::yield();
    }
    fed = true;
  });
  std::vector<uint8_t> got;
  uint8_t b = 0;
  // Polls until everything came; once all is fed, a poll that finds nothing
  // more than a few times over ends it (a lost byte shows as a short result).
  for (int idleAfterFed = 0; got.size() < sent.size() && idleAfterFed < 100;) {
    const int32_t n = c->Receive(&b, 1, 0);
    ASSERT_GE(n, 0) << c->LastError();
    if (n == 1)
      got.push_back(b);
    else if (fed)
      ++idleAfterFed;
  }
  calculator.join();
  EXPECT_EQ(got, sent);
  EXPECT_TRUE(wire->Waits().empty());
  c.reset();
  EXPECT_EQ(wire->transfers, 0);
}

}  // namespace
