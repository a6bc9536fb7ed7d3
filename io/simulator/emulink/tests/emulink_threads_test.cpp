// One stream shared by threads: transfers never overlap inside the link
// server, and a Close from another thread never pulls the link server from
// under a running transfer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "io/simulator/emulink/emulink_stream.h"
#include "platform/classes.h"
#include "io/simulator/emulink/testing/stream_registry.h"

namespace {

// Fails the test when two calls are inside it at once.
class OneAtATimeLink final : public platform::ComObject<OneAtATimeLink, ISimLink> {
 public:
  static inline std::atomic<int32_t> inside{0}, overlaps{0}, bytes{0};
  HRESULT SendBytes(const uint8_t*, int32_t n) override {
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::yield();
    bytes.fetch_add(n);
    inside.fetch_sub(1);
    return S_OK;
  }
  HRESULT ReceiveBytes(uint8_t* b, int32_t* n) override {
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    for (int32_t i = 0; i < *n; ++i) b[i] = 0;
    inside.fetch_sub(1);
    return S_OK;
  }
  HRESULT PollCable() override { return S_OK; }
  HRESULT SetCablePort(int32_t, int32_t) override { return S_OK; }
  HRESULT CloseCable() override { return S_OK; }
};

TEST(EmulinkThreads, TransfersOnOneStreamNeverOverlapAndCloseWaitsForThem) {
  emulink_testing::StreamRegistry registry;
  ASSERT_EQ(registry.Status(), S_OK);
  ASSERT_EQ(registry.Serve(platform::ClassFactory<OneAtATimeLink>::Create().Get()), S_OK);

  auto stream = emulink::CEmulinkStream::Create();
  ASSERT_EQ(stream->AdvisePort("QWK5PlusSim.Link"), S_OK);
  std::atomic<int32_t> ok{0}, denied{0}, other{0}, calls{0};
  std::atomic<bool> closerDone{false};
  std::vector<std::thread> threads;
  // Each transfer thread goes on until the closer has finished, so some
  // transfers meet the stream advised again however the threads are
  // scheduled (an advise looks the class up and may take a while).
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::vector<uint8_t> buf(700);
      for (int i = 0; i < 500 || !closerDone.load(); ++i) {
        int32_t n = 0;
        const HRESULT hr = t % 2 ? stream->Write(buf.data(), 700, &n) : stream->Read(buf.data(), 16, &n);
        (hr == S_OK ? ok : hr == E_ACCESSDENIED ? denied : other).fetch_add(1);
        calls.fetch_add(1);
      }
    });
  HRESULT lastAdvise = E_FAIL;
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      stream->Close();
      lastAdvise = stream->AdvisePort("QWK5PlusSim.Link");
    }
    closerDone = true;
  });
  for (auto& th : threads) th.join();
  EXPECT_EQ(lastAdvise, S_OK);
  EXPECT_EQ(OneAtATimeLink::overlaps.load(), 0);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(ok.load() + denied.load(), calls.load());
  // Advised at the end: a transfer now goes through.
  std::vector<uint8_t> buf(16);
  int32_t n = 0;
  EXPECT_EQ(stream->Read(buf.data(), 16, &n), S_OK);
}

}  // namespace
