#pragma once
// The working form of the signer's arithmetic: unsigned integers of 64-bit
// limbs, least significant first, in fixed arrays that live in the caller's
// frame. `BigNum` (bignum.h) is the value the rest of the tool sees; its
// costly operations load their operands here once, run every step without
// touching the heap, and store one result.
//
// Costs, for k-limb numbers (a 1008-bit key has primes of about 504 bits:
// k = 8): a product is k x k limb products; a division by a prepared k-limb
// `Divisor` costs, per quotient limb, one 128/64-bit division and k limb
// products. A modular power runs about 1.5 Montgomery products (2k^2 + k limb
// products each, no division) per bit of the exponent for an odd modulus,
// and a product and a division per step for an even one.

#include <cstddef>
#include <cstdint>
#include <span>

namespace appseal::limbs {

using Limb = uint64_t;
inline constexpr std::size_t kLimbBytes = sizeof(Limb);
inline constexpr int kLimbBits = 8 * kLimbBytes;
// Room for the product of two 255-digit numbers.
inline constexpr std::size_t kMaxLimbs = (2 * 255 + kLimbBytes - 1) / kLimbBytes;

struct Nat {
  Limb limb[kMaxLimbs];
  std::size_t len = 0;  // no zero limb on top; zero has none

  bool IsZero() const { return len == 0; }
  bool IsOdd() const { return len > 0 && (limb[0] & 1); }
  static Nat Of(Limb value);
};

// Base-256 digits, least significant first (at most kLimbBytes x kMaxLimbs).
Nat Load(std::span<const uint8_t> digits);
// Writes kLimbBytes x a.len digits into out; returns how many.
std::size_t StoreDigits(const Nat& a, uint8_t* out);

// out = a + b and out = a x b; out must not be a or b.
void Add(const Nat& a, const Nat& b, Nat* out);
void Mul(const Nat& a, const Nat& b, Nat* out);

// A divisor scaled once for Knuth's algorithm D (top bit of its top limb
// set), so that a run of divisions by the same number pays for it once.
class Divisor {
 public:
  explicit Divisor(const Nat& v);  // v not zero
  // u = quo x v + rem, 0 <= rem < v. quo may be null; quo and rem may be u.
  void DivRem(const Nat& u, Nat* quo, Nat* rem) const;

 private:
  Nat scaled_;  // v shifted left by shift_
  int shift_ = 0;
};

// x^e mod v (1 mod v when e is zero); v not zero, at most 255 digits.
Nat PowMod(const Nat& e, const Nat& x, const Nat& v);

}  // namespace appseal::limbs
