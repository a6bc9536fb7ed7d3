#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  friend bool operator==(const Guid&, const Guid&) = default;
  friend auto operator<=>(const Guid&, const Guid&) = default;
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", upper case, as registries write them.
std::string GuidToString(const Guid& g);
// Accepts the form above with or without braces, any letter case.
std::optional<Guid> GuidFromString(std::string_view text);

}  // namespace platform

using GUID = platform::Guid;
using IID = platform::Guid;
using CLSID = platform::Guid;
