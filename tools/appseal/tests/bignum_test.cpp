/*
 * Checks the big-number arithmetic against reference tables and by identities on random numbers,
 * whose generators have fixed seeds so that a failing run repeats. Numbers are built from base-256
 * digits, least significant first, and count no zero digits at the top. Operations also check each
 * other: BigAdd and BigMul confirm BigDivMod, and BigAdd confirms BigDouble, so a mistake in
 * addition can show up in the tests of the others. ExpectFault pins down the text, channel and
 * exit code of an error together.
 */
#include <gtest/gtest.h>

#include <random>

#include "tools/appseal/appseal_error.h"
#include "tools/appseal/bignum.h"
#include "tools/appseal/tests/test_util.h"

namespace {

#include "tools/appseal/tests/vectors.inc"

using namespace appseal;
using appseal_test::Num;

// Expects op() to fail with exactly this text on this channel.
template <typename Op>
void ExpectFault(Op op, const std::string& text, Channel channel) {
  try {
    op();
    // Reached when op() returns without throwing. An exception of another type is not caught here
    // and goes on to GoogleTest, which fails the test.
    ADD_FAILURE() << "no fault, expected " << text;
  } catch (const AppsealError& e) {
    EXPECT_EQ(e.what(), text);
    EXPECT_EQ(e.channel(), channel);
    EXPECT_EQ(e.exitCode(), 1);
  }
}

BigNum Random(std::mt19937& rng, std::size_t digits) {
  std::vector<uint8_t> d(digits);
  for (auto& x : d) x = uint8_t(rng());
  // The digits > 0 test comes first because back() on an empty vector is undefined. About one
  // number in three gets a top digit of 1 to 0x7F, which doubles without growing a new digit.
  if (digits > 0 && rng() % 3 == 0) d.back() = uint8_t(1 + rng() % 0x7F);  // top digit below 128
  return BigNum::FromDigits(d);
}

TEST(BigNum, HexFormAndStoredForm) {
  EXPECT_EQ(BigToHex(BigNum::FromUint(0x1234)), "023412");
  EXPECT_EQ(BigToHex(BigNum()), "00");
  EXPECT_EQ(BigToHex(BigNum::FromUint(0x0A0B)), "020B0A");
  EXPECT_EQ(BigNum::FromUint(0x1234).Stored(), (std::vector<uint8_t>{2, 0x34, 0x12}));
  const uint8_t unnormalised[] = {5, 0, 0};
  EXPECT_EQ(BigNum::FromDigits(unnormalised).Count(), 1u);
}

TEST(BigNum, MoreThan255DigitsIsAnError) {
  std::vector<uint8_t> digits(256, 0);
  EXPECT_EQ(BigNum::FromDigits(digits).Count(), 0u);  // leading zeros do not count
  digits.back() = 1;
  ExpectFault([&] { BigNum::FromDigits(digits); }, "appseal: number exceeds 255 digits\n", Channel::Err);
  // Each factor is 256^128 - 1. The square lies just below 256^256, so it needs 256 digits, one
  // more than fits.
  std::vector<uint8_t> big(128, 0xFF);
  const BigNum a = BigNum::FromDigits(big);
  ExpectFault([&] { BigMul(a, a); }, "appseal: number exceeds 255 digits\n", Channel::Err);
}

TEST(BigNum, SumsProductsAndDifferencesMatchReferenceValues) {
  for (const ArithCase& c : kArithCases) {
    SCOPED_TRACE(c.a);
    const BigNum a = Num(c.a), b = Num(c.b);
    EXPECT_EQ(BigAdd(a, b), Num(c.sum));
    EXPECT_EQ(BigAdd(b, a), Num(c.sum));
    EXPECT_EQ(sub_two(Num(c.sum), b), a);
    EXPECT_EQ(sub_two(Num(c.sum), a), b);
    if (Num(c.product).Count() <= kMaxDigits) {
      EXPECT_EQ(BigMul(a, b), Num(c.product));
    } else {
      EXPECT_THROW(BigMul(a, b), AppsealError);
    }
  }
}

TEST(BigNum, CompareOrdersByCountThenByTheFirstDifferingDigitFromTheTop) {
  struct Case { uint64_t a, b; int want; };
  // 0x100 against 0xFF is decided by the count, two digits to one. 0x1200FF against 0x1201FF agree
  // in count, top and bottom digit, so the middle one, 00 against 01, gives -1.
  const Case cases[] = {
      {0, 0, 0}, {0, 1, -1}, {0x100, 0xFF, 1}, {0x123456, 0x123457, -1},
      {0x123456, 0x122456, 1}, {0xAA00000000, 0xAA00000000, 0}, {0x1200FF, 0x1201FF, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BigCompare(BigNum::FromUint(c.a), BigNum::FromUint(c.b)), c.want) << c.a << " " << c.b;
  }
}

TEST(BigNum, NegativeDifferenceIsTheSubTwoFault) {
  ExpectFault([] { sub_two(BigNum::FromUint(5), BigNum::FromUint(7)); }, "Screw UP in sub_two!\n",
              Channel::Out);
  ExpectFault([] { sub_two(BigNum::FromUint(5), BigNum::FromUint(0x100)); }, "Screw UP in sub_two!\n",
              Channel::Out);
  // The borrow runs through two zero digits and uses up the top one, so the count must drop from
  // three to two.
  EXPECT_EQ(sub_two(BigNum::FromUint(0x10000), BigNum::FromUint(1)), BigNum::FromUint(0xFFFF));
}

TEST(BigNum, HalvingAndDoublingShiftAcrossDigits) {
  // 385 halves to 192: the bit of the top digit moves into bit 7 of the digit below, the odd bit
  // is lost, and the count falls to one.
  EXPECT_EQ(BigHalve(BigNum::FromUint(0x0181)), BigNum::FromUint(0xC0));
  EXPECT_EQ(BigHalve(BigNum::FromUint(1)), BigNum());
  EXPECT_EQ(BigDouble(BigNum::FromUint(0x80)), BigNum::FromUint(0x100));
  EXPECT_EQ(BigDouble(BigNum()), BigNum());
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    const BigNum a = Random(rng, rng() % 120);
    EXPECT_EQ(BigDouble(a), BigAdd(a, a));
    EXPECT_EQ(BigHalve(BigDouble(a)), a);
    EXPECT_EQ(BigAdd(BigDouble(BigHalve(a)), BigNum::FromUint(a.IsOdd() ? 1 : 0)), a);
  }
}

TEST(BigNum, DivisionMatchesReferenceQuotientsAndRemainders) {
  for (const DivCase& c : kDivCases) {
    SCOPED_TRACE(c.m);
    BigNum quo;
    EXPECT_EQ(BigDivMod(Num(c.a), Num(c.b), Num(c.m), &quo), Num(c.rem));
    EXPECT_EQ(quo, Num(c.quo));
    EXPECT_EQ(BigMulMod(Num(c.a), Num(c.b), Num(c.m)), Num(c.rem));
  }
  BigNum quo;
  // 1 x 1000 = 142 x 7 + 6.
  EXPECT_EQ(BigDivMod(BigNum::FromUint(1), BigNum::FromUint(1000), BigNum::FromUint(7), &quo),
            BigNum::FromUint(6));
  EXPECT_EQ(quo, BigNum::FromUint(142));
}

TEST(BigNum, DivisionIdentitiesHoldOnRandomNumbers) {
  std::mt19937 rng(12345);
  const BigNum one = BigNum::FromUint(1);
  for (int i = 0; i < 2000; ++i) {
    // Factors of at most 126 digits have a product of at most 252, so BigMul stays within 255
    // digits and the identity is tested, not the limit.
    const BigNum a = Random(rng, rng() % 127);
    const BigNum b = Random(rng, rng() % 127);
    BigNum m = Random(rng, 1 + rng() % 126);
    // The random digits can come out zero, and a modulus of zero has no remainder.
    if (m.IsZero()) m = one;
    BigNum quo;
    const BigNum rem = BigDivMod(a, b, m, &quo);
    ASSERT_LT(BigCompare(rem, m), 0);
    ASSERT_EQ(BigAdd(BigMul(quo, m), rem), BigMul(a, b));
    if (!b.IsZero()) {
      BigNum back;
      ASSERT_TRUE(BigDivMod(a, b, b, &back).IsZero());  // (a x b) / b leaves no rest
      ASSERT_EQ(back, a);
    }
  }
}

TEST(BigNum, PowersMatchReferenceValues) {
  for (const PowCase& c : kPowCases) {
    SCOPED_TRACE(c.m);
    EXPECT_EQ(BigPowMod(Num(c.e), Num(c.x), Num(c.m)), Num(c.result));
  }
  // The exponent is the first argument: 99 to the power 0 is 1, where 0 to the power 99 would be
  // 0.
  EXPECT_EQ(BigPowMod(BigNum(), BigNum::FromUint(99), BigNum::FromUint(0x10007)), BigNum::FromUint(1));
}

TEST(BigNum, EulerCriterionIsTheLegendreSymbolOfSignTimesX) {
  for (const EulerCase& c : kEulerCases) {
    EXPECT_EQ(EulerCriterion(c.a, Num(c.x), Num(c.p)), c.result) << c.a << " " << c.x << " " << c.p;
  }
}

TEST(BigNum, CrtCoefficientsInvertEachPrimeModuloTheOther) {
  for (const CrtCase& c : kCrtCases) {
    SCOPED_TRACE(c.p);
    const BigNum p = Num(c.p), q = Num(c.q), one = BigNum::FromUint(1);
    const CrtPair crt = CrtCoefficients(p, q);
    // For p = 3 and q = 7, A = 5 fits because 15 = 2 x 7 + 1, and B = 1 because 7 = 2 x 3 + 1.
    EXPECT_EQ(BigMulMod(crt.A, p, q), one);
    EXPECT_EQ(BigMulMod(crt.B, q, p), one);
    EXPECT_LT(BigCompare(crt.A, BigMul(p, q)), 0);
    EXPECT_LT(BigCompare(crt.B, BigMul(p, q)), 0);
  }
}

}  // namespace
