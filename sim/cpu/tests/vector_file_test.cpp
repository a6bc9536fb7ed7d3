// The reference-vector reader: a good test reads whole, bad lines are named.
#include <gtest/gtest.h>

#include "sim/cpu/vectors/vector_file.h"

namespace {

using z80vectors::ParseVectorFile;
using z80vectors::Vector;

const char kGood[] =
    "T DB_0000\n"
    "I c26e 1e55 e3 8c ad f9 8e ee 15 be 3e 0 0 0 1 73dd 1558 6d53 9210 ccb2 a36a\n"
    "M c26e=db c26f=f9\n"
    "P e3f9=9br\n"
    "F c270 1e55 9b 8c ad f9 8e ee 15 be 3e 1 0 0 1 73dd 1558 6d53 9210 ccb2 a36a\n"
    "N c26e=db c26f=f9\n"
    "C 11\n";

TEST(VectorFile, ReadsATest) {
  std::vector<Vector> v;
  const platform::Result parsed = ParseVectorFile(kGood, v);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].name, "DB_0000");
  EXPECT_EQ(v[0].initial[z80vectors::kPC], 0xc26e);
  EXPECT_EQ(v[0].final[z80vectors::kA], 0x9b);
  ASSERT_EQ(v[0].ports.size(), 1u);
  EXPECT_EQ(v[0].ports[0].port, 0xe3f9);
  EXPECT_EQ(v[0].ports[0].value, 0x9b);
  EXPECT_FALSE(v[0].ports[0].write);
  EXPECT_EQ(v[0].memBefore.size(), 2u);
  // The C line is decimal while the other numbers are hex, so "11" means 11 here and not 17.
  EXPECT_EQ(v[0].tstates, 11u);
}

TEST(VectorFile, NamesTheBadLine) {
  struct Bad {
    std::string from, to, error;
  };
  const Bad cases[] = {
      {"I c26e 1e55", "I c26e", "line 2: expected 21 register fields"},
      {"c26f=f9\nP", "c26f=zz\nP", "line 3: bad memory item 'c26f=zz'"},
      {"9br", "9bx", "line 4: bad port item 'e3f9=9bx'"},
      {"C 11", "C eleven", "line 7: bad T-state count"},
      {"N c26e", "X c26e", "line 6: expected 'N' line"},
      {"C 11\n", "", "line 6: missing 'C' line"},
  };
  for (const auto& c : cases) {
    std::string text = kGood;
    text.replace(text.find(c.from), c.from.size(), c.to);
    std::vector<Vector> v;
    const platform::Result parsed = ParseVectorFile(text, v);
    EXPECT_FALSE(parsed.ok()) << c.error;
    EXPECT_EQ(parsed.message(), c.error);
  }
}

}  // namespace
