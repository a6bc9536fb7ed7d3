// The log's bulk writes leave it exactly as one AtWrite and Advance per entry
// would, from any write position, across the wrap, and when a writer kept
// only the newest N of more entries and passes over the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ring_log.h"

namespace {

using Log = platform::RingLog<uint32_t, 8>;

void OneByOne(Log& log, uint32_t first, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    log.AtWrite() = first + i;
    log.Advance();
  }
}

void ExpectSame(Log& a, Log& b) {
  EXPECT_EQ(a.WriteIndex(), b.WriteIndex());
  EXPECT_EQ(a.Wrapped(), b.Wrapped());
  EXPECT_EQ(a.Snapshot(), b.Snapshot());
}

TEST(RingLog, AppendAndPassAsOneAdvanceEach) {
  struct Case {
    uint32_t before;  // entries written one by one first
    uint32_t count;   // entries written by the writer since
  } cases[] = {{0, 0}, {0, 3}, {0, 8}, {5, 3}, {5, 4}, {5, 11}, {7, 1}, {3, 16}, {3, 19}, {2, 100}, {9, 1000003}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " then " << c.count);
    Log expected, bulk;
    OneByOne(expected, 1000, c.before);
    OneByOne(bulk, 1000, c.before);
    OneByOne(expected, 0, c.count);
    // The writer kept the newest 8 at most, and hands them over in two parts.
    const uint32_t kept = c.count < Log::kEntries ? c.count : Log::kEntries;
    std::vector<uint32_t> newest;
    for (uint32_t i = c.count - kept; i < c.count; ++i) newest.push_back(i);
    const std::span<const uint32_t> all(newest);
    bulk.Pass(c.count - kept);
    bulk.Append(all.first(kept / 2));
    bulk.Append(all.subspan(kept / 2));
    ExpectSame(expected, bulk);
  }
}

}  // namespace
