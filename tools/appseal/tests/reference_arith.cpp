/*
 * Schoolbook arithmetic on byte vectors, with modular power, Euler's criterion and extended Euclid
 * built from it. Results are trimmed before they are returned, so zero is the empty vector and ==
 * on vectors compares numbers. PowMod reduces each product through DivMod straight away, and
 * CrtCoefficients runs Euclid once from each side. Operands must come in trimmed too: DivMod
 * scales by the top digit of v and knows zero by its empty vector.
 */
#include "tools/appseal/tests/reference_arith.h"

#include <algorithm>
#include <stdexcept>

namespace appseal_ref {
namespace {

void Trim(Digits& d) {
  while (!d.empty() && d.back() == 0) d.pop_back();
}

uint8_t At(const Digits& d, std::size_t i) { return i < d.size() ? d[i] : 0; }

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

}  // namespace

Digits Mul(const Digits& a, const Digits& b) {
  if (a.empty() || b.empty()) return {};
  Digits r(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    uint32_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      // At most 255 x 255 + 255 + 255 = 65535, so the carry stays within one digit.
      const uint32_t t = uint32_t(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = uint8_t(t);
      carry = t >> 8;
    }
    r[i + b.size()] = uint8_t(carry);
  }
  Trim(r);
  return r;
}

Digits Add(const Digits& a, const Digits& b) {
  const std::size_t len = std::max(a.size(), b.size());
  Digits r(len + 1, 0);
  uint32_t carry = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const uint32_t s = uint32_t(At(a, i)) + At(b, i) + carry;
    r[i] = uint8_t(s);
    carry = s >> 8;
  }
  r[len] = uint8_t(carry);
  Trim(r);
  return r;
}

Digits Sub(const Digits& a, const Digits& b) {
  Digits r(a.size(), 0);
  int32_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int32_t t = int32_t(a[i]) - At(b, i) - borrow;
    // The cast wraps a negative t: {0, 1} - {1} gives t = -1, stored as 255 with a borrow, and
    // then 1 - 0 - 1 = 0, which Trim removes.
    r[i] = uint8_t(t);
    borrow = t < 0 ? 1 : 0;
  }
  if (borrow != 0 || b.size() > a.size()) throw std::logic_error("reference: negative difference");
  Trim(r);
  return r;
}

// Knuth's algorithm D in base 256, scaling u and v by 256 / (top digit + 1).
void DivMod(const Digits& uIn, const Digits& v, Digits* quo, Digits* rem) {
  if (v.empty()) throw std::logic_error("reference: division by zero");
  // A copy, because PowMod passes the same vector as dividend and remainder.
  Digits u = uIn;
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
  const std::size_t n = v.size();
  const std::size_t m = u.size() - n;
  // Lifts the top digit of v to at least 128, so that the guess below is at most 2 too large: 0x35
  // gives d = 4 and 0xD4.
  const uint32_t d = 256 / (uint32_t(v.back()) + 1);
  Digits vn(n, 0), un(u.size() + 1, 0);
  uint32_t carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t t = uint32_t(v[i]) * d + carry;
    vn[i] = uint8_t(t);
    carry = t >> 8;
  }
  carry = 0;
  for (std::size_t i = 0; i < u.size(); ++i) {
    const uint32_t t = uint32_t(u[i]) * d + carry;
    un[i] = uint8_t(t);
    carry = t >> 8;
  }
  un[u.size()] = uint8_t(carry);
  Digits q(m + 1, 0);
  for (std::size_t j = m + 1; j-- > 0;) {
    const uint32_t top = un[j + n];
    const uint32_t num = (top << 8) | un[j + n - 1];
    // top never exceeds the top digit of vn; when they are equal the division could give 256 or
    // more, so the guess starts at 255.
    uint32_t qhat = (top == vn[n - 1]) ? 255 : num / vn[n - 1];
    uint32_t rhat = num - qhat * vn[n - 1];
    while (rhat < 256 && qhat * vn[n - 2] > ((rhat << 8) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
    }
    int32_t borrow = 0;
    carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t p = qhat * vn[i] + carry;
      carry = p >> 8;
      const int32_t t = int32_t(un[i + j]) - int32_t(p & 0xFF) - borrow;
      un[i + j] = uint8_t(t);
      borrow = t < 0 ? 1 : 0;
    }
    const int32_t t = int32_t(un[j + n]) - int32_t(carry) - borrow;
    un[j + n] = uint8_t(t);
    // The guess was still one too large: v is added back once, and the carry out of the top digit
    // cancels the borrow.
    if (t < 0) {
      --qhat;
      uint32_t c = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const uint32_t s = uint32_t(un[i + j]) + vn[i] + c;
        un[i + j] = uint8_t(s);
        c = s >> 8;
      }
      un[j + n] = uint8_t(un[j + n] + c);
    }
    q[j] = uint8_t(qhat);
  }
  un.resize(n);
  if (ShortDivide(un, d) != 0) throw std::logic_error("reference: scaled remainder does not divide back");
  Trim(q);
  *quo = std::move(q);
  *rem = std::move(un);
}

Digits PowMod(const Digits& e, const Digits& x, const Digits& m) {
  Digits s{1}, t = x, quo;
  DivMod(s, m, &quo, &s);
  DivMod(t, m, &quo, &t);
  for (uint8_t digit : e) {
    for (int bit = 0; bit < 8; ++bit) {
      if ((digit >> bit) & 1) DivMod(Mul(t, s), m, &quo, &s);
      DivMod(Mul(t, t), m, &quo, &t);
    }
  }
  return s;
}

int EulerCriterion(int a, const Digits& x, const Digits& p) {
  Digits h(p.size(), 0);
  for (std::size_t i = 0; i < p.size(); ++i) h[i] = uint8_t((p[i] >> 1) | (At(p, i + 1) << 7));
  Trim(h);
  // a is a factor 1 or -1 on x, and (-1)^h is 1 for even h, so a counts only when h is odd.
  if (h.empty() || (h[0] & 1) == 0) a = 1;
  const Digits r = PowMod(h, x, p);
  if (r.empty()) return 0;
  return r == Digits{1} ? a : -a;
}

namespace {

// Keeps only the sizes of the coefficients of first, since their signs alternate from step to
// step. For 11 and 23 it returns 2 with sign -1: -2 x 11 = -22, which is 1 mod 23.
Digits EuclidCoefficient(const Digits& first, const Digits& second, int* sign) {
  Digits c0(1, 1), r0 = first, c1, r1 = second;
  *sign = 1;
  while (!r1.empty()) {
    Digits k, r2;
    DivMod(r0, r1, &k, &r2);
    Digits c2 = Add(c0, Mul(k, c1));
    c0 = std::move(c1);
    c1 = std::move(c2);
    r0 = std::move(r1);
    r1 = std::move(r2);
    *sign = -*sign;
  }
  return c0;
}

}  // namespace

void CrtCoefficients(const Digits& p, const Digits& q, Digits* A, Digits* B) {
  int signA = 1, signB = 1;
  *A = EuclidCoefficient(p, q, &signA);
  *B = EuclidCoefficient(q, p, &signB);
  // n is a multiple of both factors, so the residue stays: 253 - 2 = 251, and 251 x 11 is 1 mod
  // 23.
  if (signA < 0) *A = Sub(Mul(p, q), *A);
  if (signB < 0) *B = Sub(Mul(p, q), *B);
}

}  // namespace appseal_ref
