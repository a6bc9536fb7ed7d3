#pragma once
// MERGE NOTE: interim copy of the link failure values that the variable and
// file code raises. The full family lives in link/common/; when both are on one
// branch, delete this header and include that one (names and values are the same).
#include "platform/hresult.h"

namespace qwlink {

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
constexpr HRESULT LINK_E_FILE_WRITE = MakeHr(0x8C030000u);

}  // namespace qwlink
