#pragma once
// Applications, keys and checks shared by the Sealdesk tests: an application
// with a header naming its key, throw-away keys from the Appseal test vectors,
// and the independent checkers the Padhex and Appseal tests use.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/appseal/tests/test_util.h"
#include "tools/padhex/tests/hex_fixtures.h"

namespace sealdesk_test {

namespace vectors {
#include "tools/appseal/tests/vectors.inc"
}

using padhex_test::ReadFile;
using padhex_test::TempDir;
using padhex_test::WriteFile;

// The text the dialog must show for each result code, as users have always
// seen it (typo included); the last rows match no code of their own.
struct ExpectedText {
  uint32_t code;
  const char* text;
};
inline constexpr ExpectedText kExpectedTexts[] = {
    {0x01000001, "SEAL1000: File not found"},
    {0x01000002, "SEAL1001: Invalid key file"},
    {0x01000004, "SEAL1002: Invalid application"},
    {0x01000010, "SEAL1004: Cannot open output file"},
    {0x01000020, "SEAL1005: Key file cannot be successfully detected"},
    {0x02000001, "FILL2001: Cannot allocate enough memory for padhex"},
    {0x02000002, "FILL2002: Cannot find input file"},
    {0x02000004, "FILL2003: Could not open file. Check file permissions"},
    {0x02000008, "FILL2004: Bad LRC. File is probably corrupted (recompile)"},
    {0x02000010, "FILL2005: Extended page address out of range (check linker settings)"},
    {0x02000020, "FILL2006: Unknown record type (check linker settings)"},
    {0x02000040, "FILL2007: Could not write file (check if read-only)"},
    {0x02000080, "FILL2008: Input file not valid Intel Hex (check file, recompile)"},
    {0x08000001, "GLHD5001: Cannot allocate enough memory for glHeader"},
    {0x08000002, "GLHD5002: Couldn't open input."},
    {0x08000004, "GLHD5003: Invalid application header."},
    {0x10000001, "SIGN3001: Null private or public key (invalid key?)"},
    {0xCCCCCCCC, "SEAL9000: Sealdesk.dll not loaded. Please reinstall Sealdesk."},
    {0x01000003, "XXXX0000: An unspecificed error has occurred!"},
    {0x00000001, "XXXX0000: An unspecificed error has occurred!"},
    {0x20000001, "XXXX0000: An unspecificed error has occurred!"},
};

// Page 0 of an application: tag and length, key id, name, page count, then
// code bytes up to `imageLength` bytes in all.
inline std::vector<uint8_t> AppImage(const std::string& name, const std::vector<uint8_t>& keyId,
                                     size_t imageLength, bool tagged = true) {
  std::vector<uint8_t> b = {uint8_t(tagged ? 0x80 : 0x00), 0x0F, 0, 0, 0, 0};
  if (!keyId.empty()) {
    b.push_back(0x80);
    b.push_back(uint8_t(0x10 | keyId.size()));
    b.insert(b.end(), keyId.begin(), keyId.end());
  }
  if (!name.empty()) {
    b.push_back(0x80);
    b.push_back(uint8_t(0x40 | name.size()));
    b.insert(b.end(), name.begin(), name.end());
  }
  b.insert(b.end(), {0x80, 0x81, 0x01, 0x80, 0x7F, 0, 0, 0, 0});
  for (size_t i = 0; b.size() < imageLength; ++i) b.push_back(uint8_t(i * 7 + 3));
  b.resize(imageLength);
  return b;
}

// The image as Intel HEX records of 16 bytes from 0x4000 on page 0, LF line ends.
inline std::string HexOf(const std::vector<uint8_t>& image) {
  std::string text = padhex_test::PageRecord(0);
  for (size_t at = 0; at < image.size(); at += 16) {
    std::vector<uint8_t> rec(image.begin() + long(at), image.begin() + long(std::min(at + 16, image.size())));
    text += padhex_test::Record(0x00, uint16_t(0x4000 + at), rec);
  }
  return text + padhex_test::EndRecord();
}

// An application with the key id 01 04 whose length (55 mod 64) Padhex must fix.
inline std::string DemoApp(const std::vector<uint8_t>& keyId = {0x01, 0x04}) {
  return HexOf(AppImage("DEMO", keyId, 64 * 3 + 55));
}

inline std::string KeyText(size_t k) {
  using appseal_test::Num;
  const auto& key = vectors::kKeys[k];
  return appseal::BigToHex(Num(key.n)) + "\n" + appseal::BigToHex(Num(key.p)) + "\n" +
         appseal::BigToHex(Num(key.q)) + "\n";
}

inline int Shell(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the signature checker says ("ok\n" when the signature holds).
inline std::string VerifySignature(const std::filesystem::path& key, const std::filesystem::path& app,
                                   const std::filesystem::path& sig, const std::filesystem::path& report) {
  Shell("python3 '" APPSEAL_VERIFIER "' '" + key.string() + "," + app.string() + "," + sig.string() + "' >'" +
        report.string() + "' 2>&1");
  return ReadFile(report);
}

// What the padding checker says of a padded file against its input copy.
inline std::string CheckPadded(const std::filesystem::path& out, const std::filesystem::path& in,
                               const std::filesystem::path& report) {
  Shell("python3 '" PADHEX_CHECKER "' '" + out.string() + "," + in.string() + "' >'" + report.string() + "' 2>&1");
  return ReadFile(report);
}

}  // namespace sealdesk_test
