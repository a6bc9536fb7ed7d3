#pragma once
// The kinds of file the programs read by a name that a user or a setting
// gave, each with the largest size its format allows. The platform's read
// helpers (platform/files.h: OpenForReading, ReadWholeFile, ReadWholeText)
// take one of these, so this table is the list of readers: adding a reader
// means naming its kind here or using one that fits. The special-file test
// (tests/special_files_e2e_test.cpp) opens a FIFO, /dev/zero and a folder
// through every caller of the helpers and knows each caller by its source
// file and kind; a caller it does not know fails it.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

namespace platform {

enum class UserFile : uint8_t {
  kStateFile,      // ".clc", a whole simulated calculator
  kOsImage,        // an operating system as Intel HEX
  kApplication,    // a flash application: Intel HEX (with or without the flash-file header) or debug records
  kDebuggerFile,   // ".k5d", ".k5gd", ".k3d"
  kSymbolFile,     // the system's include file, an application's ".sym"/".smb"
  kMonitorFile,    // memory monitor text
  kScreenImage,    // ".dat", 1,024 bytes of LCD image
  kKeypressFile,   // a keypress script
  kKeyMap,         // "pckeys.cfg", "k5pkeys.cfg", "k5pkeymap.cfg"
  kCableSettings,  // cables.conf
  kLinkSettings,   // link.conf
  kClassRegistry,  // classes.reg
  kVariableFile,   // a link module's variable file
  kFlashFile,      // a link module's flash file (Intel HEX behind the "**QWFL**" header)
  kLinkFile,       // what a variable object names: a variable or a flash file
  kSearchDirs,     // Sealdesk's list of key folders
  kSigningKey,     // an application signing key
};

struct UserFileFacts {
  UserFile kind;
  std::string_view what;  // as a message says it: "too large for <what>"
  uint64_t limit;         // bytes
};

// The largest flash (the Gilt Edition) is 2 MB; Intel HEX spends at most 15
// characters on a data byte (one-byte records ":01AAAA00DDCC" and a line end),
// so no image of it is larger than 30 MB and a page record or a header more.
inline constexpr uint64_t kHexImageLimit = uint64_t(32) << 20;
// A reader that reads a fixed number of bytes from the front needs no limit.
inline constexpr uint64_t kNoSizeLimit = std::numeric_limits<uint64_t>::max();

inline constexpr UserFileFacts kUserFiles[] = {
    // The largest model's state is about 2.2 MB; a longer file is read only as
    // far as the sections go, but four times that is no state file at all.
    {UserFile::kStateFile, "a state file", uint64_t(8) << 20},
    {UserFile::kOsImage, "a system image", kHexImageLimit},
    {UserFile::kApplication, "an application", kHexImageLimit},
    // 65,535 breakpoints and watch points take 2.6 MB; the rest is one path
    // line and the trace settings.
    {UserFile::kDebuggerFile, "a debugger file", uint64_t(64) << 20},
    // A whole system's symbols are a few hundred kilobytes.
    {UserFile::kSymbolFile, "a symbol file", uint64_t(16) << 20},
    // One line of 32 addresses per block of the largest store: a few megabytes.
    {UserFile::kMonitorFile, "a memory monitor file", uint64_t(64) << 20},
    // Only the first 1,024 bytes are read.
    {UserFile::kScreenImage, "a screen image", kNoSizeLimit},
    {UserFile::kKeypressFile, "a keypress file", uint64_t(16) << 20},
    // A key file is a few kilobytes.
    {UserFile::kKeyMap, "a key map", uint64_t(1) << 20},
    {UserFile::kCableSettings, "a cable settings file", uint64_t(64) << 10},
    {UserFile::kLinkSettings, "a link settings file", uint64_t(64) << 10},
    // 40,000 classes with all their names take about 10 MB.
    {UserFile::kClassRegistry, "a class registry", uint64_t(16) << 20},
    // The 55-byte header, entries of at most 65,535 bytes and the sum.
    {UserFile::kVariableFile, "a variable file", 55 + 0xFFFF + 2},
    // The 78-byte header and an image.
    {UserFile::kFlashFile, "a flash file", 78 + kHexImageLimit},
    {UserFile::kLinkFile, "a variable or flash file", 78 + kHexImageLimit},
    // Ten folder names.
    {UserFile::kSearchDirs, "a list of key folders", uint64_t(1) << 20},
    // Three lines of hexadecimal numbers.
    {UserFile::kSigningKey, "a key file", uint64_t(64) << 10},
};

constexpr const UserFileFacts& FactsOf(UserFile kind) {
  for (const UserFileFacts& f : kUserFiles)
    if (f.kind == kind) return f;
  return kUserFiles[0];  // unreachable: every kind has a row (checked below)
}

namespace user_files_detail {
constexpr bool EveryKindHasItsRow() {
  for (size_t i = 0; i < std::size(kUserFiles); ++i)
    if (static_cast<size_t>(kUserFiles[i].kind) != i) return false;
  return true;
}
static_assert(EveryKindHasItsRow(), "kUserFiles lists every UserFile once, in order");
static_assert(static_cast<size_t>(UserFile::kSigningKey) + 1 == std::size(kUserFiles),
              "a new UserFile needs its row in kUserFiles");
}  // namespace user_files_detail

}  // namespace platform
