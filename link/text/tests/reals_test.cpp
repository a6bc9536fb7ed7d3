/*
 * Checks the conversions between reals, doubles and text against fixed byte patterns, at the
 * exponent limits and over random values. Text and FromDouble wrap the library calls so that a
 * case fits on one line. The random test takes reals to text and back and compares all nine bytes,
 * which ties the two directions together. The locale test changes the process-wide LC_NUMERIC and
 * restores it at its end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>

#include "link/text/reals.h"

namespace qwlink {
namespace {

using Real = std::array<uint8_t, 9>;

std::string Text(const Real& r) {
  std::string t;
  RealToText(r, t);
  return t;
}

// A refused value comes back as nine zero bytes, since DoubleToReal writes no digits before it
// fails.
Real FromDouble(double v, HRESULT* hr = nullptr) {
  Real r{};
  HRESULT h = DoubleToReal(v, r);
  if (hr) *hr = h;
  return r;
}

// Exponent bytes 0x7D to 0x89 (-3 to 9) print in plain notation, while 0x7B and 0x8A fall outside
// and take the E form.
TEST(Reals, TextOfRealsByExponent) {
  const struct {
    Real real;
    const char* text;
  } cases[] = {
      {{0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97}, "3.1415926535897"},
      {{0x00, 0x84, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97}, "31415.926535897"},
      {{0x00, 0x7F, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97}, "0.31415926535897"},
      {{0x00, 0x8A, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97}, "3.1415926535897E10"},
      {{0x00, 0x80, 0x10, 0, 0, 0, 0, 0, 0}, "1"},
      {{0x00, 0x81, 0x10, 0, 0, 0, 0, 0, 0}, "10"},
      {{0x00, 0x83, 0x10, 0, 0, 0, 0, 0, 0}, "1000"},
      {{0x80, 0x7E, 0x25, 0, 0, 0, 0, 0, 0}, "-0.025"},
      {{0x00, 0x76, 0x15, 0, 0, 0, 0, 0, 0}, "1.5E-10"},
      {{0x00, 0x7B, 0x15, 0, 0, 0, 0, 0, 0}, "1.5E-5"},
      {{0x00, 0x8C, 0x20, 0, 0, 0, 0, 0, 0}, "2E12"},
      {{0x00, 0x7D, 0x12, 0x50, 0, 0, 0, 0, 0}, "0.00125"},
      {{0x00, 0x80, 0x00, 0x12, 0, 0, 0, 0, 0}, "0"},
      // Exponent -3 keeps all 14 digits.
      {{0x00, 0x7D, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34}, "0.0012345678901234"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.real), c.text) << c.text;
}

TEST(Reals, DoublesToCalculatorReals) {
  EXPECT_EQ(FromDouble(1.0), (Real{0x00, 0x80, 0x10, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(FromDouble(-0.5), (Real{0x80, 0x7F, 0x50, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(FromDouble(0.0), (Real{0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  // The input has 15 digits, so the fourteenth rounds up from 7 to 8.
  EXPECT_EQ(FromDouble(3.14159265358979), (Real{0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98}));
  Real c{};
  ASSERT_EQ(DoubleToReal(-2.0, c, true), S_OK);
  // The negative bit 0x80 and the complex mark 0x0C combine to 0x8C.
  EXPECT_EQ(c[0], 0x8C);
}

TEST(Reals, LimitsAndNonNumbers) {
  Real r{};
  EXPECT_EQ(TextToReal("1e100", r), MakeHr(0x8C020012u));
  EXPECT_EQ(TextToReal("9.9999999999999e99", r), S_OK);
  EXPECT_EQ(r[1], 0x80 + 99);
  HRESULT hr;
  FromDouble(std::nan(""), &hr);
  EXPECT_EQ(hr, MakeHr(0x8C020012u));
  FromDouble(-INFINITY, &hr);
  EXPECT_EQ(hr, MakeHr(0x8C020012u));
  // Rounds up past the largest real.
  FromDouble(9.99999999999999e99, &hr);
  EXPECT_EQ(hr, MakeHr(0x8C020012u));
  // Below the smallest exponent: zero, not a wrapped exponent byte.
  EXPECT_EQ(FromDouble(1e-100, &hr), (Real{0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(FromDouble(1e-99), (Real{0x00, 0x80 - 99, 0x10, 0, 0, 0, 0, 0, 0}));
}

TEST(Reals, LenientTextReading) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"  3.5", 3.5}, {"+2", 2.0},   {"-1.25e2xyz", -125.0}, {"abc", 0.0},
               {"", 0.0},      {"--1", 0.0},  {".5", 0.5},           {"1e-400", 0.0}};
  for (const auto& c : cases) EXPECT_EQ(ParseLenientDouble(c.text), c.value) << c.text;
}

TEST(Reals, TextConversionIgnoresTheLocale) {
  // A locale with a decimal comma must not turn "3.14" into 3.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the string it returned, so the name is copied first.
  std::string saved = old ? old : "C";
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE") ||
                  std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  Real r{};
  EXPECT_EQ(TextToReal("3.14", r), S_OK);
  EXPECT_EQ(Text(r), "3.14");
  EXPECT_EQ(RealToDouble(r), 3.14);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale installed; ran in the C locale";
}

TEST(Reals, RoundTripOverRandomExponents) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    Real r{};
    r[0] = (rng() & 1) ? 0x80 : 0x00;
    // The remainder runs from 0 to 198, which covers the exponents -99 to 99.
    r[1] = static_cast<uint8_t>(0x80 - 99 + static_cast<int>(rng() % 199));
    // The first digit is 1 to 9, because a leading zero would be normalised away or read as 0 and
    // the bytes would differ.
    r[2] = static_cast<uint8_t>((1 + rng() % 9) << 4 | rng() % 10);
    for (int b = 3; b < 9; ++b) r[b] = static_cast<uint8_t>((rng() % 10) << 4 | rng() % 10);
    std::string t = Text(r);
    Real back{};
    ASSERT_EQ(TextToReal(t, back), S_OK) << t;
    // A double preserves 15 significant decimal digits, so all 14 must come back unchanged.
    EXPECT_EQ(back, r) << t;
  }
}

}  // namespace
}  // namespace qwlink
