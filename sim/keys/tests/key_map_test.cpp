// The PC key map files: names, values, sequences, and every kind of line that
// must be skipped whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sim/keys/key_map.h"
#include "sim/keys/key_table.h"

namespace keys {
namespace {

constexpr const char* kPc = "VK_A = 0x41\nVK_B=0x42 // B key\nVK_RETURN = 0x0d\nVK_DIVIDE=0x6f\n";
// A single '/' after a value starts a comment in this list, while one at the start of a line is
// the name of the divide key; the text holds both forms.
constexpr const char* kCalc = "_Alpha = 0x2080\n_Math=0x2040 / Math\n/ = 0x0210\n_Enter = 0x201\n";

// Both name lists go in before the sequences, whose lines are written in those names.
KeyMap MapWith(std::string_view sequences) {
  KeyMap m;
  m.ReadPcKeyNames(kPc);
  m.ReadCalcKeyNames(kCalc);
  m.ReadSequences(sequences);
  return m;
}

// Turns the null of an unmapped key into an empty list, so that a missing sequence fails the
// comparison instead of crashing the test.
std::vector<uint16_t> Seq(const KeyMap& m, uint32_t vk) {
  const auto* s = m.Sequence(vk);
  return s ? *s : std::vector<uint16_t>{};
}

TEST(KeyMap, NameFilesGiveValuesAfterTrimmingAndComments) {
  KeyMap m;
  m.ReadPcKeyNames(kPc);
  m.ReadCalcKeyNames(kCalc);
  uint32_t vk = 0;
  uint16_t code = 0;
  ASSERT_TRUE(m.FindPcKey("VK_A", vk));
  EXPECT_EQ(vk, 0x41u);
  ASSERT_TRUE(m.FindPcKey("VK_B", vk));
  EXPECT_EQ(vk, 0x42u);
  ASSERT_TRUE(m.FindCalcKey("_Math", code));
  EXPECT_EQ(code, 0x2040);
  ASSERT_TRUE(m.FindCalcKey("/", code)) << "a line that begins with one '/' is a name";
  EXPECT_EQ(code, 0x0210);
  ASSERT_TRUE(m.FindCalcKey("_Enter", code));
  EXPECT_EQ(code, 0x0201);
  // Unlike FindKeyByName, this look-up has no second pass that ignores case.
  EXPECT_FALSE(m.FindPcKey("vk_a", vk)) << "names are compared exactly";
  EXPECT_TRUE(m.Warnings().empty());
}

TEST(KeyMap, ALaterLineReplacesAnEarlierOne) {
  KeyMap m;
  m.ReadCalcKeyNames("_Math = 0x2040\n_Math = 0x1040\n");
  uint16_t code = 0;
  ASSERT_TRUE(m.FindCalcKey("_Math", code));
  EXPECT_EQ(code, 0x1040);
}

// Each case puts one line before a good one. The good line must still be read, so a rejected line
// may not swallow its successor, and the warning count separates lines that are skipped silently
// from those that are reported.
TEST(KeyMap, UnreadableLinesAreSkippedWholeWithAWarning) {
  const std::string longLine = "VK_LONG = 0x" + std::string(250, '1');
  // Apart from its length of 264 characters this line is well formed, so the length alone has to
  // get it rejected, even though the excess is only a comment.
  const std::string tooLong = "VK_X = 0x58 //" + std::string(250, ' ');
  struct Case {
    std::string line;
    bool warned;
  } const cases[] = {
      {"", false},
      {"   ", false},
      {"// a comment = 0x10", false},
      {"  // an indented comment", false},
      {"VK_NOEQUALS 0x10", true},
      {"= 0x10", true},
      {"VK_DEC = 16", true},
      {"VK_EMPTY =", true},
      {"VK_HALF = 0x1g", true},
      {"VK_JUNK = 0x10 junk", true},
      {"VK_WIDE = 0x123456789", true},
      {"VK_BARE = 0x", true},
      {longLine, true},
      {tooLong, true},
  };
  for (const Case& c : cases) {
    // A fresh map for each case keeps the warnings of one line out of the count for the next.
    KeyMap m;
    m.ReadPcKeyNames(c.line + "\nVK_OK = 0x20\n");
    uint32_t vk = 0;
    EXPECT_TRUE(m.FindPcKey("VK_OK", vk)) << "the next line is read: " << c.line;
    EXPECT_EQ(m.Warnings().size(), c.warned ? 1u : 0u) << c.line;
    // The empty name at the end of the list checks that "= 0x10" did not define a key without a
    // name.
    for (const char* name : {"VK_NOEQUALS", "VK_DEC", "VK_EMPTY", "VK_HALF", "VK_JUNK", "VK_WIDE", "VK_BARE",
                             "VK_LONG", "VK_X", ""})
      EXPECT_FALSE(m.FindPcKey(name, vk)) << c.line;
  }
  KeyMap m;
  m.ReadPcKeyNames("VK_A = 0x41\nbroken\n", "pckeys.cfg");
  ASSERT_EQ(m.Warnings().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix: the source name
  // passed in, then the line number counted from 1.
  EXPECT_EQ(m.Warnings()[0].rfind("pckeys.cfg:2: ", 0), 0u) << m.Warnings()[0];
}

// 0x12345 needs 17 bits and must be dropped, not cut down to 0x2345; 0xFFFF is the largest code
// that fits.
TEST(KeyMap, CalculatorCodesAreSixteenBits) {
  KeyMap m;
  m.ReadCalcKeyNames("_Big = 0x12345\n_Ok = 0xFFFF\n");
  uint16_t code = 0;
  EXPECT_FALSE(m.FindCalcKey("_Big", code));
  EXPECT_TRUE(m.FindCalcKey("_Ok", code));
  EXPECT_EQ(m.Warnings().size(), 1u);
}

TEST(KeyMap, SequencesPressTheirNamedKeysInOrder) {
  const KeyMap m = MapWith(
      "VK_A=_Alpha,_Math\n"
      "VK_DIVIDE=/\n"
      "VK_RETURN = _Enter  // trailing comment\n");
  EXPECT_EQ(Seq(m, 0x41), (std::vector<uint16_t>{0x2080, 0x2040}));
  EXPECT_EQ(Seq(m, 0x6F), (std::vector<uint16_t>{0x0210})) << "a lone '/' is the divide key";
  EXPECT_EQ(Seq(m, 0x0D), (std::vector<uint16_t>{0x0201}));
  EXPECT_TRUE(m.Warnings().empty());
}

TEST(KeyMap, AnUnknownPieceRepeatsTheOneBefore) {
  const KeyMap m = MapWith("VK_A=_Alpha, _Math,nothing\nVK_B=nothing,_Math\n");
  // " _Math" keeps its blank and is no name.
  EXPECT_EQ(Seq(m, 0x41), (std::vector<uint16_t>{0x2080, 0x2080, 0x2080}));
  // An unknown first piece has nothing before it to repeat and gives code 0.
  EXPECT_EQ(Seq(m, 0x42), (std::vector<uint16_t>{0x0000, 0x2040}));
}

TEST(KeyMap, SequencesTakeAtMost32Keys) {
  std::string line = "VK_A=";
  for (int i = 0; i < 40; ++i) line += i ? ",_Math" : "_Math";
  const KeyMap m = MapWith(line);
  EXPECT_EQ(Seq(m, 0x41).size(), 32u);
  // Eight of the 40 keys are dropped, but the line is reported once.
  EXPECT_EQ(m.Warnings().size(), 1u);
}

TEST(KeyMap, SequencesForUnknownPcKeysAreIgnored) {
  const KeyMap m = MapWith("VK_NOPE=_Math\nVK_A=_Math\nVK_A=_Alpha\nno equals here\n");
  EXPECT_EQ(Seq(m, 0x41), (std::vector<uint16_t>{0x2080})) << "the later line replaces";
  // The warnings are for the unknown VK_NOPE and the line without '='; defining VK_A twice is not
  // reported.
  EXPECT_EQ(m.Warnings().size(), 2u);
  std::vector<uint16_t> pressed;
  EXPECT_TRUE(m.KeyDown(0x41, [&](uint16_t c) { pressed.push_back(c); }));
  EXPECT_EQ(pressed, (std::vector<uint16_t>{0x2080}));
  // A key without a sequence returns false and never calls the callback, so the list still holds
  // the one earlier press.
  EXPECT_FALSE(m.KeyDown(0x99, [&](uint16_t c) { pressed.push_back(c); }));
  EXPECT_EQ(pressed.size(), 1u);
}

TEST(KeyMap, MissingFilesLeaveEmptyTables) {
  const KeyMap m(std::string(QW_BINARY_DIR) + "/no-such-folder");
  EXPECT_EQ(m.Sequence(0x41), nullptr);
  EXPECT_TRUE(m.Warnings().empty());
}

TEST(KeyMap, CrLfFilesReadLikeLfFiles) {
  const auto dir = std::filesystem::path(QW_BINARY_DIR) / "keymap_crlf_test";
  std::filesystem::create_directories(dir);
  // Each temporary stream closes its file at the end of its statement, so the text is on disk
  // before the map reads it. The last line has no line end and must be read all the same.
  std::ofstream(dir / "pckeys.cfg") << "VK_A = 0x41\r\nVK_B = 0x42";
  std::ofstream(dir / "k5pkeys.cfg") << "_Alpha = 0x2080\r\n_Math = 0x2040\r\n";
  std::ofstream(dir / "k5pkeymap.cfg") << "VK_A=_Alpha,_Math\r\nVK_B=_Math";
  const KeyMap m(dir.string());
  // A carriage return left on "_Math" would make the name unknown, and the second code would then
  // be a repeated 0x2080.
  EXPECT_EQ(Seq(m, 0x41), (std::vector<uint16_t>{0x2080, 0x2040}));
  EXPECT_EQ(Seq(m, 0x42), (std::vector<uint16_t>{0x2040}));
  EXPECT_TRUE(m.Warnings().empty());
}

// The files shipped with the program: every line reads, every sequence
// names only keys of the calculator, and the letters type through Alpha.
TEST(KeyMap, TheDefaultMapsReadCleanly) {
  const KeyMap m(std::string(QW_SOURCE_DIR) + "/sim/keys/maps");
  for (const auto& w : m.Warnings()) ADD_FAILURE() << w;
  uint32_t vk = 0;
  ASSERT_TRUE(m.FindPcKey("VK_RETURN", vk));
  EXPECT_EQ(Seq(m, vk), (std::vector<uint16_t>{0x0201}));
  for (char c = 'A'; c <= 'Z'; ++c) {
    // The virtual key codes of letters and digits equal their ASCII characters, so the character
    // itself serves as the key.
    const auto s = Seq(m, static_cast<uint32_t>(c));
    ASSERT_EQ(s.size(), 2u) << c;
    EXPECT_EQ(s[0], kKeyAlpha);
    const KeyEntry* letter = FindKey(s[1], kAfterAlpha);
    ASSERT_TRUE(letter) << c;
    EXPECT_EQ(letter->name, std::string(1, c));
  }
  for (char d = '0'; d <= '9'; ++d) {
    const auto main = Seq(m, static_cast<uint32_t>(d));
    ASSERT_EQ(main.size(), 1u) << d;
    EXPECT_EQ(FindKey(main[0], kNone)->name, std::string(1, d));
    // The number pad's digits have codes 0x60 to 0x69 and must press the same keys as the main
    // row.
    EXPECT_EQ(Seq(m, 0x60u + static_cast<uint32_t>(d - '0')), main) << "number pad " << d;
  }
  uint16_t code = 0;
  // The check in the other direction: every physical key needs at least one unmodified name in the
  // shipped list that gives its code. One is enough where several share a code, as "+" and "_Add"
  // do.
  for (const PhysicalKey& k : PhysicalKeys()) {
    bool named = false;
    for (const KeyEntry& e : KeyTable())
      if (e.code == k.code && e.modifier == kNone && m.FindCalcKey(e.name, code)) named = named || code == k.code;
    EXPECT_TRUE(named) << "k5pkeys.cfg names key " << std::hex << k.code;
  }
}

}  // namespace
}  // namespace keys
