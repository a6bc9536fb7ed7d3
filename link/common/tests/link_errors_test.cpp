/*
 * Pins the numbers, names and texts that the error code shows to callers, so a changed value or a
 * shifted string id fails here. The first tests walk the error table and the mapping from skip
 * reasons to errors, the next compares the string tables of both models, and the last ones report
 * errors and read them back. Error info is state of the calling thread and reading it clears it,
 * so those tests clear it first and the order of their reads matters.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "link/common/error_info.h"
#include "link/common/link_errors.h"
#include "link/common/model_profile.h"
#include "platform/errorinfo.h"

namespace qwlink {
namespace {

// Checks name, meaning and failure bit for each value, looked up by number and not through the
// constants, so a renumbered constant cannot hide behind its own name.
TEST(LinkErrors, EveryNamedValueHasItsNumber) {
  struct Row {
    uint32_t value;
    const char* name;
  };
  // LINK_E_SETTINGS_TEXT appears twice because the values 0x8C020000 to 0x8C020008 share that
  // name; the rows are the two ends of the range. That makes 36 rows for 35 names.
  const Row rows[] = {
      {0x8C010000, "LINK_E_WRITE_TIMEOUT"}, {0x8C010001, "LINK_E_READ_TIMEOUT"},
      {0x8C010002, "LINK_E_CALC_ERR"},      {0x8C010003, "LINK_E_CHECKSUM"},
      {0x8C010004, "LINK_E_CALC_SKIP"},     {0x8C010006, "LINK_E_BAD_STEP"},
      {0x8C010008, "LINK_E_BAD_ENDPOINT"},  {0x8C010009, "LINK_E_BAD_KIND"},
      {0x8C01000A, "LINK_E_NOT_READY"},     {0x8C01000B, "LINK_E_UNEXPECTED"},
      {0x8C020000, "LINK_E_SETTINGS_TEXT"}, {0x8C020008, "LINK_E_SETTINGS_TEXT"},
      {0x8C020009, "LINK_E_NAME_START"},    {0x8C02000A, "LINK_E_BAD_NAME"},
      {0x8C02000B, "LINK_E_NO_NAME"},       {0x8C02000C, "LINK_E_NAME_LENGTH"},
      {0x8C02000D, "LINK_E_DIMENSION"},     {0x8C02000E, "LINK_E_BAD_TYPE"},
      {0x8C02000F, "LINK_E_BAD_MACHINE"},   {0x8C020010, "LINK_E_NO_DATA"},
      {0x8C020011, "LINK_E_NO_HEADER"},     {0x8C020012, "LINK_E_RANGE"},
      {0x8C020013, "LINK_E_NOT_VAR_FILE"},  {0x8C020014, "LINK_E_ASM_PROGRAM"},
      {0x8C020015, "LINK_E_MEMORY_TYPE"},   {0x8C020017, "LINK_E_SKIP"},
      {0x8C02002A, "LINK_E_GET_REFUSED"},   {0x8C030000, "LINK_E_FILE_WRITE"},
      {0x8C030002, "LINK_E_STREAM_TYPE"},   {0x8C030003, "LINK_E_STREAM_VALUE"},
      {0x8C030004, "LINK_E_PORT_DENIED"},   {0x8C030005, "LINK_E_DISK_SPACE"},
      {0x8C050000, "LINK_E_COMPONENT"},     {0x8C050001, "LINK_E_FILE_OPEN"},
      {0x8C050002, "LINK_E_DEVICE_INFO"},   {0x8C050003, "LINK_E_OS_TOO_OLD"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(LinkErrorName(MakeHr(r.value)), r.name);
    EXPECT_FALSE(LinkErrorMeaning(MakeHr(r.value)).empty());
    EXPECT_TRUE(IsLinkError(MakeHr(r.value)));
    // FAILED tests the sign bit, which the leading 0x8C sets.
    EXPECT_TRUE(FAILED(MakeHr(r.value)));
  }
  // Spot checks that the constants carry the same numbers.
  EXPECT_EQ(static_cast<uint32_t>(LINK_E_READ_TIMEOUT), 0x8C010001u);
  EXPECT_EQ(static_cast<uint32_t>(LINK_E_GET_REFUSED), 0x8C02002Au);
  EXPECT_EQ(static_cast<uint32_t>(LINK_E_OS_TOO_OLD), 0x8C050003u);
}

// A number inside the link range is not enough to count as known. 0x8C02001A and 0x8C02001E lie
// between skip reasons, 0x8C020029 lies just before LINK_E_GET_REFUSED, and 0x80004005 is the
// general E_FAIL.
TEST(LinkErrors, GapsAndForeignValuesHaveNoName) {
  for (uint32_t v : {0x8C010005u, 0x8C010007u, 0x8C020016u, 0x8C02001Au, 0x8C02001Eu, 0x8C020029u,
                     0x8C030001u, 0x8C040000u, 0x80004005u, 0u}) {
    EXPECT_EQ(LinkErrorName(MakeHr(v)), "") << std::hex << v;
    EXPECT_EQ(FindLinkError(MakeHr(v)), nullptr);
  }
  EXPECT_FALSE(IsLinkError(E_FAIL));
}

TEST(LinkErrors, TableIsOrderedAndUnique) {
  std::set<uint32_t> seen;
  uint32_t last = 0;
  for (const LinkErrorEntry& e : LinkErrorTable()) {
    // HRESULT is signed and these values are negative, so the comparison is made unsigned;
    // otherwise the first entry could not exceed the starting 0.
    const auto v = static_cast<uint32_t>(e.value);
    EXPECT_GT(v, last);
    EXPECT_TRUE(seen.insert(v).second);
    last = v;
  }
  // 35 named values, the 8 further settings-text faults, 15 skip reasons.
  EXPECT_EQ(LinkErrorTable().size(), 35u + 8u + 15u);
}

// The distance from reason to error is not constant: 3 becomes 0x8C020019, 5 becomes 0x8C02001B
// and 20 becomes 0x8C020023. The pairs are therefore spelled out instead of computed.
TEST(SkipReasons, ListedReasonsMapAndAllOthersAreUnlisted) {
  const std::pair<int, uint32_t> listed[] = {
      {2, 0x8C020018},  {3, 0x8C020019},  {5, 0x8C02001B},  {6, 0x8C02001C},  {7, 0x8C02001D},
      {8, 0x8C02001F},  {9, 0x8C020020},  {10, 0x8C020021}, {11, 0x8C020022}, {20, 0x8C020023},
      {21, 0x8C020024}, {22, 0x8C020025}, {97, 0x8C020026}, {98, 0x8C020027}, {99, 0x8C020028},
  };
  // Runs through the whole range of the reason byte. A reason missing from the list, such as 4,
  // must fall back to the general LINK_E_SKIP.
  for (int reason = 0; reason < 256; ++reason) {
    uint32_t want = 0x8C020017;  // LINK_E_SKIP
    for (auto [r, v] : listed)
      if (r == reason) want = v;
    EXPECT_EQ(static_cast<uint32_t>(SkipReasonToError(uint8_t(reason))), want) << "reason " << reason;
  }
  EXPECT_EQ(SkipReasonTable().size(), std::size(listed));
  EXPECT_EQ(LinkErrorName(SkipReasonToError(8)), "LINK_E_SKIP_REASON_8");
}

// Ids 102 and 103 are absent in the second model, which has a single name prefix, yet its shared
// texts still start at 104. 99 and 112 probe just outside the table on both sides.
TEST(StringTable, TextsAndModulePrefixesPerModel) {
  struct Row {
    uint32_t id;
    const char* main;    // nullptr: absent
    const char* second;
  };
  const Row rows[] = {
      {100, "K5Xfer", "K3Xfer"},
      {101, "Str", "Pic"},
      {102, "Pic", nullptr},
      {103, "GDB", nullptr},
      {104, ":The parameter provided must not be NULL.", ":The parameter provided must not be NULL."},
      {105, ":The given stream value is not valid.", ":The given stream value is not valid."},
      {106, ":The port is not available: read/write access is denied.",
       ":The port is not available: read/write access is denied."},
      {107, ":The given stream type is not valid.", ":The given stream type is not valid."},
      {108, ":Component not found or not valid.", ":Component not found or not valid."},
      {109, ":Cannot write to this drive or device.", ":Cannot write to this drive or device."},
      {110, ":The variable file is for another calculator model.",
       ":The variable file is for another calculator model."},
      {111, ":The flash file is for another calculator model.", ":The flash file is for another calculator model."},
      {112, nullptr, nullptr},
      {99, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    auto m = LoadLinkString(MainModel(), r.id);
    auto s = LoadLinkString(SecondModel(), r.id);
    // Presence is asserted before the texts are compared, so a missing string ends the test here.
    ASSERT_EQ(m.has_value(), r.main != nullptr);
    ASSERT_EQ(s.has_value(), r.second != nullptr);
    if (m) {
      EXPECT_EQ(*m, r.main);
    }
    if (s) {
      EXPECT_EQ(*s, r.second);
    }
  }
}

// What a caller reads of the calling thread's error info: its description, or
// nullopt when none is set. Reading takes it.
std::optional<std::string> TakeDescription() {
  const auto info = platform::GetErrorInfo();
  if (!info) return std::nullopt;
  return info->description;
}

// The texts begin with a colon, so a parameter can be put straight in front: "COM7" gives
// "COM7:The given stream value is not valid." With no parameter the colon stays at the front.
TEST(ErrorInfo, DescriptionIsParameterThenTextOrTextAlone) {
  struct Row {
    uint32_t id;
    const char* parameter;
    const char* description;
  };
  const Row rows[] = {
      {IDS_BAD_STREAM_TYPE, "", ":The given stream type is not valid."},
      {IDS_BAD_STREAM_VALUE, "COM7", "COM7:The given stream value is not valid."},
      {IDS_BAD_COMPONENT, "QWSerialB.dll", "QWSerialB.dll:Component not found or not valid."},
      {IDS_CANNOT_WRITE, "/tmp/x.k5p", "/tmp/x.k5p:Cannot write to this drive or device."},
      {IDS_NULL_PARAMETER, "", ":The parameter provided must not be NULL."},
      {777, "value", "value"},  // no such text: the parameter alone
  };
  for (const Row& r : rows) {
    // Without this, a row whose report set nothing could pass or fail on what an earlier row left
    // behind.
    platform::ClearErrorInfo();
    // Reporting succeeds even for id 777, which has no text.
    EXPECT_EQ(ReportError(MainModel(), r.id, r.parameter), S_OK);
    EXPECT_EQ(TakeDescription(), std::optional<std::string>(r.description));
  }
}

TEST(ErrorInfo, BelongsToTheCallingThread) {
  platform::ClearErrorInfo();
  ReportError(MainModel(), IDS_PORT_DENIED, "COM1");
  // Starts with a text no report produces, so the nullopt expected below can only come from the
  // other thread's read.
  std::optional<std::string> other = "unset";
  // Joining before the check makes the write to `other` visible here and keeps the captured
  // reference valid.
  std::thread([&] { other = TakeDescription(); }).join();
  EXPECT_EQ(other, std::nullopt);
  EXPECT_EQ(TakeDescription(), "COM1:The port is not available: read/write access is denied.");
  // The read just above took the info, so a second one finds nothing.
  EXPECT_EQ(TakeDescription(), std::nullopt);
}

// The first argument is the interface asked about, the second the one that declares support.
// S_FALSE is a success code, so a caller must compare with S_OK and not use SUCCEEDED. The two ids
// differ in their first field alone.
TEST(ErrorInfo, OnlyTheDeclaringInterfaceSupportsIt) {
  const IID ilink{0x11111111, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  const IID ilink2{0x22222222, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(InterfaceSupportsErrorInfo(ilink, ilink), S_OK);
  EXPECT_EQ(InterfaceSupportsErrorInfo(ilink2, ilink), S_FALSE);
}

}  // namespace
}  // namespace qwlink
