/*
 * Checks that a settings text is either taken or refused as a whole, a refusal naming the file and
 * line and leaving the defaults in place. Fixed good and bad texts go straight to the parser, one
 * test loads through the QW_CABLE_SETTINGS variable, and the last feeds in random and damaged
 * texts.
 */
#include <gtest/gtest.h>

#include <random>

#include "io/cable/cable_settings.h"
#include "io/cable/testing/pty_pair.h"

namespace {

using cable::CableSettings;
using cable::UsbId;

TEST(CableSettings, DefaultsAndAWellFormedFile) {
  CableSettings s;
  EXPECT_EQ(s.serial[0], "/dev/ttyS0");
  EXPECT_EQ(s.serial[3], "/dev/ttyS3");
  EXPECT_TRUE(s.usb.empty());

  // One text covers a comment, a blank line, a CRLF ending, stray blanks and hex digits in both
  // cases. Setting names count from 1 and the array from 0, so serial2 lands in serial[1].
  const platform::Result parsed =
      cable::ParseCableSettings("# cables\n\nserial2 = /dev/ttyUSB0\r\n  usb = 1234:5678, abcd:EF01 \n", "c.conf", &s);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  EXPECT_EQ(s.serial[0], "/dev/ttyS0");
  EXPECT_EQ(s.serial[1], "/dev/ttyUSB0");
  EXPECT_EQ(s.usb, (std::vector<UsbId>{{0x1234, 0x5678}, {0xABCD, 0xEF01}}));
  EXPECT_EQ(s.file, "c.conf");
}

TEST(CableSettings, AMalformedLineIsNamedAndNothingIsTaken) {
  // The first row has a good line before the bad one, which shows that an earlier value is not
  // kept. The row with a NUL gives its length, 22, since the literal alone would end at the NUL
  // and read as a valid path.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"serial1 = /dev/x\nserial5 = /dev/y\n", "c.conf:2: unknown setting \"serial5\""},
      {"serial1 = ttyS0\n", "c.conf:1: a serial port needs an absolute device path"},
      {"serial3 =\n", "c.conf:1: a serial port needs an absolute device path"},
      {std::string("serial3 = /dev/tty\0S1\n", 22), "c.conf:1: a serial port needs an absolute device path"},
      {"usb = 12345:1\n", "c.conf:1: usb ids are written vvvv:pppp in hexadecimal, separated by commas"},
      {"usb = 1234-5678\n", "c.conf:1: usb ids are written vvvv:pppp in hexadecimal, separated by commas"},
      {"usb = 1234:56zz\n", "c.conf:1: usb ids are written vvvv:pppp in hexadecimal, separated by commas"},
      {"\n\nbaud 9600\n", "c.conf:3: expected name = value"},
  };
  for (const auto& c : cases) {
    CableSettings s;
    const platform::Result parsed = cable::ParseCableSettings(c.text, "c.conf", &s);
    EXPECT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.message(), c.error);
    EXPECT_EQ(s.serial[0], "/dev/ttyS0") << "defaults stay when a file is refused";
    EXPECT_TRUE(s.usb.empty());
  }
}

TEST(CableSettings, LoadFollowsTheOverrideAndAMissingFileGivesDefaults) {
  {
    // The inner block matters: the helper's destructor puts the variable back, so it must run
    // before the missing path is set below.
    cable::testing::ScopedCableSettings file("serial4 = /dev/ttyACM1\nusb = 0001:0002\n");
    EXPECT_EQ(cable::CableSettingsPath(), file.Path());
    CableSettings s;
    const platform::Result loaded = cable::LoadCableSettings(&s);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(s.serial[3], "/dev/ttyACM1");
    EXPECT_EQ(s.usb, (std::vector<UsbId>{{1, 2}}));
  }
  ::setenv("QW_CABLE_SETTINGS", "/nonexistent/cables.conf", 1);
  CableSettings s;
  // A missing file counts as success, and its path is still recorded.
  EXPECT_TRUE(cable::LoadCableSettings(&s).ok());
  EXPECT_EQ(s.serial[0], "/dev/ttyS0");
  EXPECT_EQ(s.file, "/nonexistent/cables.conf");
  ::unsetenv("QW_CABLE_SETTINGS");
}

// Random bytes and mutations of a good file: every text is either taken or
// refused with its file and line, and a refused one leaves the defaults.
TEST(CableSettings, GarbageIsRefusedCleanly) {
  const std::string good = "# cables\nserial1 = /dev/ttyUSB0\nusb = 1234:5678, 0001:0002\nserial4=/dev/ttyS3\n";
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(25);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Even rounds use up to 199 random bytes; odd rounds make one to six edits to the good text,
    // which gets deeper into the parser. The modulus 11 takes in the literal's ten characters and
    // its closing NUL.
    if (i % 2 == 0) {
      text.resize(rng() % 200);
      for (char& c : text) c = static_cast<char>(rng());
    } else {
      text = good;
      for (int k = 0, edits = 1 + static_cast<int>(rng() % 6); k < edits; ++k)
        text[rng() % text.size()] = static_cast<char>(rng() % 3 == 0 ? rng() : "=:, \n/#0aZ"[rng() % 11]);
    }
    CableSettings s;
    const platform::Result parsed = cable::ParseCableSettings(text, "g.conf", &s);
    if (parsed.ok()) {
      // An edit may leave a valid text with other ports, so only the rule that paths are absolute
      // can be checked here.
      for (const std::string& path : s.serial) ASSERT_EQ(path.front(), '/') << text;
    } else {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      ASSERT_EQ(parsed.message().rfind("g.conf:", 0), 0u) << parsed.message();
      ASSERT_EQ(s.serial[0], "/dev/ttyS0");
      ASSERT_TRUE(s.usb.empty());
    }
  }
}

}  // namespace
