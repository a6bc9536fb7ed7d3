// The command line's name rules and finding the named file whatever its case.
#include <gtest/gtest.h>

#include "tools/padhex/padhex.h"
#include "tools/padhex/tests/hex_fixtures.h"

namespace padhex {
namespace {

using padhex_test::TempDir;
using padhex_test::WriteFile;

// Each row checks both results, because the joined text alone does not show a loss: a.b.c comes
// back as A.B.C but is not whole, as it has a second dot, while app gains a dot and still is.
TEST(PadhexFileName, SplitsAndUpperCases) {
  struct Case {
    const char* arg;
    const char* joined;
    bool whole;  // the joined name is the argument itself, but for case
  } cases[] = {
      {"app.hex", "APP.HEX", true},
      {"toolongname.hex", "TOOLONGN.", false},  // cut to 8, extension dropped
      {"abcdefghi", "ABCDEFGH.", false},
      {"abcdefgh", "ABCDEFGH.", true},
      {"abcdefgh.hexx", "ABCDEFGH.HEX", false},  // 8 is still whole; extension cut to 3
      {"app.v2.hex", "APP.V2.", false},
      {"app", "APP.", true},
      {"app.", "APP.", true},
      {"a.b.c", "A.B.C", false},
      {"app..", "APP..", false},
      {".hex", ".HEX", true},
      {"Mixed9.Ab", "MIXED9.AB", true},
  };
  for (const Case& c : cases) {
    const FileName f = SplitFileName(c.arg);
    EXPECT_EQ(f.Joined(), c.joined) << c.arg;
    EXPECT_EQ(f.whole, c.whole) << c.arg;
  }
  // The split counts .hex as whole, so the empty name is what shows that no file was named.
  EXPECT_TRUE(SplitFileName(".hex").name.empty());
}

// Needs a file system that tells letter case apart; otherwise the second of each pair written
// below would overwrite the first.
TEST(PadhexFileName, FindsTheFileWhateverItsCase) {
  TempDir dir;
  WriteFile(dir / "app.hex", "a");
  WriteFile(dir / "EXACT.HEX", "b");
  WriteFile(dir / "exact.hex", "c");
  // Neither spelling equals TWICE.HEX, so no exact match can settle the choice as it does for
  // EXACT.HEX.
  WriteFile(dir / "twice.hex", "d");
  WriteFile(dir / "Twice.Hex", "e");
  WriteFile(dir / "noext", "f");
  std::filesystem::create_directory(dir / "sub");
  WriteFile(dir / "sub" / "inner.hex", "g");

  struct Case {
    const char* name;
    const char* found;  // nullptr: the error below
    const char* error;
  } cases[] = {
      {"APP.HEX", "app.hex", nullptr},
      {"EXACT.HEX", "EXACT.HEX", nullptr},  // the exact name wins
      {"NOEXT.", "noext", nullptr},         // a trailing dot names the file without extension
      {"SUB/INNER.HEX", "sub/inner.hex", nullptr},
      {"TWICE.HEX", nullptr, msg::kAmbiguousName},
      {"MISSING.HEX", nullptr, msg::kCannotOpenInput},
      {"TOOLONGN.", nullptr, msg::kCannotOpenInput},
  };
  for (const Case& c : cases) {
    // A fresh path for each row, so a match left from the row before cannot pass for this one.
    std::filesystem::path found;
    const platform::Result status = FindFile(c.name, dir.path(), found);
    if (c.found) {
      EXPECT_TRUE(status.ok()) << c.name;
      EXPECT_EQ(found, dir / c.found) << c.name;
    } else {
      ASSERT_FALSE(status.ok()) << c.name;
      EXPECT_EQ(status.message(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace padhex

namespace padhex {
namespace {

using namespace padhex_test;

// The last byte is at 0x3C, so the header length is 0x37 and n = 0x37 + 6 = 61, which is
// forbidden. The added byte moves the end to 0x3D and the length to 0x3D - 5 = 0x38.
TEST(PadhexFile, PadsInProcessAndReportsFilesItCannotRead) {
  TempDir dir;
  WriteFile(dir / "app.hex", AppText(0, 0x3C));
  PadResult result;
  ASSERT_TRUE(PadHexFile(dir / "app.hex", &result).ok());
  EXPECT_TRUE(result.padded);
  EXPECT_EQ(result.length, 0x38u);
  EXPECT_EQ(ReadFile(dir / "app.hex"), result.text);

  std::filesystem::create_directory(dir / "folder.hex");
  // A folder is reported like a missing file, not as kInputNotAFile. The code stays 0 because no
  // record is at fault.
  for (const char* name : {"missing.hex", "folder.hex"}) {
    const platform::Result status = PadHexFile(dir / name);
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.message(), msg::kCannotOpenInput) << name;
    EXPECT_EQ(status.code(), 0) << name;
  }
}

}  // namespace
}  // namespace padhex
