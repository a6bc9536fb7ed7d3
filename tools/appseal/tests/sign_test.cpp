/*
 * Tests signing and key reading against the keys and signatures tabled in vectors.inc. KeyText
 * writes a table key in the three-line file form for the parsing tests, while Key builds one
 * directly, without parsing. Signatures are checked against the stored values and by
 * ExpectVerifies, which squares s and so needs no stored result. Failures are tested both as
 * AppsealError exceptions and as the platform::Result values that ReadSigningKey and
 * SignApplication return.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tools/appseal/appseal_error.h"
#include "tools/appseal/appseal_run.h"
#include "tools/appseal/key_file.h"
#include "tools/appseal/rabin_sign.h"
#include "tools/appseal/tests/test_util.h"

namespace {

#include "tools/appseal/tests/vectors.inc"

using namespace appseal;
using appseal_test::Md5Of;
using appseal_test::Num;

RabinKey Key(const KeyCase& k) { return RabinKey{Num(k.n), Num(k.p), Num(k.q)}; }

std::string KeyText(const KeyCase& k, const char* eol = "\n") {
  return BigToHex(Num(k.n)) + eol + BigToHex(Num(k.p)) + eol + BigToHex(Num(k.q)) + eol;
}

// What a verifier checks: s x s mod n is the representative with its tweak.
void ExpectVerifies(const Signature& sig, const Digest& digest, const RabinKey& key) {
  EXPECT_EQ(BigMulMod(sig.s, sig.s, key.n), rabin(DigestNumber(digest), sig.f, key.n));
  // s and n - s have the same square mod n; only the one in the upper half is accepted here.
  EXPECT_GT(BigCompare(sig.s, BigHalve(key.n)), 0);
  EXPECT_LT(BigCompare(sig.s, key.n), 0);
}

TEST(Sign, RepresentativeAndTweakCodesAreTheFormatConstants) {
  EXPECT_EQ(Representative(BigNum::FromUint(0x1234)), BigNum::FromUint(0x123401));
  // The representative is the value x 256 + 1, so zero gives 1 and not an empty number.
  EXPECT_EQ(Representative(BigNum()), BigNum::FromUint(1));
  EXPECT_EQ(TweakCode(1), 0);
  EXPECT_EQ(TweakCode(-1), 1);
  EXPECT_EQ(TweakCode(2), 2);
  EXPECT_EQ(TweakCode(-2), 3);
}

TEST(Sign, DigestNumberDropsZeroTopBytes) {
  Digest d{};
  d[0] = 0x11;
  d[14] = 0x22;
  // Index 15 is the most significant byte; it is zero here, so 15 digits remain, and the zeros
  // between 0x11 and 0x22 must stay.
  EXPECT_EQ(DigestNumber(d).Count(), 15u);
  EXPECT_EQ(DigestNumber(Digest{}).Count(), 0u);
}

TEST(Sign, SignaturesMatchReferenceValues) {
  std::set<int> codes;
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(c.message);
    const RabinKey key = Key(kKeys[c.key]);
    const Digest digest = Md5Of(c.message);
    const Signature sig = SignDigest(digest, key);
    EXPECT_EQ(sig.s, Num(c.s));
    EXPECT_EQ(sig.f, c.f);
    ExpectVerifies(sig, digest, key);
    codes.insert(sig.f);
  }
  // The table must keep a message for each of the four tweaks, or this fails even when every
  // signature matches.
  EXPECT_EQ(codes.size(), 4u);  // every case of d was met
}

TEST(Sign, RandomDigestsVerifyUnderEveryTestKey) {
  std::mt19937 rng(99);
  for (const KeyCase& k : kKeys) {
    const RabinKey key = Key(k);
    for (int i = 0; i < 40; ++i) {
      Digest digest;
      for (auto& b : digest) b = uint8_t(rng());
      // The edges: the largest digest number, zero with its representative of 1, and a number
      // whose top byte is dropped.
      if (i == 0) digest.fill(0xFF);
      if (i == 1) digest.fill(0);
      if (i == 2) digest[15] = 0;
      ExpectVerifies(SignDigest(digest, key), digest, key);
    }
  }
}

TEST(Sign, SideTextAndFileBytesCarrySThenF) {
  // Each number is written as a digit count and its digits, least significant first. f = 0
  // therefore has a count of 0 and no digit, while f = 3 becomes 1, 3.
  Signature sig{BigNum::FromUint(0xABCD), 0};
  EXPECT_EQ(sig.FileBytes(), (std::vector<uint8_t>{2, 0xCD, 0xAB, 0}));
  EXPECT_EQ(sig.SideText(), "02CDAB\n00\n");
  sig.f = 3;
  EXPECT_EQ(sig.FileBytes(), (std::vector<uint8_t>{2, 0xCD, 0xAB, 1, 3}));
  EXPECT_EQ(sig.SideText(), "02CDAB\n0103\n");
}

TEST(Sign, RabinRejectsUnknownCodesAndUnfitModuli) {
  const BigNum n = Num(kKeys[0].n);
  try {
    rabin(BigNum::FromUint(5), 4, n);
    ADD_FAILURE();
  } catch (const AppsealError& e) {
    EXPECT_STREQ(e.what(), "Screw UP in rabin(f,v)!\n");
    EXPECT_EQ(e.channel(), Channel::Out);
  }
  // Code 0 is valid, so the modulus must cause the refusal: 0x7FFF has a top digit below 0x80, and
  // 0xFF has a high top digit but only one digit.
  EXPECT_THROW(rabin(BigNum::FromUint(5), 0, BigNum::FromUint(0x7FFF)), AppsealError);
  EXPECT_THROW(rabin(BigNum::FromUint(5), 0, BigNum::FromUint(0xFF)), AppsealError);
}

// What another program calls: the tool's failures come back as values with the
// tool's own text and exit code, never as exceptions.
TEST(SignBoundary, FailuresComeBackAsResultsWithTheToolsText) {
  RabinKey key;
  platform::Result r = ReadSigningKey("02ABCD\n", "k.key", &key);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "appseal: bad key file k.key: it has fewer than three lines\n");
  EXPECT_EQ(r.code(), 1);

  ASSERT_TRUE(ReadSigningKey(KeyText(kKeys[0]), "k.key", &key).ok());
  Signature sig;
  ASSERT_TRUE(SignApplication(Md5Of("an application"), key, &sig).ok());
  ExpectVerifies(sig, Md5Of("an application"), key);

  r = SignApplication(Md5Of(kCompositeMessage), Key(kCompositeKey), &sig);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "appseal: the signature does not verify with this key; nothing was written\n");
}

TEST(Sign, AKeyWithACompositePrimeIsCaughtByTheSelfCheck) {
  const RabinKey key = Key(kCompositeKey);
  // CheckKey accepts this key, so the verification inside SignDigest is what has to stop it.
  EXPECT_NO_THROW(CheckKey(key, "k"));
  try {
    SignDigest(Md5Of(kCompositeMessage), key);
    ADD_FAILURE();
  } catch (const AppsealError& e) {
    EXPECT_STREQ(e.what(), "appseal: the signature does not verify with this key; nothing was written\n");
  }
}

TEST(KeyFile, WellFormedKeysAreReadWithAnyLineEnd) {
  for (const char* eol : {"\n", "\r\n"}) {
    const RabinKey key = ParseKeyText(KeyText(kKeys[1], eol), "k.key");
    EXPECT_EQ(key.n, Num(kKeys[1].n));
    EXPECT_EQ(key.q, Num(kKeys[1].q));
  }
  // No line end after the last line; lower-case digits; lines after the third.
  std::string text = KeyText(kKeys[0]);
  text.pop_back();
  EXPECT_NO_THROW(ParseKeyText(text, "k"));
  std::string lower = KeyText(kKeys[0]) + "trailing notes\n";
  for (char& c : lower) c = char(std::tolower(c));
  EXPECT_EQ(ParseKeyText(lower, "k").p, Num(kKeys[0].p));
  // The largest key the line limit allows.
  EXPECT_EQ(BigToHex(Num(kKeys[3].n)).size(), 254u);
  // 254 characters are 2 for the count and 126 digit pairs, so the count is 7E; the 7F line in the
  // next test is too long by one pair.
  EXPECT_NO_THROW(ParseKeyText(KeyText(kKeys[3]), "k"));
}

TEST(KeyFile, BadKeysAreRefusedWithoutShowingKeyMaterial) {
  const KeyCase& k = kKeys[1];
  const std::string n = BigToHex(Num(k.n)), p = BigToHex(Num(k.p)), q = BigToHex(Num(k.q));
  const std::string prefix = "appseal: bad key file my.key: ";
  const std::string notNumber = " is not a number of the key form (hex count, then that many hex digit pairs)\n";
  std::string badDigit = p;
  // Characters 0 and 1 are the count, so this spoils the second digit pair and leaves the length
  // right.
  badDigit[5] = 'G';
  std::string extra = q + "00";
  std::string shortLine = n.substr(0, n.size() - 2);
  // 11 is 3 mod 8, 23 is 7 mod 8, and 253 = 0xFD has a high top digit, so only the digit count is
  // wrong.
  const BigNum smallN = BigMul(BigNum::FromUint(11), BigNum::FromUint(23));
  struct Case { std::string text, why; };
  const Case cases[] = {
      {"", "it has fewer than three lines\n"},
      {n + "\n" + p + "\n", "it has fewer than three lines\n"},
      {n + "\n" + p + "\n\n", "line 3" + notNumber},
      {n + "\n" + badDigit + "\n" + q + "\n", "line 2" + notNumber},
      {n + "\n" + p + "\n" + extra + "\n", "line 3" + notNumber},
      {shortLine + "\n" + p + "\n" + q + "\n", "line 1" + notNumber},
      {n + "\n" + p + " \n" + q + "\n", "line 2" + notNumber},
      {"7F" + std::string(254, '1') + "\n" + p + "\n" + q + "\n", "line 1 is longer than 254 characters\n"},
      {n + "\n" + q + "\n" + p + "\n", "p and q are the wrong way round (p must be 3 mod 8 and q 7 mod 8)\n"},
      {n + "\n" + p + "\n" + p + "\n", "p must be 3 mod 8 and q 7 mod 8\n"},
      {"0101\n" + p + "\n" + q + "\n", "n is not p x q\n"},
      {BigToHex(smallN) + "\n010B\n0117\n", "n must have at least 18 digits and a top digit of at least 0x80\n"},
      {KeyText(kLowTopKey), "n must have at least 18 digits and a top digit of at least 0x80\n"},
  };
  for (const Case& c : cases) {
    try {
      ParseKeyText(c.text, "my.key");
      ADD_FAILURE() << "accepted: " << c.why;
    } catch (const AppsealError& e) {
      // The whole text is compared, so a message that quoted part of a key would fail.
      EXPECT_EQ(e.what(), prefix + c.why);
      EXPECT_EQ(e.channel(), Channel::Err);
      EXPECT_EQ(e.exitCode(), 1);
    }
  }
}

TEST(KeyFile, ReadingStopsLongLinesAtTheLimit) {
  appseal_test::TempDir dir;
  const std::string path = dir / "long.key";
  // Read as a count, AA would not match the digits behind it either; the length has to be reported
  // first.
  appseal_test::WriteFile(path, std::string(100000, 'A') + "\n");
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  try {
    ReadKeyFile(f, "long.key");
    ADD_FAILURE();
  } catch (const AppsealError& e) {
    EXPECT_STREQ(e.what(), "appseal: bad key file long.key: line 1 is longer than 254 characters\n");
  }
  std::fclose(f);
}

}  // namespace
