#pragma once
// The private key file: three text lines n, p, q in the key-line form
// (count, then digits, two hex digits each, least significant digit first).
// A key is checked before any signing: a key that is well-formed but has p and
// q the wrong way round would sign about half of all digests wrongly.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tools/appseal/bignum.h"

namespace appseal {

inline constexpr std::size_t kMaxKeyLineChars = 254;  // before the line end
inline constexpr std::size_t kMaxKeyDigits = 126;
// n must exceed every representative (digest of up to 16 digits shifted by
// one byte), so it has at least 18 digits.
inline constexpr std::size_t kMinModulusDigits = 18;

struct RabinKey {
  BigNum n, p, q;
};

// One line without its line end; none when it is not exactly a count and that
// many digits.
std::optional<BigNum> ParseKeyLine(std::string_view line);

// Parses and checks the first three lines of a key file's text. Failures name
// the file and the fault, never any key material.
RabinKey ParseKeyText(std::string_view text, const std::string& path);
RabinKey ReadKeyFile(std::FILE* file, const std::string& path);

// n = p x q, p = 3 (mod 8), q = 7 (mod 8), sizes within limits.
void CheckKey(const RabinKey& key, const std::string& path);

}  // namespace appseal
