/*
 * Explains failure values and turns the calculator's refusal reasons into such values, all from
 * two constant tables. FindLinkError searches the error table by halves, and LinkErrorName and
 * LinkErrorMeaning each take one column of the row it finds. SkipReasonToError goes the other way,
 * from a reason byte to a value that the first table can then explain. The search relies on the
 * rows being in ascending unsigned order, which is checked at compile time. Nothing here changes
 * at run time, so the functions need no locking.
 */
#include "link/common/link_errors.h"

#include <algorithm>
#include <iterator>

namespace qwlink {

namespace {

// The nine graph-database faults share this text and one name, so only the value itself tells
// which of them occurred.
constexpr std::string_view kSettingsText = "a graph-database text is malformed";
constexpr std::string_view kRefused = "the calculator refused with a listed reason";

// A new failure value needs its constant in the header and a row here at its place in the order. A
// row out of order stops the build, but a forgotten row does not: the value then simply has no
// name and no meaning. The settings faults take nine rows, 0x8C020000 to 0x8C020008, because the
// search matches exact values and knows no ranges; LINK_E_NAME_START follows directly at
// 0x8C020009.
constexpr LinkErrorEntry kErrors[] = {
    {LINK_E_WRITE_TIMEOUT, "LINK_E_WRITE_TIMEOUT", "a stream write did not complete within its time limit"},
    {LINK_E_READ_TIMEOUT, "LINK_E_READ_TIMEOUT", "a stream read did not deliver the expected bytes within its time limit"},
    {LINK_E_CALC_ERR, "LINK_E_CALC_ERR", "the calculator answered with an error packet where an acknowledge was due"},
    {LINK_E_CHECKSUM, "LINK_E_CHECKSUM", "the sum of a received packet's data does not match the sum that followed it"},
    {LINK_E_CALC_SKIP, "LINK_E_CALC_SKIP", "the calculator answered with a skip packet where another reply was due"},
    {LINK_E_BAD_STEP, "LINK_E_BAD_STEP", "a transaction's step machine was asked for a step number it does not have"},
    {LINK_E_BAD_ENDPOINT, "LINK_E_BAD_ENDPOINT", "unknown endpoint kind"},
    {LINK_E_BAD_KIND, "LINK_E_BAD_KIND", "unknown transaction kind"},
    {LINK_E_NOT_READY, "LINK_E_NOT_READY", "a transaction whose endpoints could not be set up was executed"},
    {LINK_E_UNEXPECTED, "LINK_E_UNEXPECTED", "a packet with an unknown command, or one the waiting step has no use for"},
    {LINK_E_SETTINGS_TEXT + 0, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_SETTINGS_TEXT + 1, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_SETTINGS_TEXT + 2, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_SETTINGS_TEXT + 3, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_SETTINGS_TEXT + 4, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_SETTINGS_TEXT + 5, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_SETTINGS_TEXT + 6, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_SETTINGS_TEXT + 7, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_SETTINGS_TEXT + 8, "LINK_E_SETTINGS_TEXT", kSettingsText},
    {LINK_E_NAME_START, "LINK_E_NAME_START", "a variable name does not begin with a capital letter"},
    {LINK_E_BAD_NAME, "LINK_E_BAD_NAME", "a name or entry header does not fit the variable's type"},
    {LINK_E_NO_NAME, "LINK_E_NO_NAME", "a variable has no name where one is required"},
    {LINK_E_NAME_LENGTH, "LINK_E_NAME_LENGTH", "a variable name is longer than its type allows"},
    {LINK_E_DIMENSION, "LINK_E_DIMENSION", "a list or matrix is too large"},
    {LINK_E_BAD_TYPE, "LINK_E_BAD_TYPE", "the data type is not supported"},
    {LINK_E_BAD_MACHINE, "LINK_E_BAD_MACHINE", "wrong machine id or device name"},
    {LINK_E_NO_DATA, "LINK_E_NO_DATA", "data is missing or unusable"},
    {LINK_E_NO_HEADER, "LINK_E_NO_HEADER", "a required variable, entry header or data buffer is missing or empty"},
    {LINK_E_RANGE, "LINK_E_RANGE", "a number lies outside the calculator's range"},
    {LINK_E_NOT_VAR_FILE, "LINK_E_NOT_VAR_FILE", "the file is not a variable or flash file this module can read"},
    {LINK_E_ASM_PROGRAM, "LINK_E_ASM_PROGRAM", "an assembly program was asked for as text"},
    {LINK_E_MEMORY_TYPE, "LINK_E_MEMORY_TYPE", "the memory type is not allowed for the type"},
    {LINK_E_SKIP, "LINK_E_SKIP", "the calculator refused with an unlisted reason"},
    {LINK_E_SKIP_REASON_2, "LINK_E_SKIP_REASON_2", kRefused},
    {LINK_E_SKIP_REASON_3, "LINK_E_SKIP_REASON_3", kRefused},
    {LINK_E_SKIP_REASON_5, "LINK_E_SKIP_REASON_5", kRefused},
    {LINK_E_SKIP_REASON_6, "LINK_E_SKIP_REASON_6", kRefused},
    {LINK_E_SKIP_REASON_7, "LINK_E_SKIP_REASON_7", kRefused},
    {LINK_E_SKIP_REASON_8, "LINK_E_SKIP_REASON_8", kRefused},
    {LINK_E_SKIP_REASON_9, "LINK_E_SKIP_REASON_9", kRefused},
    {LINK_E_SKIP_REASON_10, "LINK_E_SKIP_REASON_10", kRefused},
    {LINK_E_SKIP_REASON_11, "LINK_E_SKIP_REASON_11", kRefused},
    {LINK_E_SKIP_REASON_20, "LINK_E_SKIP_REASON_20", kRefused},
    {LINK_E_SKIP_REASON_21, "LINK_E_SKIP_REASON_21", kRefused},
    {LINK_E_SKIP_REASON_22, "LINK_E_SKIP_REASON_22", kRefused},
    {LINK_E_SKIP_REASON_97, "LINK_E_SKIP_REASON_97", kRefused},
    {LINK_E_SKIP_REASON_98, "LINK_E_SKIP_REASON_98", kRefused},
    {LINK_E_SKIP_REASON_99, "LINK_E_SKIP_REASON_99", kRefused},
    {LINK_E_GET_REFUSED, "LINK_E_GET_REFUSED", "a get-variable request was refused with an unlisted reason"},
    {LINK_E_FILE_WRITE, "LINK_E_FILE_WRITE", "a file write fell short, or a transaction stopped unfinished"},
    {LINK_E_STREAM_TYPE, "LINK_E_STREAM_TYPE", "the stream type is not valid"},
    {LINK_E_STREAM_VALUE, "LINK_E_STREAM_VALUE", "the stream module refused the stream value"},
    {LINK_E_PORT_DENIED, "LINK_E_PORT_DENIED", "the port cannot be opened for reading and writing"},
    {LINK_E_DISK_SPACE, "LINK_E_DISK_SPACE", "the output file's drive has too little free space"},
    {LINK_E_COMPONENT, "LINK_E_COMPONENT", "the cable stream component is missing or not valid"},
    {LINK_E_FILE_OPEN, "LINK_E_FILE_OPEN", "the named file could not be opened"},
    {LINK_E_DEVICE_INFO, "LINK_E_DEVICE_INFO", "the version exchange with the calculator failed"},
    {LINK_E_OS_TOO_OLD, "LINK_E_OS_TOO_OLD", "the calculator's operating system is too old for this"},
};

// The pairs are listed because no fixed offset leads from reason to value: 7 gives 0x8C02001D, 8
// gives 0x8C02001F and 20 gives 0x8C020023. Each value used here also needs its row in kErrors to
// be explained.
constexpr SkipReasonEntry kSkipReasons[] = {
    {2, LINK_E_SKIP_REASON_2},   {3, LINK_E_SKIP_REASON_3},   {5, LINK_E_SKIP_REASON_5},
    {6, LINK_E_SKIP_REASON_6},   {7, LINK_E_SKIP_REASON_7},   {8, LINK_E_SKIP_REASON_8},
    {9, LINK_E_SKIP_REASON_9},   {10, LINK_E_SKIP_REASON_10}, {11, LINK_E_SKIP_REASON_11},
    {20, LINK_E_SKIP_REASON_20}, {21, LINK_E_SKIP_REASON_21}, {22, LINK_E_SKIP_REASON_22},
    {97, LINK_E_SKIP_REASON_97}, {98, LINK_E_SKIP_REASON_98}, {99, LINK_E_SKIP_REASON_99},
};

// HRESULTs are signed; the table is ordered by the unsigned value.
constexpr bool ValueLess(HRESULT a, HRESULT b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); }

// The binary search in FindLinkError would miss rows if the order were broken. Equal neighbours
// pass this check, and the search would then find only the first of them.
static_assert(std::is_sorted(std::begin(kErrors), std::end(kErrors),
                             [](const LinkErrorEntry& a, const LinkErrorEntry& b) { return ValueLess(a.value, b.value); }));

}  // namespace

std::span<const LinkErrorEntry> LinkErrorTable() { return kErrors; }

// The pointer leads into the constant table, so the caller must not free it, and it stays valid
// while the module is loaded.
const LinkErrorEntry* FindLinkError(HRESULT hr) {
  // The comparison must be the one the table is sorted by. It finds the first row whose value is
  // not below hr, which need not be a match.
  auto it = std::lower_bound(std::begin(kErrors), std::end(kErrors), hr,
                             [](const LinkErrorEntry& e, HRESULT v) { return ValueLess(e.value, v); });
  // For 0x8C010005, which has no row, the search stops at LINK_E_BAD_STEP (0x8C010006) and the
  // equality test gives nullptr. A value above the last row, such as 0xFFFFFFFF, ends past the
  // table, so the end test has to come before the row is read.
  return it != std::end(kErrors) && it->value == hr ? &*it : nullptr;
}

std::string_view LinkErrorName(HRESULT hr) {
  const LinkErrorEntry* e = FindLinkError(hr);
  // The empty view has a null data pointer, so callers should test empty() before handing data()
  // to a function that expects a C string.
  return e ? e->name : std::string_view{};
}

std::string_view LinkErrorMeaning(HRESULT hr) {
  const LinkErrorEntry* e = FindLinkError(hr);
  return e ? e->meaning : std::string_view{};
}

std::span<const SkipReasonEntry> SkipReasonTable() { return kSkipReasons; }

HRESULT SkipReasonToError(uint8_t reason) {
  // The rows are few, so they are tried one after another and their order does not matter to this
  // function.
  for (const SkipReasonEntry& e : kSkipReasons)
    if (e.reason == reason) return e.value;
  // Reason 4, for example, is not listed and gives 0x8C020017. LINK_E_GET_REFUSED is never
  // returned from here, although its row also speaks of an unlisted reason.
  return LINK_E_SKIP;
}

}  // namespace qwlink
