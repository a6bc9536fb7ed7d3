#include "tools/appseal/limbs.h"

#include <bit>
#include <string>

#include "tools/appseal/appseal_error.h"

namespace appseal::limbs {
namespace {

// Holds a limb product plus two limbs: GCC's and Clang's 128-bit integer on
// every 64-bit target.
__extension__ typedef unsigned __int128 Wide;
static_assert(sizeof(Wide) == 2 * sizeof(Limb));

void Trim(Nat& a) {
  while (a.len > 0 && a.limb[a.len - 1] == 0) --a.len;
}

// a < b, both of k limbs.
bool Below(const Limb* a, const Limb* b, std::size_t k) {
  for (std::size_t i = k; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// a -= b over k limbs; the borrow out of the top is dropped.
void SubtractInPlace(Limb* a, const Limb* b, std::size_t k) {
  Limb borrow = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const Limb x = a[i], d = x - b[i];
    a[i] = d - borrow;
    borrow = Limb(x < b[i]) | Limb(d < borrow);
  }
}

void Copy(const Nat& from, Nat* to) {
  if (to == &from) return;
  to->len = from.len;
  for (std::size_t i = 0; i < from.len; ++i) to->limb[i] = from.limb[i];
}

}  // namespace

Nat Nat::Of(Limb value) {
  Nat a;
  a.limb[0] = value;
  a.len = value != 0 ? 1 : 0;
  return a;
}

Nat Load(std::span<const uint8_t> digits) {
  if (digits.size() > kLimbBytes * kMaxLimbs) InternalFault("operand too long");
  Nat a;
  a.len = (digits.size() + kLimbBytes - 1) / kLimbBytes;
  for (std::size_t i = 0; i < a.len; ++i) a.limb[i] = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    a.limb[i / kLimbBytes] |= Limb(digits[i]) << (8 * (i % kLimbBytes));
  }
  Trim(a);
  return a;
}

std::size_t StoreDigits(const Nat& a, uint8_t* out) {
  for (std::size_t i = 0; i < kLimbBytes * a.len; ++i) {
    out[i] = uint8_t(a.limb[i / kLimbBytes] >> (8 * (i % kLimbBytes)));
  }
  return kLimbBytes * a.len;
}

void Add(const Nat& a, const Nat& b, Nat* out) {
  const Nat& longer = a.len >= b.len ? a : b;
  const Nat& shorter = a.len >= b.len ? b : a;
  Wide carry = 0;
  for (std::size_t i = 0; i < longer.len; ++i) {
    const Wide s = Wide(longer.limb[i]) + (i < shorter.len ? shorter.limb[i] : 0) + carry;
    out->limb[i] = Limb(s);
    carry = s >> kLimbBits;
  }
  out->len = longer.len;
  if (carry != 0) {
    if (out->len == kMaxLimbs) InternalFault("sum too long");
    out->limb[out->len++] = Limb(carry);
  }
}

void Mul(const Nat& a, const Nat& b, Nat* out) {
  if (a.len == 0 || b.len == 0) {
    out->len = 0;
    return;
  }
  if (a.len + b.len > kMaxLimbs) InternalFault("product too long");
  for (std::size_t i = 0; i < a.len + b.len; ++i) out->limb[i] = 0;
  for (std::size_t i = 0; i < a.len; ++i) {
    const Wide ai = a.limb[i];
    Wide carry = 0;
    for (std::size_t j = 0; j < b.len; ++j) {
      const Wide t = ai * b.limb[j] + out->limb[i + j] + carry;
      out->limb[i + j] = Limb(t);
      carry = t >> kLimbBits;
    }
    out->limb[i + b.len] = Limb(carry);
  }
  out->len = a.len + b.len;
  Trim(*out);
}

Divisor::Divisor(const Nat& v) {
  if (v.IsZero()) InternalFault("division by zero");
  shift_ = std::countl_zero(v.limb[v.len - 1]);
  scaled_.len = v.len;
  for (std::size_t i = v.len; i-- > 0;) {
    const Limb below = (shift_ != 0 && i > 0) ? v.limb[i - 1] >> (kLimbBits - shift_) : 0;
    scaled_.limb[i] = (v.limb[i] << shift_) | below;
  }
}

void Divisor::DivRem(const Nat& u, Nat* quo, Nat* rem) const {
  const std::size_t n = scaled_.len;
  if (u.len < n) {
    Copy(u, rem);
    if (quo != nullptr) quo->len = 0;
    return;
  }
  const std::size_t m = u.len;
  if (n == 1) {
    const Wide v = scaled_.limb[0] >> shift_;
    Wide rest = 0;
    for (std::size_t i = m; i-- > 0;) {
      const Wide cur = (rest << kLimbBits) | u.limb[i];
      if (quo != nullptr) quo->limb[i] = Limb(cur / v);
      rest = cur % v;
    }
    if (quo != nullptr) {
      quo->len = m;
      Trim(*quo);
    }
    *rem = Nat::Of(Limb(rest));
    return;
  }

  // Knuth's algorithm D. With the divisor's top bit set, each quotient limb
  // estimated from the top two limbs of the rest and corrected against the
  // divisor's second limb is exact or one too large.
  const int s = shift_;
  Limb un[kMaxLimbs + 1];
  un[m] = s != 0 ? u.limb[m - 1] >> (kLimbBits - s) : 0;
  for (std::size_t i = m; i-- > 0;) {
    const Limb below = (s != 0 && i > 0) ? u.limb[i - 1] >> (kLimbBits - s) : 0;
    un[i] = (u.limb[i] << s) | below;
  }
  const Limb* vn = scaled_.limb;
  const Wide vTop = vn[n - 1], vNext = vn[n - 2];
  for (std::size_t j = m - n + 1; j-- > 0;) {
    const Wide num = (Wide(un[j + n]) << kLimbBits) | un[j + n - 1];
    Wide qhat = num / vTop;
    Wide rhat = num % vTop;
    while ((qhat >> kLimbBits) != 0 || qhat * vNext > ((rhat << kLimbBits) | un[j + n - 2])) {
      --qhat;
      rhat += vTop;
      if ((rhat >> kLimbBits) != 0) break;
    }
    if ((qhat >> kLimbBits) != 0) ArithmeticFault("Whoops! q too big\n");
    // un[j .. j + n] -= qhat x vn
    Wide carry = 0;
    Limb borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Wide p = qhat * vn[i] + carry;
      carry = p >> kLimbBits;
      const Limb x = un[i + j], lo = Limb(p);
      const Limb d = x - lo;
      un[i + j] = d - borrow;
      borrow = Limb(x < lo) | Limb(d < borrow);
    }
    const Wide top = un[j + n], taken = carry + borrow;
    un[j + n] = Limb(top - taken);
    if (top < taken) {
      // One too large: add the divisor back once; its carry out of the top
      // cancels the borrow.
      --qhat;
      Wide c = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Wide t = Wide(un[i + j]) + vn[i] + c;
        un[i + j] = Limb(t);
        c = t >> kLimbBits;
      }
      const Wide t = Wide(un[j + n]) + c;
      un[j + n] = Limb(t);
      if ((t >> kLimbBits) == 0) InternalFault("c == RADIX");
    }
    if (quo != nullptr) quo->limb[j] = Limb(qhat);
  }
  if (quo != nullptr) {
    quo->len = m - n + 1;
    Trim(*quo);
  }
  // The rest was scaled with the divisor: shift it back. The bits shifted
  // out are zero when the division was right.
  const Limb lost = s != 0 ? un[0] & ((Limb(1) << s) - 1) : 0;
  if (lost != 0) ArithmeticFault("Whoops! c=" + std::to_string(lost));
  for (std::size_t i = 0; i < n; ++i) {
    rem->limb[i] = (un[i] >> s) | (s != 0 ? un[i + 1] << (kLimbBits - s) : 0);
  }
  rem->len = n;
  Trim(*rem);
}

namespace {

// Residues modulo an odd v of k limbs in Montgomery form: a is held as
// a x R mod v with R = 2^(64k), in exactly k limbs. The product of two
// residues then needs no division: each of its k rounds adds the multiple of
// v that clears the lowest limb and drops that limb (2k^2 + k limb products
// in all, one conditional subtraction at the end).
class Montgomery {
 public:
  static constexpr std::size_t kMaxModulusLimbs = kMaxLimbs / 2;
  struct Residue {
    Limb limb[kMaxModulusLimbs];
  };

  explicit Montgomery(const Nat& v) : v_(v), k_(v.len), divisor_(v) {
    if (k_ > kMaxModulusLimbs) InternalFault("modulus too long");
    // -1 / v modulo the limb base by Newton's iteration: an odd v is its own
    // inverse modulo 8, and each round doubles the number of correct bits.
    Limb inverse = v.limb[0];
    for (int bits = 3; bits < kLimbBits; bits *= 2) inverse *= 2 - v.limb[0] * inverse;
    minusInverse_ = Limb(0) - inverse;
  }

  // a x R mod v, for any a.
  Residue Enter(const Nat& a) const {
    Nat reduced, shifted;
    divisor_.DivRem(a, nullptr, &reduced);
    shifted.len = reduced.IsZero() ? 0 : reduced.len + k_;
    for (std::size_t i = 0; i < k_; ++i) shifted.limb[i] = 0;
    for (std::size_t i = 0; i < reduced.len; ++i) shifted.limb[k_ + i] = reduced.limb[i];
    divisor_.DivRem(shifted, nullptr, &reduced);
    Residue r;
    for (std::size_t i = 0; i < k_; ++i) r.limb[i] = i < reduced.len ? reduced.limb[i] : 0;
    return r;
  }

  Nat Leave(const Residue& a) const {
    Residue one{}, plain;
    one.limb[0] = 1;
    Multiply(a, one, &plain);
    Nat out;
    out.len = k_;
    for (std::size_t i = 0; i < k_; ++i) out.limb[i] = plain.limb[i];
    while (out.len > 0 && out.limb[out.len - 1] == 0) --out.len;
    return out;
  }

  // out = a x b / R mod v; out may be a or b.
  void Multiply(const Residue& a, const Residue& b, Residue* out) const {
    const std::size_t k = k_;
    const Limb* v = v_.limb;
    Limb t[kMaxModulusLimbs + 2];
    for (std::size_t i = 0; i < k + 2; ++i) t[i] = 0;
    for (std::size_t i = 0; i < k; ++i) {
      // t += a x b[i]
      const Wide bi = b.limb[i];
      Wide c = 0;
      for (std::size_t j = 0; j < k; ++j) {
        const Wide s = Wide(a.limb[j]) * bi + t[j] + c;
        t[j] = Limb(s);
        c = s >> kLimbBits;
      }
      Wide s = Wide(t[k]) + c;
      t[k] = Limb(s);
      t[k + 1] = Limb(s >> kLimbBits);
      // t = (t + m x v) / base, with m chosen to clear the low limb
      const Wide m = Limb(t[0] * minusInverse_);
      c = (Wide(t[0]) + m * v[0]) >> kLimbBits;
      for (std::size_t j = 1; j < k; ++j) {
        s = Wide(t[j]) + m * v[j] + c;
        t[j - 1] = Limb(s);
        c = s >> kLimbBits;
      }
      s = Wide(t[k]) + c;
      t[k - 1] = Limb(s);
      t[k] = t[k + 1] + Limb(s >> kLimbBits);
    }
    // t < 2v: one subtraction at most brings it below v.
    if (t[k] != 0 || !Below(t, v, k)) SubtractInPlace(t, v, k);
    for (std::size_t i = 0; i < k; ++i) out->limb[i] = t[i];
  }

 private:
  Nat v_;
  std::size_t k_;
  Divisor divisor_;
  Limb minusInverse_;
};

// Bit by bit from bit 0: s collects t = x^(2^i) for each set bit i of e.
template <typename Square, typename Times>
void PowerSteps(const Nat& e, Square square, Times times) {
  for (std::size_t i = 0; i < e.len; ++i) {
    for (int bit = 0; bit < kLimbBits; ++bit) {
      const Limb left = e.limb[i] >> bit;
      if (left & 1) times();
      if (i + 1 == e.len && (left >> 1) == 0) return;  // no set bit above
      square();
    }
  }
}

}  // namespace

Nat PowMod(const Nat& e, const Nat& x, const Nat& v) {
  if (v.IsOdd()) {
    const Montgomery mont(v);
    Montgomery::Residue s = mont.Enter(Nat::Of(1)), t = mont.Enter(x);
    PowerSteps(e, [&] { mont.Multiply(t, t, &t); }, [&] { mont.Multiply(t, s, &s); });
    return mont.Leave(s);
  }
  const Divisor mod(v);
  Nat s, t, product;
  mod.DivRem(Nat::Of(1), nullptr, &s);  // 0 when v is 1
  mod.DivRem(x, nullptr, &t);
  PowerSteps(
      e,
      [&] {
        Mul(t, t, &product);
        mod.DivRem(product, nullptr, &t);
      },
      [&] {
        Mul(t, s, &product);
        mod.DivRem(product, nullptr, &s);
      });
  return s;
}

}  // namespace appseal::limbs
