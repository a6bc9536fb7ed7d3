#pragma once
// A stand-in link server for the local-server tests: bytes sent come back on
// receive, like a calculator that echoes. Served in the test process itself
// and by the small server program.
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "idl/simlink.h"

// {0A11CE00-0003-4000-8000-000000000001}
inline constexpr CLSID CLSID_TestLoopLink{0x0A11CE00, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr const char* kTestLoopLinkProgId = "QwTest.LoopLink";

class LoopLink final : public platform::ComObject<LoopLink, ISimLink> {
 public:
  static std::atomic<int32_t>& Live() {
    static std::atomic<int32_t> live{0};
    return live;
  }
  LoopLink() { Live().fetch_add(1); }
  ~LoopLink() override { Live().fetch_sub(1); }

  HRESULT SendBytes(const uint8_t* data, int32_t n) override {
    Note();
    std::lock_guard lock(mutex_);
    for (int32_t i = 0; i < n; ++i) queue_.push_back(data[i]);
    return S_OK;
  }
  // Gives what there is; fewer than wanted fails, as a calculator that stops
  // sending does.
  HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) override {
    Note();
    std::lock_guard lock(mutex_);
    const int32_t wanted = *n;
    int32_t got = 0;
    while (got < wanted && !queue_.empty()) {
      buffer[got++] = queue_.front();
      queue_.pop_front();
    }
    *n = got;
    return got < wanted ? E_FAIL : S_OK;
  }
  HRESULT PollCable() override {
    Note();
    return S_OK;
  }
  HRESULT SetCablePort(int32_t port, int32_t) override {
    Note();
    port_.store(port);
    return port < 0 ? E_INVALIDARG : S_OK;
  }
  HRESULT CloseCable() override {
    Note();
    port_.store(0);
    return S_FALSE;
  }

  int32_t Port() const { return port_.load(); }
  std::thread::id LastCaller() {
    std::lock_guard lock(mutex_);
    return last_caller_;
  }

 private:
  void Note() {
    std::lock_guard lock(mutex_);
    last_caller_ = std::this_thread::get_id();
  }

  std::mutex mutex_;
  std::deque<uint8_t> queue_;
  std::thread::id last_caller_;
  std::atomic<int32_t> port_{0};
};
