// Appseal's inputs: the key file and the application image (binary or Intel
// HEX). The first byte chooses which reader gets the rest; bad input must end
// in the tool's own error, nothing else. A key that passes its checks signs a
// digest made of the input, as the tool would sign with it. With bit 0x40 of
// a key-file choice, the key's lines are taken as numbers without the key
// checks and run through the arithmetic the signer uses, whose results must
// keep the identities that hold for any numbers. A binary image hashes
// exactly the bytes before its excluded tail, and is refused only when there
// are none.
#include <md5.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tools/appseal/appseal_error.h"
#include "tools/appseal/bignum.h"
#include "tools/appseal/hash_input.h"
#include "tools/appseal/key_file.h"
#include "tools/appseal/rabin_sign.h"

namespace {

using namespace appseal;

void SignWithKey(std::FILE* f, const uint8_t* data, size_t size) {
  const RabinKey key = ReadKeyFile(f, "fuzz.key");
  Digest digest{};
  for (size_t i = 0; i < size && i < digest.size(); ++i) digest[i] = data[size - 1 - i];
  const Signature sig = SignDigest(digest, key);
  FUZZ_CHECK(BigCompare(sig.s, key.n) < 0);
}

// The first three lines as numbers a, b, m (the key form, no key checks).
void NumberIdentities(std::string_view text) {
  BigNum numbers[3];
  for (BigNum& number : numbers) {
    const size_t end = text.find('\n');
    const std::optional<BigNum> value = ParseKeyLine(text.substr(0, end));
    if (!value) return;
    number = *value;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  const BigNum &a = numbers[0], &b = numbers[1], &m = numbers[2];
  const BigNum one = BigNum::FromUint(1);
  if (m.IsZero()) return;
  BigNum quo;
  const BigNum rem = BigDivMod(a, b, m, &quo);
  FUZZ_CHECK(BigCompare(rem, m) < 0);
  FUZZ_CHECK(BigAdd(BigMul(quo, m), rem) == BigMul(a, b));
  // x^(e + 1) = x^e x x (mod m), through both the odd and the even path.
  const BigNum power = BigPowMod(b, a, m);
  FUZZ_CHECK(BigCompare(power, m) < 0);
  FUZZ_CHECK(BigPowMod(BigAdd(b, one), a, m) == BigMulMod(power, a, m));
  CrtCoefficients(a, b);  // any two numbers: the sanitizers judge
}

void HashBinaryImage(std::FILE* f, std::string_view bytes, uint8_t choice) {
  const bool exclude = (choice & 0x80) != 0;
  const int32_t l = choice & 0x3F;
  const size_t excluded = exclude ? size_t(l) + 1 : 0;
  const size_t kept = bytes.size() > excluded ? bytes.size() - excluded : 0;
  std::optional<Digest> digest;
  try {
    digest = HashInput(f, InputMode::Binary, exclude, l, "fuzz.bin");
  } catch (const AppsealError&) {
  }
  FUZZ_CHECK(digest.has_value() == (kept > 0));
  if (!digest) return;
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const uint8_t*>(bytes.data()), kept);
  Digest want{};
  MD5Final(want.data(), &ctx);
  FUZZ_CHECK(*digest == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fmemopen does not open an empty buffer on every C library.
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::FILE* f = fmemopen(rest.data(), rest.size(), "rb");
  if (!f) return 0;
  try {
    switch (choice % 3) {
      case 0:
        if (choice & 0x40) {
          NumberIdentities(rest);
        } else {
          SignWithKey(f, data, size);
        }
        break;
      case 1:
        HashInput(f, InputMode::IntelHex, false, 0, "fuzz.hex");
        break;
      default:
        HashBinaryImage(f, rest, choice);
        break;
    }
  } catch (const AppsealError&) {
  }
  std::fclose(f);
  return 0;
}
