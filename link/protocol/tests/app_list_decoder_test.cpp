// The application-list decoder: tables of field bytes and what they yield,
// and every truncation of each table's input (run under the sanitizers).
#include "link/protocol/app_list_decoder.h"

#include <gtest/gtest.h>

#include "link/protocol/tests/scripted_peer.h"

namespace qwlink {
namespace {

using qwlink::testing::Hex;

// One application's header in the calculator's list: program id 260,
// version 2.5, the name "TESTAPP1", time stamp 256, then the list's end.
const char* kOneApp =
    "80 0F 00 00 00 20  80 12 01 04  80 21 02  80 31 05  80 48 54 45 53 54 41 50 50 31"
    "  03 22  09 02 01 00  FF 00";

// The tests judge the decoder only by the records it puts into an empty vector, so a list that
// breaks off is not told apart here from one closed by FF.
std::vector<AppRecord> Decode(const std::vector<uint8_t>& bytes) {
  std::vector<AppRecord> out;
  DecodeAppList(bytes, out);
  return out;
}

TEST(AppListDecoder, Table) {
  // In most of these fields the low digit of the second byte is the count: 80 12 01 04 carries two
  // bytes, giving the id 0x0104 = 260. After 80 5E the count stands in the next two bytes instead,
  // so 00 03 passes over 80 21 07 and major 7 never shows.
  struct Case {
    const char* what;
    std::string bytes;
    // The order within a record is time stamp, id, major, minor, name; a field the bytes do not
    // carry is expected as 0 or an empty name.
    std::vector<AppRecord> expect;
  } cases[] = {
      {"one application", kOneApp, {{256, 260, 2, 5, "TESTAPP1"}}},
      {"the first FF ends the list, whatever follows",
       std::string("80 0F 00 00 00 10 80 21 01 FF 00 ") + kOneApp, {{0, 0, 1, 0, ""}}},
      {"two applications: the second header emits the first",
       "80 0F 00 00 00 10 80 21 01 80 44 41 42 43 44"
       " 80 0F 00 00 00 10 80 21 03 80 31 07 FF",
       {{0, 0, 1, 0, "ABCD"}, {0, 0, 3, 7, ""}}},
      {"no name and major 0 is never emitted",
       "80 0F 00 00 00 10 80 12 00 07 03 22 09 04 00 00 01 00 FF", {}},
      {"a name with a time stamp is complete without a version",
       "80 0F 00 00 00 10 80 42 51 00 03 22 09 04 12 34 56 78 FF", {{0x12345678, 0, 0, 0, "Q"}}},
      {"a name without a time stamp (and major 0) is not",
       "80 0F 00 00 00 10 80 42 51 52 FF", {}},
      {"the time stamp needs the header flag of tag 03 id 20",
       "80 0F 00 00 00 10 80 42 51 52 09 04 12 34 56 78 FF", {}},
      {"a name longer than 11 characters is cut",
       "80 0F 00 00 00 20 80 21 01 80 4C 41 42 43 44 45 46 47 48 49 4A 4B 4C FF",
       {{0, 0, 1, 0, "ABCDEFGHIJK"}}},
      {"major and minor are the last of their bytes; the id keeps its low 16 bits",
       "80 0F 00 00 00 10 80 13 09 01 02 80 23 00 00 04 80 32 00 06 FF", {{0, 0x0102, 4, 6, ""}}},
      {"fields outside an application are passed over by their counts",
       "01 04 AA BB CC DD 02 0D 03 80 21 02 80 0F 00 00 00 10 80 21 09 FF", {{0, 0, 9, 0, ""}}},
      {"other fields inside are passed over; a 0x70 group is entered",
       "80 0F 00 00 00 20 80 5E 00 03 80 21 07 80 7D 03 80 21 02 80 31 01 FF", {{0, 0, 2, 1, ""}}},
      {"a zero byte before a tag is passed over",
       "80 0F 00 00 00 10 00 80 21 06 FF", {{0, 0, 6, 0, ""}}},
      {"the end of the bytes emits the record", "80 0F 00 00 00 10 80 21 06", {{0, 0, 6, 0, ""}}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    // The rows share one check, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(Hex(c.bytes)), c.expect);
  }
}

TEST(AppListDecoder, HostileCountsAndTruncationsStayInside) {
  const std::vector<std::string> inputs = {
      kOneApp,
      "80 0F 00 00 00 20 80 5F FF FF FF 80 21 01",  // a count far past the end
      "01 0F FF FF FF",                             // the same outside
      "80 0F 00 00 00 20 80 1F 80 21 01 FF",        // a program id of 15 bytes
      "80 0F 00 00 00 20 03 22 09 0F 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F FF",
      "00", "00 00", "FF", "80", "80 0F", "80 0F 00",
  };
  for (const std::string& text : inputs) {
    const std::vector<uint8_t> full = Hex(text);
    // The upper bound is inclusive, so the uncut input runs as well as the empty one.
    for (size_t n = 0; n <= full.size(); ++n) {
      SCOPED_TRACE(text + " cut to " + std::to_string(n));
      // A copy of exactly n bytes, so the sanitizers see any read past it.
      std::vector<AppRecord> out = Decode(std::vector<uint8_t>(full.begin(), full.begin() + n));
      // A cut input may still yield a record, since the end of the bytes emits one that is
      // complete enough. No input here has more than one application header, so 2 is a loose bound
      // and the real check is that nothing reads outside the copy.
      EXPECT_LE(out.size(), 2u);
    }
  }
}

TEST(AppListDecoder, ManyApplicationsAreCapped) {
  std::vector<uint8_t> bytes;
  // Each header announces 6 bytes but only 3 follow. As in the table, the next header ends an
  // application, not the count, so each round stands for one record with major 1.
  for (size_t i = 0; i < kMaxAppRecords + 10; ++i)
    for (uint8_t b : Hex("80 0F 00 00 00 06 80 21 01")) bytes.push_back(b);
  // The records are all alike, so this fixes how many are kept but not which.
  EXPECT_EQ(Decode(bytes).size(), kMaxAppRecords);
}

}  // namespace
}  // namespace qwlink
