/*
 * Signs a digest by taking a square root modulo n = p x q, and maps a digest back to the value
 * that root must square to. SignDigest builds the representative, picks the multiple d that is a
 * square modulo both primes, takes a root modulo each, joins the two and compares the square with
 * what rabin() gives. FileBytes and SideText then write out the root and the tweak code.
 */
#include "tools/appseal/rabin_sign.h"

#include "tools/appseal/appseal_error.h"

namespace appseal {
namespace {

BigNum FCodeNumber(int f) { return BigNum::FromUint(uint64_t(f)); }

// Case d from the two Euler criteria: which of m, -m, 2m, -2m is a square
// modulo both primes (2 is a square modulo q = 7 mod 8, not modulo p = 3 mod 8).
int CaseNumber(const BigNum& m, const RabinKey& key) {
  // If m is not a square modulo q, -m is, since q is 3 mod 4. Doubling then changes the answer
  // modulo p only. With p = 3, q = 7, m = 5: 5 is no square modulo 7, so g = -1; -5 is 1 modulo 3,
  // a square, so d = -1, and -5 = 16 = 4 x 4 modulo 21.
  const int j = EulerCriterion(1, m, key.q);
  const int g = j == -1 ? -1 : 1;
  const int k = EulerCriterion(g, m, key.p);
  return k == -1 ? 2 * g : g;
}

}  // namespace

BigNum DigestNumber(const Digest& digest) { return BigNum::FromDigits(digest); }

// The result is 256x + 1: x = 0x0203 gives the digits 01, 03, 02, which is 0x020301.
BigNum Representative(const BigNum& x) {
  std::vector<uint8_t> digits;
  digits.reserve(x.Count() + 1);
  digits.push_back(kRepresentativeLowByte);
  digits.insert(digits.end(), x.Digits().begin(), x.Digits().end());
  return BigNum::FromDigits(digits);
}

int TweakCode(int d) {
  switch (d) {
    case 1: return 0;
    case -1: return 1;
    case 2: return 2;
    case -2: return 3;
    default: ArithmeticFault("Screw UP in rabin(f,v)!\n");
  }
}

std::vector<uint8_t> Signature::FileBytes() const {
  std::vector<uint8_t> bytes = s.Stored();
  const std::vector<uint8_t> fBytes = FCodeNumber(f).Stored();
  bytes.insert(bytes.end(), fBytes.begin(), fBytes.end());
  return bytes;
}

std::string Signature::SideText() const {
  return BigToHex(s) + "\n" + BigToHex(FCodeNumber(f)) + "\n";
}

BigNum rabin(const BigNum& x, int f, const BigNum& n) {
  if (n.Count() < 2 || n.Top() < HALF_RADIX) {
    Fail("appseal: the verifier needs a modulus of at least 2 digits with a top digit of at least 0x80\n");
  }
  const BigNum v = Representative(x);
  const BigNum one = BigNum::FromUint(1);
  switch (f) {
    case 0: return v;
    case 1: return sub_two(n, v);
    case 2: return BigMulMod(BigDouble(v), one, n);
    case 3: return sub_two(n, BigMulMod(BigDouble(v), one, n));
    default: ArithmeticFault("Screw UP in rabin(f,v)!\n");
  }
}

Signature SignDigest(const Digest& digest, const RabinKey& key) {
  const BigNum& n = key.n;
  const BigNum one = BigNum::FromUint(1);
  const BigNum D = DigestNumber(digest);
  const BigNum m = Representative(D);

  // Both divisions by 4 are exact. As p is 3 mod 8, ep is odd, and as q is 7 mod 8, eq is even, so
  // a negative d changes the sign on the p side alone.
  const BigNum ep = BigHalve(BigHalve(BigAdd(key.p, one)));
  const BigNum eq = BigHalve(BigHalve(BigAdd(key.q, one)));

  const int d = CaseNumber(m, key);
  const int e = d < 0 ? -1 : 1;
  const BigNum x = (d == 2 || d == -2) ? BigDouble(m) : m;

  const CrtPair crt = CrtCoefficients(key.p, key.q);
  // (-x)^((p+1)/4) = (-1)^((p+1)/4) x^((p+1)/4): the sign only survives an odd exponent.
  const BigNum nMinusOne = sub_two(n, one);
  const BigNum sapp14 = (e == -1 && ep.IsOdd()) ? nMinusOne : one;
  const BigNum saqp14 = (e == -1 && eq.IsOdd()) ? nMinusOne : one;

  const BigNum rp = BigPowMod(ep, x, key.p);
  const BigNum rq = BigPowMod(eq, x, key.q);

  // B has the factor q and vanishes modulo q, so it carries only the root modulo p; A does the
  // reverse, and their sum has both roots.
  BigNum B = BigMulMod(key.q, crt.B, n);
  B = BigMulMod(B, sapp14, n);
  B = BigMulMod(B, rp, n);
  BigNum A = BigMulMod(key.p, crt.A, n);
  A = BigMulMod(A, saqp14, n);
  A = BigMulMod(A, rq, n);

  Signature sig;
  sig.s = BigMulMod(BigAdd(A, B), one, n);
  const BigNum halfN = BigHalve(n);
  // s and n - s have the same square modulo n, so the larger can stand for both: with n = 21, 4
  // becomes 17, and both square to 16.
  if (BigCompare(sig.s, halfN) <= 0) sig.s = sub_two(n, sig.s);
  sig.f = TweakCode(d);

  // A key whose primes are not prime, or any fault above, shows here.
  const bool verifies = BigCompare(sig.s, halfN) > 0 && BigCompare(sig.s, n) < 0 &&
                        BigMulMod(sig.s, sig.s, n) == rabin(D, sig.f, n);
  if (!verifies) Fail("appseal: the signature does not verify with this key; nothing was written\n");
  return sig;
}

}  // namespace appseal
