/*
 * Does the signer's arithmetic: bytewise carry loops for adding, subtracting, halving and
 * doubling, and limb routines, reached through ToNat and FromNat, for products, divisions, powers
 * and Euclid. Each result is built by FromDigits, which strips zero digits on top and refuses more
 * than 255 digits, so BigCompare can decide by digit count first. CrtCoefficients runs Euclid
 * twice, with the two primes swapped.
 */
#include "tools/appseal/bignum.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "tools/appseal/appseal_error.h"
#include "tools/appseal/limbs.h"

namespace appseal {
namespace {

using Digits = std::vector<uint8_t>;

limbs::Nat ToNat(const BigNum& a) { return limbs::Load(a.Digits()); }

BigNum FromNat(const limbs::Nat& a) {
  uint8_t digits[limbs::kLimbBytes * limbs::kMaxLimbs];
  const std::size_t count = limbs::StoreDigits(a, digits);
  return BigNum::FromDigits(std::span<const uint8_t>(digits, count));
}

}  // namespace

BigNum BigNum::FromDigits(std::span<const uint8_t> lsbFirst) {
  std::size_t count = lsbFirst.size();
  while (count > 0 && lsbFirst[count - 1] == 0) --count;
  if (count > kMaxDigits) Fail("appseal: number exceeds 255 digits\n");
  BigNum r;
  r.digits_.assign(lsbFirst.begin(), lsbFirst.begin() + count);
  return r;
}

BigNum BigNum::FromUint(uint64_t value) {
  std::vector<uint8_t> d;
  for (; value != 0; value >>= 8) d.push_back(uint8_t(value));
  return FromDigits(d);
}

std::vector<uint8_t> BigNum::Stored() const {
  std::vector<uint8_t> out;
  out.reserve(digits_.size() + 1);
  out.push_back(uint8_t(digits_.size()));
  out.insert(out.end(), digits_.begin(), digits_.end());
  return out;
}

std::string BigToHex(const BigNum& a) {
  std::string text;
  text.reserve(2 * (a.Count() + 1));
  char pair[3];
  std::snprintf(pair, sizeof pair, "%02X", unsigned(a.Count()));
  text += pair;
  for (uint8_t digit : a.Digits()) {
    std::snprintf(pair, sizeof pair, "%02X", unsigned(digit));
    text += pair;
  }
  return text;
}

int BigCompare(const BigNum& a, const BigNum& b) {
  if (a.Count() != b.Count()) return a.Count() < b.Count() ? -1 : 1;
  for (std::size_t i = a.Count(); i-- > 0;) {
    if (a.Digit(i) != b.Digit(i)) return a.Digit(i) < b.Digit(i) ? -1 : 1;
  }
  return 0;
}

BigNum BigMul(const BigNum& a, const BigNum& b) {
  limbs::Nat product;
  limbs::Mul(ToNat(a), ToNat(b), &product);
  return FromNat(product);
}

BigNum BigAdd(const BigNum& a, const BigNum& b) {
  const std::size_t len = std::max(a.Count(), b.Count());
  Digits r(len + 1, 0);
  uint32_t carry = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const uint32_t s = uint32_t(a.Digit(i)) + b.Digit(i) + carry;
    r[i] = uint8_t(s);
    carry = s >> 8;
  }
  r[len] = uint8_t(carry);
  return BigNum::FromDigits(r);
}

BigNum sub_two(const BigNum& a, const BigNum& b) {
  // The loop below covers a's digits only, so a longer b has to be caught here; with equal counts,
  // a borrow left at the end shows a < b. For 0100 - 01, t is -1, stored as FF with borrow 1, and
  // the next digit becomes 0.
  if (b.Count() > a.Count()) ArithmeticFault("Screw UP in sub_two!\n");
  Digits r(a.Count(), 0);
  int32_t borrow = 0;
  for (std::size_t i = 0; i < a.Count(); ++i) {
    const int32_t t = int32_t(a.Digit(i)) - b.Digit(i) - borrow;
    r[i] = uint8_t(t);
    borrow = t < 0 ? 1 : 0;
  }
  if (borrow != 0) ArithmeticFault("Screw UP in sub_two!\n");
  return BigNum::FromDigits(r);
}

BigNum BigHalve(const BigNum& a) {
  Digits r(a.Count(), 0);
  for (std::size_t i = 0; i < a.Count(); ++i) {
    r[i] = uint8_t((a.Digit(i) >> 1) | (a.Digit(i + 1) << 7));
  }
  return BigNum::FromDigits(r);
}

BigNum BigDouble(const BigNum& a) {
  Digits r(a.Count() + 1, 0);
  for (std::size_t i = 0; i <= a.Count(); ++i) {
    r[i] = uint8_t((a.Digit(i) << 1) | (i > 0 ? a.Digit(i - 1) >> 7 : 0));
  }
  return BigNum::FromDigits(r);
}

BigNum BigDivMod(const BigNum& a, const BigNum& b, const BigNum& m, BigNum* quotient) {
  const limbs::Divisor divisor(ToNat(m));
  limbs::Nat product, quo, rem;
  // The product stays in limbs, so the 255-digit limit applies to the quotient and the remainder
  // but not to a x b.
  limbs::Mul(ToNat(a), ToNat(b), &product);
  divisor.DivRem(product, quotient != nullptr ? &quo : nullptr, &rem);
  if (quotient != nullptr) *quotient = FromNat(quo);
  return FromNat(rem);
}

BigNum BigMulMod(const BigNum& a, const BigNum& b, const BigNum& m) {
  return BigDivMod(a, b, m, nullptr);
}

BigNum BigPowMod(const BigNum& e, const BigNum& x, const BigNum& m) {
  return FromNat(limbs::PowMod(ToNat(e), ToNat(x), ToNat(m)));
}

int EulerCriterion(int a, const BigNum& x, const BigNum& p) {
  const BigNum h = BigHalve(p);  // (p - 1) / 2 for odd p
  // -1 is a square modulo p exactly when (p - 1) / 2 is even.
  if (!h.IsOdd()) a = 1;
  // The power is 1 for a square, p - 1 for a non-square and 0 when p divides x. With p = 7, a =
  // -1, x = 2: h = 3 is odd, 2^3 mod 7 = 1, so the answer is -1, as -2 = 5 is no square modulo 7.
  const BigNum r = BigPowMod(h, x, p);
  if (r.IsZero()) return 0;
  // Compared with 1 itself, not by its digit count: for a one-digit p the
  // other answer, p - 1, also has one digit.
  return r == BigNum::FromUint(1) ? a : -a;
}

namespace {

// Extended Euclid on unsigned numbers: returns c with c x first = +-1
// (mod second), the sign coming back in *sign. The three coefficients and
// the three remainders each rotate through one set of slots.
BigNum EuclidCoefficient(const BigNum& first, const BigNum& second, int* sign) {
  using limbs::Nat;
  // The coefficients alternate in sign, so they are kept as magnitudes that are added, with one
  // shared sign: c0 x first = *sign x r0 (mod second) holds on every pass. The two numbers must be
  // coprime, so that r0 ends at 1. For 3 and 5 the quotients are 0, 1, 1, 2 and c0 ends at 2 with
  // sign +1: 2 x 3 = 1 (mod 5).
  Nat c[3] = {Nat::Of(1), Nat::Of(0), {}}, r[3] = {ToNat(first), ToNat(second), {}};
  Nat *c0 = &c[0], *c1 = &c[1], *c2 = &c[2], *r0 = &r[0], *r1 = &r[1], *r2 = &r[2];
  Nat k, kc1;
  *sign = 1;
  while (!r1->IsZero()) {
    limbs::Divisor(*r1).DivRem(*r0, &k, r2);  // r2 := r0 mod r1, k := r0 / r1
    limbs::Mul(k, *c1, &kc1);
    limbs::Add(*c0, kc1, c2);  // c2 := c0 + k x c1
    c0 = std::exchange(c1, std::exchange(c2, c0));
    r0 = std::exchange(r1, std::exchange(r2, r0));
    *sign = -*sign;
  }
  return FromNat(*c0);
}

}  // namespace

CrtPair CrtCoefficients(const BigNum& p, const BigNum& q) {
  int signA = 1, signB = 1;
  CrtPair out{EuclidCoefficient(p, q, &signA), EuclidCoefficient(q, p, &signB)};
  if (signA < 0 || signB < 0) {
    // n is a multiple of both primes, so n - A stands for -A modulo q. For p = 3, q = 5, Euclid
    // gives 1 with sign -1 for B, so B = 15 - 1 = 14, and 14 x 5 = 70 = 1 (mod 3).
    const BigNum n = BigMul(p, q);
    if (signA < 0) out.A = sub_two(n, out.A);
    if (signB < 0) out.B = sub_two(n, out.B);
  }
  return out;
}

}  // namespace appseal
