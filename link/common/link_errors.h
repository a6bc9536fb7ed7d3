#pragma once
// The link modules' own failure values, 0x8C0Gnnnn with G the area:
// 1 link and protocol, 2 variables, data and the calculator's refusals,
// 3 files, ports and streams, 5 components and the calculator's system.
// Both modules share the values: one value means the same in each.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/hresult.h"

namespace qwlink {

// Area 1: the link and its protocol.
constexpr HRESULT LINK_E_WRITE_TIMEOUT = MakeHr(0x8C010000u);
constexpr HRESULT LINK_E_READ_TIMEOUT = MakeHr(0x8C010001u);
constexpr HRESULT LINK_E_CALC_ERR = MakeHr(0x8C010002u);
constexpr HRESULT LINK_E_CHECKSUM = MakeHr(0x8C010003u);
constexpr HRESULT LINK_E_CALC_SKIP = MakeHr(0x8C010004u);
constexpr HRESULT LINK_E_BAD_STEP = MakeHr(0x8C010006u);
constexpr HRESULT LINK_E_BAD_ENDPOINT = MakeHr(0x8C010008u);
constexpr HRESULT LINK_E_BAD_KIND = MakeHr(0x8C010009u);
constexpr HRESULT LINK_E_NOT_READY = MakeHr(0x8C01000Au);
constexpr HRESULT LINK_E_UNEXPECTED = MakeHr(0x8C01000Bu);

// Area 2: variables, data and the calculator's refusals.
// Graph-database text faults occupy LINK_E_SETTINGS_TEXT + 0 to + 8.
constexpr HRESULT LINK_E_SETTINGS_TEXT = MakeHr(0x8C020000u);
constexpr int kSettingsTextFaults = 9;
constexpr HRESULT LINK_E_NAME_START = MakeHr(0x8C020009u);
constexpr HRESULT LINK_E_BAD_NAME = MakeHr(0x8C02000Au);
constexpr HRESULT LINK_E_NO_NAME = MakeHr(0x8C02000Bu);
constexpr HRESULT LINK_E_NAME_LENGTH = MakeHr(0x8C02000Cu);
constexpr HRESULT LINK_E_DIMENSION = MakeHr(0x8C02000Du);
constexpr HRESULT LINK_E_BAD_TYPE = MakeHr(0x8C02000Eu);
constexpr HRESULT LINK_E_BAD_MACHINE = MakeHr(0x8C02000Fu);
constexpr HRESULT LINK_E_NO_DATA = MakeHr(0x8C020010u);
constexpr HRESULT LINK_E_NO_HEADER = MakeHr(0x8C020011u);
constexpr HRESULT LINK_E_RANGE = MakeHr(0x8C020012u);
constexpr HRESULT LINK_E_NOT_VAR_FILE = MakeHr(0x8C020013u);
constexpr HRESULT LINK_E_ASM_PROGRAM = MakeHr(0x8C020014u);
constexpr HRESULT LINK_E_MEMORY_TYPE = MakeHr(0x8C020015u);
constexpr HRESULT LINK_E_SKIP = MakeHr(0x8C020017u);
// Refusals with a listed reason byte (see SkipReasonToError).
constexpr HRESULT LINK_E_SKIP_REASON_2 = MakeHr(0x8C020018u);
constexpr HRESULT LINK_E_SKIP_REASON_3 = MakeHr(0x8C020019u);
constexpr HRESULT LINK_E_SKIP_REASON_5 = MakeHr(0x8C02001Bu);
constexpr HRESULT LINK_E_SKIP_REASON_6 = MakeHr(0x8C02001Cu);
constexpr HRESULT LINK_E_SKIP_REASON_7 = MakeHr(0x8C02001Du);
constexpr HRESULT LINK_E_SKIP_REASON_8 = MakeHr(0x8C02001Fu);
constexpr HRESULT LINK_E_SKIP_REASON_9 = MakeHr(0x8C020020u);
constexpr HRESULT LINK_E_SKIP_REASON_10 = MakeHr(0x8C020021u);
constexpr HRESULT LINK_E_SKIP_REASON_11 = MakeHr(0x8C020022u);
constexpr HRESULT LINK_E_SKIP_REASON_20 = MakeHr(0x8C020023u);
constexpr HRESULT LINK_E_SKIP_REASON_21 = MakeHr(0x8C020024u);
constexpr HRESULT LINK_E_SKIP_REASON_22 = MakeHr(0x8C020025u);
constexpr HRESULT LINK_E_SKIP_REASON_97 = MakeHr(0x8C020026u);
constexpr HRESULT LINK_E_SKIP_REASON_98 = MakeHr(0x8C020027u);
constexpr HRESULT LINK_E_SKIP_REASON_99 = MakeHr(0x8C020028u);
constexpr HRESULT LINK_E_GET_REFUSED = MakeHr(0x8C02002Au);

// Area 3: files, ports and streams.
constexpr HRESULT LINK_E_FILE_WRITE = MakeHr(0x8C030000u);
constexpr HRESULT LINK_E_STREAM_TYPE = MakeHr(0x8C030002u);
constexpr HRESULT LINK_E_STREAM_VALUE = MakeHr(0x8C030003u);
constexpr HRESULT LINK_E_PORT_DENIED = MakeHr(0x8C030004u);
constexpr HRESULT LINK_E_DISK_SPACE = MakeHr(0x8C030005u);

// Area 5: components and the calculator's operating system.
constexpr HRESULT LINK_E_COMPONENT = MakeHr(0x8C050000u);
constexpr HRESULT LINK_E_FILE_OPEN = MakeHr(0x8C050001u);
constexpr HRESULT LINK_E_DEVICE_INFO = MakeHr(0x8C050002u);
constexpr HRESULT LINK_E_OS_TOO_OLD = MakeHr(0x8C050003u);

// One row per failure value, in value order.
struct LinkErrorEntry {
  HRESULT value;
  std::string_view name;
  std::string_view meaning;
};
std::span<const LinkErrorEntry> LinkErrorTable();

// The row of a value; nullptr for values outside the family or without a row.
const LinkErrorEntry* FindLinkError(HRESULT hr);
// "LINK_E_CHECKSUM", or empty when the value has no name.
std::string_view LinkErrorName(HRESULT hr);
// A one-line English explanation, or empty when the value has no row.
std::string_view LinkErrorMeaning(HRESULT hr);
// True for every value of the family 0x8C0Gnnnn.
constexpr bool IsLinkError(HRESULT hr) { return (static_cast<uint32_t>(hr) & 0xFFF00000u) == 0x8C000000u; }

// The calculator's skip reasons that have values of their own.
struct SkipReasonEntry {
  uint8_t reason;
  HRESULT value;
};
std::span<const SkipReasonEntry> SkipReasonTable();
// The failure value of a skip packet's reason; LINK_E_SKIP for unlisted reasons.
HRESULT SkipReasonToError(uint8_t reason);

}  // namespace qwlink
