#pragma once
// What the end-to-end tests send into a calculator and get back: a program,
// a list and a real, and the check that a variable file came back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "idl/link.h"
#include "platform/variant.h"

namespace calcdbg::testing {

struct SampleVarFile {
  int32_t type;
  const char* name;
  platform::Variant value;
  const char* file;
};

inline std::vector<SampleVarFile> SampleVarFiles() {
  const std::vector<double> list_values{1.5, -2, 3e50};
  std::vector<SampleVarFile> files;
  files.push_back({QW_Program, "HELLO", platform::Variant(platform::Bstr("Disp \"HELLO\":Pause")), "HELLO.q5p"});
  files.push_back({QW_RealList, "L3", platform::SafeArray::FromDoubles(list_values), "L3.q5l"});
  files.push_back({QW_RealNum, "C", platform::Variant(2.5e-7), "C.q5n"});
  return files;
}

// Apart from the comment (bytes 11 to 52) the files are the same.
inline void ExpectSameVariableFile(const std::filesystem::path& a_path, const std::filesystem::path& b_path) {
  const auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
  };
  auto a = read(a_path), b = read(b_path);
  ASSERT_EQ(a.size(), b.size()) << a_path.filename();
  ASSERT_GT(a.size(), 53u);
  std::fill(a.begin() + 11, a.begin() + 53, 0);
  std::fill(b.begin() + 11, b.begin() + 53, 0);
  EXPECT_EQ(a, b) << a_path.filename();
}

}  // namespace calcdbg::testing
