#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "tools/appseal/appseal_error.h"
#include "tools/appseal/hash_input.h"
#include "tools/appseal/tests/test_util.h"

namespace {

#include "tools/appseal/tests/vectors.inc"

using namespace appseal;
using appseal_test::TempDir;
using appseal_test::WriteFile;

class HashInputTest : public ::testing::Test {
 protected:
  // MD5 of the file holding bytes, as upper-case hex.
  std::string Hash(std::string_view bytes, InputMode mode, bool exclude = false, int32_t l = 0) {
    const std::string path = dir_ / "input";
    WriteFile(path, bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    std::string result;
    try {
      const Digest d = HashInput(f, mode, exclude, l, "app.hex");
      result = appseal_test::Hex(d.data(), d.size());
    } catch (...) {
      std::fclose(f);
      throw;
    }
    std::fclose(f);
    return result;
  }

  std::string HashError(std::string_view bytes, InputMode mode, bool exclude = false, int32_t l = 0) {
    try {
      Hash(bytes, mode, exclude, l);
    } catch (const AppsealError& e) {
      EXPECT_EQ(e.channel(), Channel::Err);
      return e.what();
    }
    return "no error";
  }

  TempDir dir_;
};

TEST(InputMode, ChosenByCaseSensitiveSubstrings) {
  struct Case { const char* path; InputMode mode; };
  const Case cases[] = {
      {"app.hex", InputMode::IntelHex},     {"app.HEX", InputMode::Binary},
      {"app.bin", InputMode::Binary},       {"app.bin.hex", InputMode::Binary},
      {"dir.hex/app", InputMode::IntelHex}, {"app.8xk", InputMode::Binary},
      {"app.hexadecimal", InputMode::IntelHex},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseInputMode(c.path), c.mode) << c.path;
}

TEST_F(HashInputTest, HexModeHashesTheDataBytesInFileOrder) {
  EXPECT_EQ(Hash(kHexFixture, InputMode::IntelHex), kHexFixtureMd5);
  // Line ends and text between records do not matter.
  std::string crlf;
  for (char c : std::string(kHexFixture)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(Hash("header bytes\r\n" + crlf, InputMode::IntelHex), kHexFixtureMd5);
  // Binary mode over the same text hashes the text itself.
  EXPECT_EQ(Hash(kHexFixture, InputMode::Binary), kHexFixtureTextMd5);
}

TEST_F(HashInputTest, RecordsAfterTheEndRecordAndBadChecksumsAreHashedAllTheSame) {
  EXPECT_EQ(Hash(std::string(kHexFixture) + kHexAfterEnd, InputMode::IntelHex), kHexFixturePlusTailMd5);
  std::string badSum = kHexFixture;
  const std::size_t lineEnd = badSum.find('\n', badSum.find('\n') + 1);  // end of the first data record
  badSum[lineEnd - 1] = badSum[lineEnd - 1] == '0' ? '1' : '0';
  EXPECT_EQ(Hash(badSum, InputMode::IntelHex), kHexFixtureMd5);
  std::string lower = kHexFixture;
  for (char& c : lower) c = char(std::tolower(c));
  EXPECT_EQ(Hash(lower, InputMode::IntelHex), kHexFixtureMd5);
}

TEST_F(HashInputTest, CutOrGarbledRecordsAreErrorsNotMadeUpBytes) {
  EXPECT_EQ(HashError(":020000020000FC\n:20400000800F00", InputMode::IntelHex),
            "appseal: app.hex: record 2 is cut short\n");
  EXPECT_EQ(HashError(":020000020000FC\n:1", InputMode::IntelHex), "appseal: app.hex: record 2 is cut short\n");
  EXPECT_EQ(HashError(":03400000AAXBCC00\n", InputMode::IntelHex),
            "appseal: app.hex: record 1 holds a character that is not a hex digit\n");
  EXPECT_EQ(HashError(":0G400000\n", InputMode::IntelHex),
            "appseal: app.hex: record 1 holds a character that is not a hex digit\n");
  // A data record with its checksum cut off is fine.
  EXPECT_EQ(Hash(":01400000AA", InputMode::IntelHex), Hash("\xAA", InputMode::Binary));
}

TEST_F(HashInputTest, TheTextIsReadInPiecesThatRecordsCross) {
  // Long text before the first record, and records that straddle every
  // boundary of the pieces the file is read in, hash as the plain text does.
  const std::string junk(5000, 'x');
  EXPECT_EQ(Hash(junk + kHexFixture, InputMode::IntelHex), kHexFixtureMd5);
  for (size_t shift = 1000; shift < 1060; ++shift)
    ASSERT_EQ(Hash(std::string(shift, '\n') + kHexFixture, InputMode::IntelHex), kHexFixtureMd5) << shift;
  // A record cut short by the end of a long text is still cut short.
  EXPECT_EQ(HashError(junk + ":20400000800F00", InputMode::IntelHex), "appseal: app.hex: record 1 is cut short\n");
  EXPECT_EQ(HashError(junk + ":0G", InputMode::IntelHex),
            "appseal: app.hex: record 1 holds a character that is not a hex digit\n");
}

TEST_F(HashInputTest, AFlashFileHeaderAndWhatFollowsTheTextAreLeftOut) {
  const std::string text = kHexFixture;
  std::string header = "**QWFL**";
  header += std::string("\0\0\x01\x88\x03\x3A\x14\xD2\x08", 9);
  header += std::string("AB:CD", 5) + std::string(26, '\0');     // name, with a ':'
  header += std::string("\x73\x24", 2) + std::string(24, '\0');  // device and type pairs
  const uint32_t n = uint32_t(text.size());
  header += std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
  ASSERT_EQ(header.size(), 78u);
  EXPECT_EQ(Hash(header + text + ":1", InputMode::IntelHex), kHexFixtureMd5);
  EXPECT_EQ(HashError("**QWFL**\0\0\x01", InputMode::IntelHex),
            "appseal: app.hex: the flash-application header is cut short\n");
}

TEST_F(HashInputTest, BinaryModeHashesTheFileOrAllButTheExcludedTail) {
  const std::vector<uint8_t> bytes = appseal_test::Unhex(kBinaryFixtureHex);
  const std::string data(bytes.begin(), bytes.end());
  EXPECT_EQ(Hash(data, InputMode::Binary), kBinaryMd5);
  EXPECT_EQ(Hash(data, InputMode::Binary, true, 16), kBinaryMinus17Md5);
  EXPECT_EQ(Hash(data, InputMode::Binary, false, 16), kBinaryMd5);  // -l alone excludes nothing
  EXPECT_EQ(HashError(data, InputMode::Binary, true, int32_t(data.size())),
            "appseal: app.hex has 3000 bytes, fewer than the 3001 that -x leaves out\n");
  EXPECT_EQ(Hash(kHexFixture, InputMode::IntelHex, true, 16), kHexFixtureMd5);  // no effect on HEX
}

// A digest of no bytes is the same for every such input, so signing it would
// vouch for nothing: each of these is refused, naming the file.
TEST_F(HashInputTest, InputsThatLeaveNothingToHashAreRefused) {
  std::string emptyFlashFile = "**QWFL**" + std::string(70, '\0');
  ASSERT_EQ(emptyFlashFile.size(), 78u);  // its header announces a text of 0 bytes
  emptyFlashFile += kHexFixture;
  const struct {
    std::string bytes;
    InputMode mode;
    bool exclude;
    int32_t l;
    const char* error;
  } cases[] = {
      {"", InputMode::Binary, false, 0, "appseal: app.hex is empty: nothing to sign\n"},
      {"", InputMode::Binary, true, 16, "appseal: app.hex has 0 bytes, fewer than the 17 that -x leaves out\n"},
      {std::string(17, 'S'), InputMode::Binary, true, 16,
       "appseal: app.hex has 17 bytes, all of them left out by -x: nothing to sign\n"},
      {"", InputMode::IntelHex, false, 0, "appseal: app.hex has no data records to sign\n"},
      {"a plain text\r\nwith no records\r\n", InputMode::IntelHex, false, 0,
       "appseal: app.hex has no data records to sign\n"},
      {":020000020000FC\n:00000001FF\n", InputMode::IntelHex, false, 0,
       "appseal: app.hex has no data records to sign\n"},
      {":020000020000FC\n:00400000C0\n:00000001FF\n", InputMode::IntelHex, false, 0,
       "appseal: app.hex has no data records to sign\n"},
      {emptyFlashFile, InputMode::IntelHex, false, 0, "appseal: app.hex has no data records to sign\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HashError(c.bytes, c.mode, c.exclude, c.l), c.error) << c.bytes;
  // One byte is enough.
  EXPECT_EQ(Hash(std::string(18, 'S'), InputMode::Binary, true, 16), Hash("S", InputMode::Binary));
  EXPECT_EQ(Hash("text\n:01400000AA15\n", InputMode::IntelHex), Hash("\xAA", InputMode::Binary));
}

TEST_F(HashInputTest, BinaryModeGivesTheStandardDigests) {
  // The test suite of RFC 1321 (its empty message aside: that is refused).
  const struct {
    const char* text;
    const char* md5;
  } cases[] = {
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hash(c.text, InputMode::Binary), c.md5) << c.text;

  // And what md5sum says of a file longer than one read chunk.
  const std::vector<uint8_t> bytes = appseal_test::Unhex(kBinaryFixtureHex);
  const std::string data(bytes.begin(), bytes.end());
  const std::string path = dir_ / "md5sum.in", sum = dir_ / "md5sum.out";
  WriteFile(path, data);
  ASSERT_EQ(std::system(("md5sum '" + path + "' >'" + sum + "'").c_str()), 0);
  std::string expected = appseal_test::ReadFile(sum).substr(0, 32);
  for (char& ch : expected) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(Hash(data, InputMode::Binary), expected);
}

}  // namespace
