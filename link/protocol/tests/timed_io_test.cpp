/*
 * Checks the polling loop behind ReadWithTimeout and WriteWithTimeout: a stream that answers
 * E_PENDING is tried again until the bytes are there or the limit in seconds has passed. Each
 * timed test opens a FakeClockScope before scripting the peer, and elapsed time is read from that
 * clock. Other results from the stream end the loop at once, a success with too few bytes counting
 * as a time-out. The last test covers the 16-bit ByteSum.
 */
#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/common/byte_sum.h"
#include "link/protocol/timed_io.h"
#include "link/protocol/tests/scripted_peer.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using testing::FakeClockScope;
using testing::Hex;
using testing::ScriptedPeer;

TEST(TimedIo, PendingForeverTimesOutJustPastItsLimit) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  uint8_t buf[4];
  int32_t done = 0;
  EXPECT_EQ(ReadWithTimeout(peer.Get(), buf, 4, &done, 2), LINK_E_READ_TIMEOUT);
  // The limit is tested after each try but acted on after the yield, so the clock may stand a
  // little past 2000 ms on return.
  EXPECT_GT(clock.clock.ElapsedMs(), 2000u);
  EXPECT_LE(clock.clock.ElapsedMs(), 2002u);
  EXPECT_GT(peer->ReadCalls(), 1000);  // polled, with a yield between tries
}

TEST(TimedIo, PendingIsRetriedUntilTheBytesCome) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Reply(Hex("01 02"), 500).Reply(Hex("03 04"), 1400);  // arrives in two parts
  uint8_t buf[4] = {};
  int32_t done = 7;  // stale counts from the caller are reset
  EXPECT_EQ(ReadWithTimeout(peer.Get(), buf, 4, &done, 2), S_OK);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), Hex("01 02 03 04"));
}

TEST(TimedIo, ZeroLimitWaitsWithoutEnd) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Reply(Hex("AA"), 600000);
  uint8_t b = 0;
  int32_t done = 0;
  EXPECT_EQ(ReadWithTimeout(peer.Get(), &b, 1, &done, 0), S_OK);
  EXPECT_EQ(b, 0xAA);
  EXPECT_GE(clock.clock.ElapsedMs(), 600000u);
}

TEST(TimedIo, ShortSuccessIsATimeOut) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->ShortRead(Hex("01"));
  uint8_t buf[4];
  int32_t done = 0;
  // One byte of four came with a success code: the result is a time-out without the limit having
  // run out, and done still tells how much arrived.
  EXPECT_EQ(ReadWithTimeout(peer.Get(), buf, 4, &done, 2), LINK_E_READ_TIMEOUT);
  EXPECT_EQ(done, 1);
}

TEST(TimedIo, WriteTimesOutAndFailuresPassThrough) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->FailWrite(E_ACCESSDENIED).StallWrites();
  uint8_t buf[2] = {1, 2};
  int32_t done = 0;
  EXPECT_EQ(WriteWithTimeout(peer.Get(), buf, 2, &done, 4), E_ACCESSDENIED);
  EXPECT_EQ(WriteWithTimeout(peer.Get(), buf, 2, &done, 4), LINK_E_WRITE_TIMEOUT);
  EXPECT_GT(clock.clock.ElapsedMs(), 4000u);
}

TEST(TimedIo, RefusesMissingArguments) {
  auto peer = ScriptedPeer::Create();
  uint8_t b = 0;
  int32_t done = 0;
  EXPECT_EQ(ReadWithTimeout(peer.Get(), nullptr, 1, &done, 2), E_INVALIDARG);
  EXPECT_EQ(ReadWithTimeout(peer.Get(), &b, 0, &done, 2), E_INVALIDARG);
  EXPECT_EQ(ReadWithTimeout(peer.Get(), &b, 1, nullptr, 2), E_INVALIDARG);
  EXPECT_EQ(ReadWithTimeout(nullptr, &b, 1, &done, 2), E_INVALIDARG);
  EXPECT_EQ(WriteWithTimeout(peer.Get(), &b, -1, &done, 2), E_INVALIDARG);
  // The arguments are tested before the stream is touched.
  EXPECT_EQ(peer->ReadCalls(), 0);
}

TEST(ByteSum, KeepsTheLow16Bits) {
  const std::vector<uint8_t> bytes(300, 0xFF);  // 76500 = 0x12AD4
  EXPECT_EQ(ByteSum(bytes), 0x2AD4);
  EXPECT_EQ(ByteSum(nullptr, 5), 0);
  EXPECT_EQ(ByteSum(bytes.data(), 0), 0);
}

}  // namespace
}  // namespace qwlink
