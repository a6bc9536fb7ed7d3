/*
 * Maps a result code to its message by walking a constant table and comparing whole codes, with
 * one fallback text outside the table. The texts are string literals, so a returned pointer stays
 * valid for the whole run and must not be freed.
 */
#include "tools/sealdesk/result_text.h"

#include <iterator>

#include "tools/sealdesk/sign_codes.h"

namespace sealdesk {

namespace {

struct Row {
  uint32_t code;
  const char* text;
};

// The order of rows has no effect as long as no code appears twice; with a repeat, the upper row
// would win.
constexpr Row kRows[] = {
    {kSealFileNotFound, "SEAL1000: File not found"},
    {kSealInvalidKey, "SEAL1001: Invalid key file"},
    {kSealInvalidApp, "SEAL1002: Invalid application"},
    {kSealCannotOpenOutput, "SEAL1004: Cannot open output file"},
    {kSealKeyNotDetected, "SEAL1005: Key file cannot be successfully detected"},
    {kFillNoMemory, "FILL2001: Cannot allocate enough memory for padhex"},
    {kFillCannotFindInput, "FILL2002: Cannot find input file"},
    {kFillCannotOpen, "FILL2003: Could not open file. Check file permissions"},
    {kFillBadLrc, "FILL2004: Bad LRC. File is probably corrupted (recompile)"},
    {kFillPageOutOfRange, "FILL2005: Extended page address out of range (check linker settings)"},
    {kFillUnknownRecord, "FILL2006: Unknown record type (check linker settings)"},
    {kFillCannotWrite, "FILL2007: Could not write file (check if read-only)"},
    {kFillNotIntelHex, "FILL2008: Input file not valid Intel Hex (check file, recompile)"},
    {kHeaderNoMemory, "GLHD5001: Cannot allocate enough memory for glHeader"},
    {kHeaderCannotOpen, "GLHD5002: Couldn't open input."},
    {kHeaderInvalid, "GLHD5003: Invalid application header."},
    {kSignNullKey, "SIGN3001: Null private or public key (invalid key?)"},
    {kServerNotLoaded, "SEAL9000: Sealdesk.dll not loaded. Please reinstall Sealdesk."},
};

// The spelling is the one users have always seen.
constexpr char kUnknown[] = "XXXX0000: An unspecificed error has occurred!";

}  // namespace

// kSignOk has no row either, so success would also come back as kUnknown. A caller has to tell
// success apart before it shows this text.
const char* ResultTextFor(uint32_t code) {
  for (const Row& row : kRows)
    if (row.code == code) return row.text;
  return kUnknown;
}

}  // namespace sealdesk
