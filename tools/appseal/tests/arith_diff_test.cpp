// The number package against the digit-at-a-time reference
// (reference_arith.h) on many random operands, and the signer against the
// signatures that the digit-at-a-time build wrote (sign_table.inc): every
// result must be the same number, every fault the same fault.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "tools/appseal/appseal_error.h"
#include "tools/appseal/bignum.h"
#include "tools/appseal/rabin_sign.h"
#include "tools/appseal/tests/reference_arith.h"
#include "tools/appseal/tests/test_util.h"

namespace {

#include "tools/appseal/tests/sign_table.inc"

using namespace appseal;
using appseal_ref::Digits;
using appseal_test::Md5Of;
using appseal_test::Num;

const std::string kTooLong = "appseal: number exceeds 255 digits\n";

// Random numbers in the shapes that multi-precision code gets wrong first.
class Operands {
 public:
  explicit Operands(uint32_t seed) : rng_(seed) {}

  // Sizes cluster on the 32- and 64-bit limb boundaries and the format's ends.
  std::size_t Size(std::size_t most) {
    static const std::size_t kEdges[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 32, 33,
                                         63, 64, 65, 125, 126, 127, 128, 129, 254, 255};
    std::size_t size = rng_() % 2 ? kEdges[rng_() % std::size(kEdges)] : rng_() % (most + 1);
    return std::min(size, most);
  }

  Digits Make(std::size_t size) {
    Digits d(size);
    const uint32_t shape = rng_() % 8;
    for (auto& x : d) {
      switch (shape) {
        case 0: x = 0xFF; break;                                    // all ones
        case 1: x = rng_() % 5 == 0 ? uint8_t(rng_()) : 0; break;  // sparse
        case 2: x = rng_() % 5 == 0 ? uint8_t(rng_()) : 0xFF; break;
        default: x = uint8_t(rng_()); break;
      }
    }
    if (size > 0) {
      switch (rng_() % 6) {
        case 0: d.back() = 0x80; break;  // the smallest normalised top digit
        case 1: d.back() = 0x7F; break;  // the largest that needs scaling
        case 2: d.back() = 1; break;
        case 3: d.back() = 0xFF; break;
        default: break;
      }
    }
    while (!d.empty() && d.back() == 0) d.pop_back();
    return d;
  }

  Digits Make() { return Make(Size(255)); }
  Digits NonZero(std::size_t most) {
    Digits d = Make(Size(most));
    return d.empty() ? Digits{uint8_t(1 + rng_() % 255)} : d;
  }
  Digits Odd(std::size_t most) {
    Digits d = NonZero(most);
    d[0] |= 1;
    return d;
  }
  uint32_t Next() { return rng_(); }

 private:
  std::mt19937 rng_;
};

BigNum Big(const Digits& d) { return BigNum::FromDigits(d); }

template <typename Op>
void ExpectTooLong(Op op) {
  try {
    op();
    ADD_FAILURE() << "no fault";
  } catch (const AppsealError& e) {
    EXPECT_EQ(e.what(), kTooLong);
  }
}

TEST(ArithAgainstReference, ProductsQuotientsAndRemainders) {
  Operands gen(1);
  for (int i = 0; i < 6000; ++i) {
    const Digits a = gen.Make(), m = gen.NonZero(255);
    // Half the time b = 1 and a is built from m, so that the dividend sits
    // just below or on a multiple of the divisor, where the quotient
    // estimate and its correction are tested hardest.
    Digits b = gen.Make();
    Digits u = appseal_ref::Mul(a, b);
    Digits dividend = a;
    if (gen.Next() % 2) {
      b = {1};
      Digits q = gen.Make(gen.Size(255 - std::min<std::size_t>(m.size(), 254)));
      Digits r = gen.Next() % 2 ? appseal_ref::Sub(m, {1}) : gen.Make(m.size());
      Digits quo, rem;
      appseal_ref::DivMod(r, m, &quo, &rem);
      dividend = u = appseal_ref::Add(appseal_ref::Mul(q, m), rem);
      if (u.size() > 255) continue;
    }
    SCOPED_TRACE(testing::Message() << "case " << i);
    if (u.size() > 255) {
      ExpectTooLong([&] { BigMul(Big(dividend), Big(b)); });
    } else {
      ASSERT_EQ(BigMul(Big(dividend), Big(b)), Big(u));
    }
    Digits quo, rem;
    appseal_ref::DivMod(u, m, &quo, &rem);
    if (quo.size() > 255) {
      ExpectTooLong([&] {
        BigNum q;
        BigDivMod(Big(dividend), Big(b), Big(m), &q);
      });
    } else {
      BigNum q;
      ASSERT_EQ(BigDivMod(Big(dividend), Big(b), Big(m), &q), Big(rem));
      ASSERT_EQ(q, Big(quo));
    }
    ASSERT_EQ(BigMulMod(Big(dividend), Big(b), Big(m)), Big(rem));
  }
}

TEST(ArithAgainstReference, DivisionByZeroStaysAnInternalFault) {
  try {
    BigMulMod(BigNum::FromUint(5), BigNum::FromUint(7), BigNum());
    ADD_FAILURE();
  } catch (const AppsealError& e) {
    EXPECT_STREQ(e.what(), "appseal: internal arithmetic fault (division by zero)\n");
  }
  EXPECT_THROW(BigPowMod(BigNum::FromUint(3), BigNum::FromUint(5), BigNum()), AppsealError);
}

TEST(ArithAgainstReference, ModularPowers) {
  Operands gen(2);
  for (int i = 0; i < 400; ++i) {
    // Long exponents cost the reference dearly: most are short.
    const Digits e = gen.Make(i % 20 == 0 ? gen.Size(64) : gen.Size(8));
    const Digits x = gen.Make(), m = gen.Next() % 2 ? gen.Odd(64) : gen.NonZero(64);
    SCOPED_TRACE(testing::Message() << "case " << i);
    ASSERT_EQ(BigPowMod(Big(e), Big(x), Big(m)), Big(appseal_ref::PowMod(e, x, m)));
  }
  // The one-digit moduli, 1 among them (everything is 0 modulo 1).
  for (uint32_t m = 1; m < 256; m += 2) {
    const Digits e = gen.Make(3), x = gen.Make();
    ASSERT_EQ(BigPowMod(Big(e), Big(x), BigNum::FromUint(m)),
              Big(appseal_ref::PowMod(e, x, {uint8_t(m)})));
  }
}

TEST(ArithAgainstReference, EulerCriteria) {
  Operands gen(3);
  for (int i = 0; i < 300; ++i) {
    const Digits p = i < 100 ? gen.Odd(3) : gen.Odd(40), x = gen.Make();
    const int a = gen.Next() % 2 ? 1 : -1;
    ASSERT_EQ(EulerCriterion(a, Big(x), Big(p)), appseal_ref::EulerCriterion(a, x, p)) << "case " << i;
  }
}

TEST(ArithAgainstReference, CrtCoefficients) {
  Operands gen(4);
  for (int i = 0; i < 1500; ++i) {
    // p x q stays within 255 digits, so both results can be stored.
    const Digits p = gen.Make(gen.Size(127)), q = gen.Make(gen.Size(127));
    Digits A, B;
    appseal_ref::CrtCoefficients(p, q, &A, &B);
    const CrtPair crt = CrtCoefficients(Big(p), Big(q));
    ASSERT_EQ(crt.A, Big(A)) << "case " << i;
    ASSERT_EQ(crt.B, Big(B)) << "case " << i;
  }
}

TEST(SignAgainstReference, EveryTableKeySignsAsTheDigitBuildDid) {
  int codes[4] = {};
  for (const TableSignature& t : kTableSignatures) {
    const TableKey& k = kTableKeys[t.key];
    const RabinKey key{Num(k.n), Num(k.p), Num(k.q)};
    const Signature sig = SignDigest(Md5Of(t.message), key);
    ASSERT_EQ(BigToHex(sig.s), BigToHex(Num(t.s))) << "key " << t.key << ", message \"" << t.message << "\"";
    ASSERT_EQ(sig.f, t.f) << "key " << t.key << ", message \"" << t.message << "\"";
    ++codes[sig.f];
  }
  for (int c : codes) EXPECT_GT(c, 0);  // all four cases of d are in the table
}

}  // namespace
