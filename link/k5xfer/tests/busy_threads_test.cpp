// The busy flag and the call lock seen from a second thread while an
// operation runs.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "link/k5xfer/tests/link_fixture.h"
#include "testsupport/fake_clock.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;

TEST(LinkObjectThreads, IsBusyAnswersFromAnotherThreadAndOperationsQueue) {
  FakeClockScope clock;
  auto stream = CountingStream::Create();
  auto link = NewLink();
  ASSERT_EQ(link->SetStream(stream.Get()), S_OK);

  std::promise<void> inside, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first = true;
  stream->on_write = [&] {
    if (!first.exchange(false)) return;
    inside.set_value();
    released.wait();
  };
  std::thread sender([&] { EXPECT_EQ(link->SendVariable(RealVar("A", 1).Get()), S_OK); });
  inside.get_future().wait();

  int32_t busy = -1;
  ASSERT_EQ(link->IsBusy(&busy), S_OK);
  EXPECT_EQ(busy, 1);
  // A second operation waits for the first instead of sharing the stream.
  std::atomic<bool> second_done = false;
  std::thread deleter([&] {
    EXPECT_EQ(link->DeleteVariable(Request(QW_RealNum, "A").Get()), S_OK);
    second_done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(second_done);
  release.set_value();
  sender.join();
  deleter.join();
  EXPECT_TRUE(stream->calc->vars.empty());
  ASSERT_EQ(link->IsBusy(&busy), S_OK);
  EXPECT_EQ(busy, 0);
}

}  // namespace
}  // namespace qwlink::testing
