/*
 * Turns the text of a private key file into a RabinKey and refuses one the signer could not use.
 * ReadKeyFile collects at most three lines and hands them to ParseKeyText, which decodes each
 * through ParseKeyLine and runs CheckKey on the assembled key before returning it. Every refusal
 * goes through Fail, with a message that names the path.
 */
#include "tools/appseal/key_file.h"

#include <vector>

#include "platform/hex_records.h"
#include "tools/appseal/appseal_error.h"

namespace appseal {
namespace {

// The caller makes sure that at + 1 is inside s; -1 can't be mistaken for a value, as pairs give 0
// to 255.
int HexPair(std::string_view s, std::size_t at) {
  const int hi = platform::HexDigitValue(uint8_t(s[at])), lo = platform::HexDigitValue(uint8_t(s[at + 1]));
  return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}

[[noreturn]] void BadKey(const std::string& path, const std::string& why) {
  Fail("appseal: bad key file " + path + ": " + why + "\n");
}

unsigned Mod8(const BigNum& a) { return a.Digit(0) & 7; }

}  // namespace

std::optional<BigNum> ParseKeyLine(std::string_view line) {
  if (line.size() < 2) return std::nullopt;
  const int count = HexPair(line, 0);
  // The length must match the count exactly: "020201" has count 2 and digits 02, 01, so it is
  // 0x0102 = 258, while a trailing space is refused.
  if (count < 0 || line.size() != 2 + 2 * std::size_t(count)) return std::nullopt;
  std::vector<uint8_t> digits(count);
  for (int i = 0; i < count; ++i) {
    const int v = HexPair(line, 2 + 2 * std::size_t(i));
    if (v < 0) return std::nullopt;
    digits[i] = uint8_t(v);
  }
  return BigNum::FromDigits(digits);
}

RabinKey ParseKeyText(std::string_view text, const std::string& path) {
  BigNum numbers[3];
  for (int i = 0; i < 3; ++i) {
    if (text.empty()) BadKey(path, "it has fewer than three lines");
    // Without a newline, end is npos and the line is all that is left, so the third line needs no
    // line end.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string lineNo = std::to_string(i + 1);
    if (line.size() > kMaxKeyLineChars) {
      BadKey(path, "line " + lineNo + " is longer than 254 characters");
    }
    std::optional<BigNum> value = ParseKeyLine(line);
    if (!value) {
      BadKey(path, "line " + lineNo + " is not a number of the key form (hex count, then that many hex digit pairs)");
    }
    numbers[i] = std::move(*value);
  }
  RabinKey key{std::move(numbers[0]), std::move(numbers[1]), std::move(numbers[2])};
  CheckKey(key, path);
  return key;
}

RabinKey ReadKeyFile(std::FILE* file, const std::string& path) {
  // Only the first three lines matter; a line longer than the limit is cut
  // just past it so that the length check still sees it.
  std::string text;
  int lines = 0;
  std::size_t lineLength = 0;
  for (int c; lines < 3 && (c = std::getc(file)) != EOF;) {
    if (c == '\n') {
      ++lines;
      lineLength = 0;
    } else if (++lineLength > kMaxKeyLineChars + 2) {
      continue;
    }
    text.push_back(char(c));
  }
  if (std::ferror(file)) Fail("appseal: cannot read " + path + "\n");
  return ParseKeyText(text, path);
}

void CheckKey(const RabinKey& key, const std::string& path) {
  if (key.n.Count() > kMaxKeyDigits || key.p.Count() > kMaxKeyDigits ||
      key.q.Count() > kMaxKeyDigits) {
    BadKey(path, "a number has more than 126 digits");
  }
  // Swapped primes would also fail the next test; asking first only gives the clearer message.
  if (Mod8(key.p) == 7 && Mod8(key.q) == 3) {
    BadKey(path, "p and q are the wrong way round (p must be 3 mod 8 and q 7 mod 8)");
  }
  if (Mod8(key.p) != 3 || Mod8(key.q) != 7) {
    BadKey(path, "p must be 3 mod 8 and q 7 mod 8");
  }
  if (!(BigMul(key.p, key.q) == key.n)) BadKey(path, "n is not p x q");
  if (key.n.Count() < kMinModulusDigits || key.n.Top() < HALF_RADIX) {
    BadKey(path, "n must have at least 18 digits and a top digit of at least 0x80");
  }
}

}  // namespace appseal
