#pragma once
// Result codes of SignApp. The top byte names the stage (0x01 front end and
// key file, 0x02 fill, 0x08 application header, 0x10 signature); the low bits
// one failure each.
#include <cstdint>

namespace sealdesk {

inline constexpr uint32_t kSignOk = 0;

inline constexpr uint32_t kSealFileNotFound = 0x01000001;
inline constexpr uint32_t kSealInvalidKey = 0x01000002;
inline constexpr uint32_t kSealInvalidApp = 0x01000004;
inline constexpr uint32_t kSealCannotOpenOutput = 0x01000010;
inline constexpr uint32_t kSealKeyNotDetected = 0x01000020;

inline constexpr uint32_t kFillNoMemory = 0x02000001;
inline constexpr uint32_t kFillCannotFindInput = 0x02000002;
inline constexpr uint32_t kFillCannotOpen = 0x02000004;
inline constexpr uint32_t kFillBadLrc = 0x02000008;
inline constexpr uint32_t kFillPageOutOfRange = 0x02000010;
inline constexpr uint32_t kFillUnknownRecord = 0x02000020;
inline constexpr uint32_t kFillCannotWrite = 0x02000040;
inline constexpr uint32_t kFillNotIntelHex = 0x02000080;

inline constexpr uint32_t kHeaderNoMemory = 0x08000001;
inline constexpr uint32_t kHeaderCannotOpen = 0x08000002;
inline constexpr uint32_t kHeaderInvalid = 0x08000004;

inline constexpr uint32_t kSignNullKey = 0x10000001;

// What the dialog reports for every call when the server could not be created.
inline constexpr uint32_t kServerNotLoaded = 0xCCCCCCCC;

}  // namespace sealdesk
