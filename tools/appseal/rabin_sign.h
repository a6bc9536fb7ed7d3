#pragma once
// Rabin-Williams signing of an MD5 digest, and the verifier's mapping.
//
// Signature format constants shared with the calculator's verifier: the
// representative is the digest number shifted up one byte over a fixed low
// byte, and the case d (which of m, -m, 2m, -2m is a square modulo n) travels
// as a tweak code.

#include <array>
#include <cstdint>

#include "tools/appseal/bignum.h"
#include "tools/appseal/key_file.h"

namespace appseal {

inline constexpr uint8_t kRepresentativeLowByte = 0x01;

using Digest = std::array<uint8_t, 16>;

// The digest bytes as digits, byte 0 least significant, zero top bytes dropped.
BigNum DigestNumber(const Digest& digest);
// x shifted up one byte with the fixed low byte below it.
BigNum Representative(const BigNum& x);

// d = 1 -> 0, d = -1 -> 1, d = 2 -> 2, d = -2 -> 3.
int TweakCode(int d);

struct Signature {
  BigNum s;   // the larger of the two roots that the assembly can give
  int f = 0;  // tweak code
  // The signature file's bytes: s, then f as a number (empty for code 0).
  std::vector<uint8_t> FileBytes() const;
  // The side file's text: s, then f, each in the key-line form and "\n".
  std::string SideText() const;
};

// Signs; the result is checked against rabin() before it is returned, so a
// signature that would not verify is an error, never an output.
Signature SignDigest(const Digest& digest, const RabinKey& key);

// The value whose square root the signature is, for digest number x and
// tweak code f (verifier side).
BigNum rabin(const BigNum& x, int f, const BigNum& n);

}  // namespace appseal
