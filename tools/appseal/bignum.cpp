#include "tools/appseal/bignum.h"

#include <algorithm>
#include <cstdio>

#include "tools/appseal/appseal_error.h"

namespace appseal {
namespace {

using Digits = std::vector<uint8_t>;

void Trim(Digits& d) {
  while (!d.empty() && d.back() == 0) d.pop_back();
}

[[noreturn]] void InternalFault(const char* what) {
  Fail(std::string("appseal: internal arithmetic fault (") + what + ")\n");
}

// Schoolbook product; the result has count(a) + count(b) digits before trimming.
Digits MulDigits(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.empty() || b.empty()) return {};
  Digits r(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    uint32_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const uint32_t t = uint32_t(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = uint8_t(t);
      carry = t >> 8;
    }
    r[i + b.size()] = uint8_t(carry);
  }
  Trim(r);
  return r;
}

// Divides u by the one-digit d in place; returns the rest.
uint32_t ShortDivide(Digits& u, uint32_t d) {
  uint32_t rest = 0;
  for (std::size_t i = u.size(); i-- > 0;) {
    const uint32_t cur = (rest << 8) | u[i];
    u[i] = uint8_t(cur / d);
    rest = cur % d;
  }
  Trim(u);
  return rest;
}

// u = q x v + r with 0 <= r < v; v is trimmed and not zero.
void DivideDigits(Digits u, const Digits& v, Digits* quo, Digits* rem) {
  Trim(u);
  if (u.size() < v.size()) {
    quo->clear();
    *rem = std::move(u);
    return;
  }
  if (v.size() == 1) {
    const uint32_t rest = ShortDivide(u, v[0]);
    *quo = std::move(u);
    rem->clear();
    if (rest != 0) rem->push_back(uint8_t(rest));
    return;
  }
  // Long division (Knuth's algorithm D) in base 256: scale so that the top
  // digit of the divisor is at least HALF_RADIX, which keeps each quotient
  // estimate at most two too large.
  const std::size_t n = v.size();
  const std::size_t m = u.size() - n;
  const uint32_t d = RADIX / (uint32_t(v.back()) + 1);
  Digits vn(n + 1, 0), un(u.size() + 1, 0);
  {
    uint32_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t t = uint32_t(v[i]) * d + carry;
      vn[i] = uint8_t(t);
      carry = t >> 8;
    }
    vn.resize(n);  // the scaled divisor keeps its length
    carry = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
      const uint32_t t = uint32_t(u[i]) * d + carry;
      un[i] = uint8_t(t);
      carry = t >> 8;
    }
    un[u.size()] = uint8_t(carry);
  }
  if (vn[n - 1] < HALF_RADIX) InternalFault("v not normalised");
  Digits q(m + 1, 0);
  for (std::size_t j = m + 1; j-- > 0;) {
    const uint32_t top = un[j + n];
    const uint32_t num = (top << 8) | un[j + n - 1];
    uint32_t qhat = (top == vn[n - 1]) ? RADIX - 1 : num / vn[n - 1];
    if (qhat >= uint32_t(RADIX)) ArithmeticFault("Whoops! q too big\n");
    uint32_t rhat = num - qhat * vn[n - 1];
    while (rhat < uint32_t(RADIX) && qhat * vn[n - 2] > ((rhat << 8) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
    }
    int32_t borrow = 0;
    uint32_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t p = qhat * vn[i] + carry;
      carry = p >> 8;
      const int32_t t = int32_t(un[i + j]) - int32_t(p & 0xFF) - borrow;
      un[i + j] = uint8_t(t);
      borrow = t < 0 ? 1 : 0;
    }
    const int32_t t = int32_t(un[j + n]) - int32_t(carry) - borrow;
    un[j + n] = uint8_t(t);
    if (t < 0) {
      // The estimate was one too large: add the divisor back once. The carry
      // out of the top must cancel the borrow.
      --qhat;
      uint32_t c = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const uint32_t s = uint32_t(un[i + j]) + vn[i] + c;
        un[i + j] = uint8_t(s);
        c = s >> 8;
      }
      const uint32_t s = uint32_t(un[j + n]) + c;
      un[j + n] = uint8_t(s);
      if ((s >> 8) == 0) InternalFault("c == RADIX");
    }
    q[j] = uint8_t(qhat);
  }
  un.resize(n);
  const uint32_t rest = ShortDivide(un, d);
  if (rest != 0) ArithmeticFault("Whoops! c=" + std::to_string(rest));
  Trim(q);
  *quo = std::move(q);
  *rem = std::move(un);
}

Digits ToDigits(const BigNum& a) { return Digits(a.Digits().begin(), a.Digits().end()); }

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
  return BigNum::FromDigits(MulDigits(a.Digits(), b.Digits()));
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
  if (m.IsZero()) InternalFault("division by zero");
  Digits q, r;
  DivideDigits(MulDigits(a.Digits(), b.Digits()), ToDigits(m), &q, &r);
  if (quotient != nullptr) *quotient = BigNum::FromDigits(q);
  return BigNum::FromDigits(r);
}

BigNum BigMulMod(const BigNum& a, const BigNum& b, const BigNum& m) {
  return BigDivMod(a, b, m, nullptr);
}

BigNum BigPowMod(const BigNum& e, const BigNum& x, const BigNum& m) {
  const BigNum one = BigNum::FromUint(1);
  BigNum s = BigMulMod(one, one, m);
  BigNum t = BigMulMod(x, one, m);
  for (std::size_t i = 0; i < e.Count(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      if ((e.Digit(i) >> bit) & 1) s = BigMulMod(t, s, m);
      if (i + 1 == e.Count() && (e.Digit(i) >> (bit + 1)) == 0) break;  // no bits left
      t = BigMulMod(t, t, m);
    }
  }
  return s;
}

int EulerCriterion(int a, const BigNum& x, const BigNum& p) {
  const BigNum h = BigHalve(p);  // (p - 1) / 2 for odd p
  // -1 is a square modulo p exactly when (p - 1) / 2 is even.
  if (!h.IsOdd()) a = 1;
  const BigNum r = BigPowMod(h, x, p);
  if (r.IsZero()) return 0;
  // Compared with 1 itself, not by its digit count: for a one-digit p the
  // other answer, p - 1, also has one digit.
  return r == BigNum::FromUint(1) ? a : -a;
}

namespace {

// Extended Euclid on unsigned numbers: returns c with c x first = +-1
// (mod second), the sign coming back in *sign.
BigNum EuclidCoefficient(const BigNum& first, const BigNum& second, int* sign) {
  const BigNum one = BigNum::FromUint(1);
  BigNum c0 = one, r0 = first, c1, r1 = second;
  *sign = 1;
  while (!r1.IsZero()) {
    BigNum k;
    BigNum r2 = BigDivMod(r0, one, r1, &k);
    BigNum c2 = BigAdd(c0, BigMul(k, c1));
    c0 = std::move(c1);
    c1 = std::move(c2);
    r0 = std::move(r1);
    r1 = std::move(r2);
    *sign = -*sign;
  }
  return c0;
}

}  // namespace

CrtPair CrtCoefficients(const BigNum& p, const BigNum& q) {
  int signA = 1, signB = 1;
  CrtPair out{EuclidCoefficient(p, q, &signA), EuclidCoefficient(q, p, &signB)};
  if (signA < 0 || signB < 0) {
    const BigNum n = BigMul(p, q);
    if (signA < 0) out.A = sub_two(n, out.A);
    if (signB < 0) out.B = sub_two(n, out.B);
  }
  return out;
}

}  // namespace appseal
