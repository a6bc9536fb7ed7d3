#pragma once
// Unsigned integers of up to 255 base-256 digits, least significant first --
// the number package of the signer. Every value is normalised (no zero digit
// on top); zero has no digits. Operations are pure: they return new values,
// so the old "consumes b" rule of the length-prefixed form has no counterpart.
// The digits are the form at the edges (key lines, the signature file):
// products, divisions, powers and the Euclid runs work on 64-bit limbs
// (limbs.h) and allocate only their result.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace appseal {

inline constexpr int RADIX = 256;
inline constexpr int HALF_RADIX = 128;
inline constexpr std::size_t kMaxDigits = 255;

class BigNum {
 public:
  BigNum() = default;  // zero

  // Digits least significant first; leading zeros are dropped. More than
  // 255 significant digits is an error (the count is one byte on disk).
  static BigNum FromDigits(std::span<const uint8_t> lsbFirst);
  static BigNum FromUint(uint64_t value);

  std::size_t Count() const { return digits_.size(); }
  uint8_t Digit(std::size_t i) const { return i < digits_.size() ? digits_[i] : 0; }
  uint8_t Top() const { return digits_.empty() ? 0 : digits_.back(); }
  std::span<const uint8_t> Digits() const { return digits_; }
  bool IsZero() const { return digits_.empty(); }
  bool IsOdd() const { return !digits_.empty() && (digits_[0] & 1); }
  // The stored form: count byte, then the digits.
  std::vector<uint8_t> Stored() const;

  bool operator==(const BigNum&) const = default;

 private:
  std::vector<uint8_t> digits_;
};

// Count and digits as upper-case two-digit hex, least significant digit first.
std::string BigToHex(const BigNum& a);

int BigCompare(const BigNum& a, const BigNum& b);
BigNum BigMul(const BigNum& a, const BigNum& b);
BigNum BigAdd(const BigNum& a, const BigNum& b);
// a - b; a < b is the arithmetic fault "Screw UP in sub_two!\n".
BigNum sub_two(const BigNum& a, const BigNum& b);
BigNum BigHalve(const BigNum& a);
BigNum BigDouble(const BigNum& a);
// (a x b) mod m; m must not be zero.
BigNum BigMulMod(const BigNum& a, const BigNum& b, const BigNum& m);
// (a x b) mod m, with floor((a x b) / m) stored in *quotient.
BigNum BigDivMod(const BigNum& a, const BigNum& b, const BigNum& m, BigNum* quotient);
// x^e mod m (1 mod m when e is zero).
BigNum BigPowMod(const BigNum& e, const BigNum& x, const BigNum& m);
// The Legendre symbol of (a x x) modulo the odd prime p, for a = -1 or 1:
// 1, -1, or 0 when p divides x.
int EulerCriterion(int a, const BigNum& x, const BigNum& p);

struct CrtPair {
  BigNum A;  // A x p = 1 (mod q)
  BigNum B;  // B x q = 1 (mod p)
};
CrtPair CrtCoefficients(const BigNum& p, const BigNum& q);

}  // namespace appseal
