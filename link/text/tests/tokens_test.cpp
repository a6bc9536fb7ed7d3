#include <gtest/gtest.h>

#include <random>

#include "link/text/tokens.h"

namespace qwlink {
namespace {

std::vector<uint8_t> Tok(const TokenSet& set, std::string_view text, int32_t* flag = nullptr) {
  std::vector<uint8_t> out;
  if (Tokenize(set, text, out, flag) <= 0) out.clear();
  return out;
}

std::string Detok(const TokenSet& set, std::vector<uint8_t> tokens, HRESULT* hr = nullptr) {
  std::vector<uint8_t> data = {static_cast<uint8_t>(tokens.size()), static_cast<uint8_t>(tokens.size() >> 8)};
  data.insert(data.end(), tokens.begin(), tokens.end());
  std::string text;
  HRESULT r = Detokenize(set, data, text);
  if (hr) *hr = r;
  return text;
}

struct TokCase {
  const char* text;
  std::vector<uint8_t> bytes;
};

TEST(Tokenize, LongestNameWinsAndSpacesBelongToNames) {
  const TokCase cases[] = {
      {"Disp A", {0xDE, 0x41}},
      {"Disp A+B", {0xDE, 0x41, 0x70, 0x42}},
      {"If X_>=_Y", {0xCE, 0x58, 0x6E, 0x59}},
      {"A and B", {0x41, 0x40, 0x42}},
      {"Str1", {0xAA, 0x00}},
      {"DispGraph", {0xDF}},
      {"L_1_", {0x5D, 0x00}},
      {"x", {0x58}},
      {"r", {0x62, 0x12}},
      {"C_per_Y", {0x63, 0x31}},
      {"C_per_CY", {0x63, 0x31}},
      {"\"HI\"", {0x2A, 0x48, 0x49, 0x2A}},
      {"1\r\n2", {0x31, 0x3F, 0x32}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tok(MainTokens(), c.text), c.bytes) << c.text;
}

TEST(Tokenize, FailureGivesMinusThePosition) {
  std::vector<uint8_t> out;
  EXPECT_EQ(Tokenize(MainTokens(), "", out), 0);
  EXPECT_EQ(Tokenize(MainTokens(), "~", out), 0);
  EXPECT_EQ(Tokenize(MainTokens(), "AB~", out), -2);
  // Bytes of 0x80 and above begin no name; they fail instead of indexing past the table.
  EXPECT_EQ(Tokenize(MainTokens(), "A\xE9", out), -1);
  EXPECT_EQ(Tokenize(MainTokens(), "\xFF", out), 0);
}

TEST(Tokenize, NewTokenFlagOnlyOnTheMainModel) {
  int32_t flag = 0;
  EXPECT_EQ(Tok(MainTokens(), "AsmPrgm", &flag), (std::vector<uint8_t>{0xBB, 0x6C}));
  EXPECT_EQ(flag, 1);
  flag = 0;
  Tok(MainTokens(), "Disp A", &flag);
  EXPECT_EQ(flag, 0);
  Tok(SecondTokens(), "AsmPrgm", &flag);
  EXPECT_EQ(flag, 0);
}

TEST(Detokenize, PairsSingleBytesAndAssemblyPrograms) {
  std::string text;
  const uint8_t asm_prog[] = {0x03, 0x00, 0xBB, 0x6D, 0xC9};
  EXPECT_EQ(Detokenize(MainTokens(), asm_prog, text), MakeHr(0x8C020014u));
  EXPECT_EQ(text, "");
  EXPECT_EQ(Detokenize(SecondTokens(), asm_prog, text), S_OK);  // the QW-K3 converts everything

  HRESULT hr;
  EXPECT_EQ(Detok(MainTokens(), {0xBB, 0x5C}, &hr), "[");  // unnamed pair: second byte's name
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Detok(MainTokens(), {0xDE, 0x41, 0x70, 0x42}), "Disp A+B");
  EXPECT_EQ(Detok(MainTokens(), {0x62, 0x01}), "RegEQ");
  EXPECT_EQ(Detok(MainTokens(), {0x62, 0x21}), "_n_");
  EXPECT_EQ(Detok(SecondTokens(), {0x62, 0x21}), "_n_");
  EXPECT_EQ(Detok(SecondTokens(), {0x5C, 0x10}), "[J]");
  EXPECT_EQ(Detok(SecondTokens(), {0x61, 0x10}), "GDB0");
}

TEST(Detokenize, NeverReadsPastTheData) {
  // Every input up to 4 bytes (the first two are the length field, which the
  // conversion does not trust), including a prefix as the last byte and an
  // assembly marker cut short; run under the address sanitizer.
  std::string text;
  for (size_t len = 0; len <= 4; ++len) {
    const uint32_t combos = len <= 2 ? 1 : 1u << (8 * (len - 2));
    for (uint32_t v = 0; v < combos; ++v) {
      std::vector<uint8_t> data(len, 0xFF);
      for (size_t i = 2; i < len; ++i) data[i] = static_cast<uint8_t>(v >> (8 * (i - 2)));
      text.clear();
      Detokenize(MainTokens(), data, text);
      Detokenize(SecondTokens(), data, text);
    }
  }
  text.clear();
  const uint8_t tail_prefix[] = {0x03, 0x00, 0x41, 0xBB};
  EXPECT_EQ(Detokenize(MainTokens(), tail_prefix, text), S_OK);
  EXPECT_EQ(text, "A");
}

TEST(TokenTables, CountsOfBothModels) {
  int named1 = 0;
  for (const char* n : MainTokens().Names1()) named1 += *n != 0;
  EXPECT_EQ(named1, 247);
  EXPECT_EQ(MainTokens().Names2().size(), 307u);
  EXPECT_EQ(SecondTokens().Names2().size(), 272u);
  // Main: 243 one-byte and 307 two-byte names, 20 further forms, 12 lower-case
  // letters, and the second spelling of 0x6331.
  EXPECT_EQ(MainTokens().Index().size(), 583u);
  // Second: the main index less the 29 names the QW-K3 lacks and its two
  // archive forms, plus C1-C4.
  EXPECT_EQ(SecondTokens().Index().size(), 556u);
}

TEST(TokenTables, EveryNamedTokenTokenizesToItsOwnCode) {
  for (const TokenSet* set : {&MainTokens(), &SecondTokens()}) {
    for (int b = 0; b < 256; ++b) {
      const char* n = set->Names1()[b];
      if (!*n || b == 0x5C || b == 0x5D || b == 0x60 || b == 0x61) continue;
      EXPECT_EQ(Tok(*set, n), (std::vector<uint8_t>{static_cast<uint8_t>(b)})) << n;
    }
    for (const auto& t : set->Names2())
      EXPECT_EQ(Tok(*set, t.name), (std::vector<uint8_t>{t.prefix, t.second})) << t.name;
  }
}

TEST(TokenTables, TokenizeDetokenizeRoundTripOverRandomStreams) {
  std::mt19937 rng(12345);
  for (const TokenSet* set : {&MainTokens(), &SecondTokens()}) {
    const auto& index = set->Index();
    int tried = 0;
    for (int round = 0; round < 3000; ++round) {
      const int n = 1 + static_cast<int>(rng() % 12);
      // A random token stream, spelled as the calculator's own names.
      std::vector<uint8_t> tokens;
      for (int i = 0; i < n; ++i) {
        const uint16_t code = index[rng() % index.size()].code;
        if (code >= 0x100) tokens.push_back(static_cast<uint8_t>(code >> 8));
        tokens.push_back(static_cast<uint8_t>(code));
      }
      HRESULT hr0;
      const std::string text = Detok(*set, tokens, &hr0);
      if (FAILED(hr0)) continue;
      // Names can run together into a longer name ("_SIGMA_x" "y_2_"); such
      // text has no tokenization, and the round trip starts from one.
      const auto once = Tok(*set, text);
      if (once.empty()) continue;
      ++tried;
      HRESULT hr;
      const std::string back = Detok(*set, once, &hr);
      if (FAILED(hr)) continue;  // an assembly program on the main model
      EXPECT_EQ(Tok(*set, back), once) << text << " -> " << back;
    }
    EXPECT_GT(tried, 2000);
  }
}

TEST(Names, NameToTokenTakesOnlySystemNames) {
  std::array<uint8_t, 8> field{};
  field.fill(0xEE);
  EXPECT_EQ(NameToToken(MainTokens(), "Str1", field), S_OK);
  EXPECT_EQ(field, (std::array<uint8_t, 8>{0xAA, 0x00, 0, 0, 0, 0, 0, 0}));
  field.fill(0xEE);
  EXPECT_EQ(NameToToken(MainTokens(), "ABCDE", field), MakeHr(0x8C02000Au));
  EXPECT_EQ(field[0], 0xEE);  // untouched on failure
  EXPECT_EQ(NameToToken(MainTokens(), "Disp ", field), MakeHr(0x8C02000Au));
  EXPECT_EQ(NameToToken(SecondTokens(), "L_1_", field), S_OK);
  EXPECT_EQ(field[1], 0x01);
}

TEST(Names, ParseVarNameRules) {
  struct Case {
    std::string_view name;
    const char* kind;
    HRESULT hr;
  } cases[] = {
      // An application variable's name as its file gives it: the zeros that
      // pad the name field are no part of the name.
      {std::string_view("APPV\0\0\0\0", 8), "AppVar", S_OK},
      {std::string_view("ABCDEFGH", 8), "AppVar", S_OK},
      {std::string_view("AB\0CD", 5), "AppVar", MakeHr(0x8C02000Au)},
      {std::string_view("ABC\0", 4), "Program", MakeHr(0x8C02000Au)},
      {"ABCDE", "Program", S_OK},
      {"ABCDEFGH", "Program", S_OK},
      {"ABCDEFGHI", "Program", MakeHr(0x8C02000Cu)},
      {"1ABC", "Program", MakeHr(0x8C020009u)},
      {"abc", "Program", MakeHr(0x8C02000Au)},
      {"", "Program", MakeHr(0x8C02000Au)},
      {"_theta_A", "Program", S_OK},
      {"ABCDE", "List", S_OK},
      {"ABCDEF", "List", MakeHr(0x8C02000Cu)},
      {"A", "Number", S_OK},
      {"_theta_", "Number", S_OK},
      {"AB", "Number", MakeHr(0x8C02000Cu)},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 8> out{};
    EXPECT_EQ(ParseVarName(c.name, out, c.kind), c.hr) << c.name << " " << c.kind;
  }
  std::array<uint8_t, 8> out{};
  out.fill(0xEE);
  ASSERT_EQ(ParseVarName("_theta_AB", out, "Program"), S_OK);
  EXPECT_EQ(out, (std::array<uint8_t, 8>{'[', 'A', 'B', 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace qwlink

namespace qwlink {
namespace {

// Names the table once wrote inside quote marks are the bare words; a quote
// mark in a text stays the quote token of its own.
TEST(Tokenize, FormerlyQuotedNamesAreTheirWords) {
  const TokCase cases[] = {
      {"PrintScreen", {0x91}},
      {"U_n_-_1_", {0x63, 0x06}},
      {"V_n_-_1_", {0x63, 0x07}},
      {"\"PrintScreen\"", {0x2A, 0x91, 0x2A}},
  };
  for (const TokenSet* set : {&MainTokens(), &SecondTokens()}) {
    for (const auto& c : cases) {
      EXPECT_EQ(Tok(*set, c.text), c.bytes) << c.text;
      EXPECT_EQ(Detok(*set, c.bytes), c.text) << c.text;
    }
  }
}

}  // namespace
}  // namespace qwlink
