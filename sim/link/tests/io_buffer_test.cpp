/*
 * Feeds bytes into the I/O log and checks what comes back, both as raw entries and as formatted
 * text. Iterate walks the log through First and Next, and the tests compare that walk with the
 * bytes logged, with Snapshot and with the text built by IoBufferLines. Each test has its own log,
 * which records nothing until SetEnabled(true).
 */
#include <gtest/gtest.h>

#include "sim/link/io_buffer.h"

namespace {

std::vector<sim::IOBufferEntry> Iterate(sim::CIOBuffer& log) {
  std::vector<sim::IOBufferEntry> out;
  for (auto e = log.First(); e; e = log.Next()) out.push_back(*e);
  return out;
}

TEST(IoBuffer, TwoBytesGiveTheTwoColumnsAndTheSavedText) {
  sim::CIOBuffer log;
  log.SetEnabled(true);
  log.Log(0, 0x35);  // from the cable to the calculator
  log.Log(1, 0x06);  // from the calculator to the cable
  const auto lines = sim::IoBufferLines(Iterate(log));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\t\t0x35");
  EXPECT_EQ(lines[1], "0x06");
  EXPECT_EQ(sim::IoBufferText(lines), "Send\t\tReceive\n\t\t0x35\n0x06\n");
}

TEST(IoBuffer, WrapsAfterExactly65536BytesAndListsOldestFirst) {
  sim::CIOBuffer log;
  log.SetEnabled(true);
  // The value is the low byte of i, so entry 0 holds 0x00 and entry 65535 holds 0xFF, which front
  // and back check below.
  for (uint32_t i = 0; i < sim::CIOBuffer::kEntries; ++i) log.Log(1, static_cast<uint8_t>(i));
  EXPECT_EQ(log.WriteIndex(), 0u);
  EXPECT_TRUE(log.Wrapped());
  auto all = Iterate(log);
  ASSERT_EQ(all.size(), sim::CIOBuffer::kEntries);
  EXPECT_EQ(all.front().value, 0x00);
  EXPECT_EQ(all.back().value, 0xFF);
  EXPECT_EQ(all, log.Snapshot());
  log.Log(0, 0xAB);  // the oldest is now entry 1
  all = Iterate(log);
  ASSERT_EQ(all.size(), sim::CIOBuffer::kEntries);
  EXPECT_EQ(all.front().value, 0x01);
  EXPECT_EQ(all.back(), (sim::IOBufferEntry{0, 0xAB}));
}

TEST(IoBuffer, OffLogsNothingAndClearKeepsLoggingOn) {
  sim::CIOBuffer log;
  EXPECT_TRUE(Iterate(log).empty());  // never written
  log.Log(1, 0x11);
  EXPECT_TRUE(Iterate(log).empty());  // off
  log.SetEnabled(true);
  log.Log(1, 0x22);
  // Reset empties the log but leaves the switch alone, so the next byte is recorded without
  // another SetEnabled.
  log.Reset();
  EXPECT_TRUE(log.IsEnabled());
  EXPECT_TRUE(Iterate(log).empty());
  log.Log(0, 0x33);
  EXPECT_EQ(Iterate(log), (std::vector<sim::IOBufferEntry>{{0, 0x33}}));
}

}  // namespace
