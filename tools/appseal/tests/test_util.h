/*
 * Helpers for the tests: hex and MD5 conversions between the test tables and the signer's types,
 * and a scratch folder with binary file reading and writing.
 */
#pragma once

#include <md5.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/appseal/bignum.h"
#include "tools/appseal/rabin_sign.h"

namespace appseal_test {

// Big-endian hex, as the generated tables hold numbers.
inline appseal::BigNum Num(std::string_view hex) {
  std::vector<uint8_t> lsbFirst;
  for (std::size_t end = hex.size(); end > 0;) {
    // Pairs are taken from the right, so an odd length leaves one digit on top: "ABC" gives {0xBC,
    // 0x0A}.
    const std::size_t begin = end >= 2 ? end - 2 : 0;
    lsbFirst.push_back(uint8_t(std::stoul(std::string(hex.substr(begin, end - begin)), nullptr, 16)));
    end = begin;
  }
  return appseal::BigNum::FromDigits(lsbFirst);
}

inline appseal::Digest Md5Of(std::string_view text) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  appseal::Digest d{};
  MD5Final(d.data(), &ctx);
  return d;
}

inline std::string Hex(const uint8_t* bytes, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Keeps the bytes in written order, unlike Num, and ignores a last unpaired digit.
inline std::vector<uint8_t> Unhex(std::string_view hex) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(uint8_t(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "appseal_test_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, which is why it must be a writable
    // string.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
  // The temporary stream is flushed and closed at the end of this statement, so the file can be
  // read right after.
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace appseal_test
