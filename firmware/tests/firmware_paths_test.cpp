// The generated header must name files that the build really produced, in
// the forms the simulator's loaders read.
#include "firmware/firmware_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadFile(std::string_view path) {
  // Binary mode keeps CR LF pairs as stored, which the "\r\n" comparisons below rely on. A file
  // that cannot be opened reads as an empty string.
  std::ifstream in{std::string(path), std::ios::binary};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FirmwarePaths, EveryModelHasAnImageAndASymbolFile) {
  for (const firmware::DefaultFirmware& f : firmware::kDefaultFirmware) {
    SCOPED_TRACE(std::string(f.modelKey));
    const std::string hex = ReadFile(f.hexPath);
    ASSERT_FALSE(hex.empty());
    // rfind from position 0 can match only at the very start. The record's bytes sum to zero
    // modulo 256: 02 + 02 + FC = 0x100.
    EXPECT_EQ(hex.rfind(":020000020000FC\r\n", 0), 0u) << "image starts with the page-0 record";
    EXPECT_NE(hex.find(":00000001FF"), std::string::npos);

    const std::string inc = ReadFile(f.incPath);
    // The newlines on both sides make the marker fill a whole line, one ended by a bare LF.
    EXPECT_NE(inc.find("\n;SYMBOLIC_DEBUG_START\n"), std::string::npos);
    EXPECT_NE(inc.find("\n;SYMBOLIC_DEBUG_END\n"), std::string::npos);
    EXPECT_TRUE(f.incPath.ends_with(f.incName));
  }
}

TEST(FirmwarePaths, EveryModelHasItsExamples) {
  for (const firmware::DefaultFirmware& f : firmware::kDefaultFirmware) {
    SCOPED_TRACE(std::string(f.modelKey));
    const std::string app = ReadFile(f.exampleApp);
    // Stops the test before a short or unreadable file is indexed at byte 48.
    ASSERT_GT(app.size(), 78u);
    EXPECT_EQ(app.substr(0, 8), "**QWFL**");
    EXPECT_EQ(static_cast<uint8_t>(app[48]), f.modelKey == "QWK3" ? 0x74 : 0x73) << "the model's device byte";
    const std::string program = ReadFile(f.exampleProgram);
    // Every key except "QWK3" expects the "**QWK5" form, the plus and gilt models included.
    EXPECT_EQ(program.substr(0, 6), f.modelKey == "QWK3" ? "**QWK3" : "**QWK5");
  }
  const std::string stem(firmware::kExampleAppStem);
  EXPECT_NE(ReadFile(stem + ".sym").find("start X"), std::string::npos);
  EXPECT_FALSE(ReadFile(stem + ".sld").empty());
  EXPECT_EQ(ReadFile(stem + ".hex").rfind(":020000020000FC\r\n", 0), 0u);
  EXPECT_FALSE(ReadFile(std::string(firmware::kExampleProgramStem) + ".sym").empty());
}

// Keys match exactly, case included: "qwk3" and an empty key both give null, so callers must check
// the result before using it.
TEST(FirmwarePaths, LookupByModelKey) {
  ASSERT_NE(firmware::FindDefaultFirmware("QWK3"), nullptr);
  EXPECT_EQ(firmware::FindDefaultFirmware("QWK3")->incName, "QWK3.INC");
  EXPECT_EQ(firmware::FindDefaultFirmware("QWK5pg")->incName, "QWK5PLUS.INC");
  EXPECT_EQ(firmware::FindDefaultFirmware("qwk3"), nullptr);
  EXPECT_EQ(firmware::FindDefaultFirmware(""), nullptr);
}

TEST(FirmwarePaths, GiltEditionSharesTheK5PlusImage) {
  // Contents are compared, not paths, so separate copies of one image pass. The QWK3 check then
  // fails if one image served all three models.
  EXPECT_EQ(ReadFile(firmware::FindDefaultFirmware("QWK5pg")->hexPath),
            ReadFile(firmware::FindDefaultFirmware("QWK5Plus")->hexPath));
  EXPECT_NE(ReadFile(firmware::FindDefaultFirmware("QWK3")->hexPath),
            ReadFile(firmware::FindDefaultFirmware("QWK5Plus")->hexPath));
}

}  // namespace
