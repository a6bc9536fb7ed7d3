/*
 * Turns typed hexadecimal fields into breakpoint and watch point records of the document. Both
 * entry functions parse the fields, check the page, look for an equal record and only then add
 * one. The first step that fails returns its message, and nothing is added.
 */
#include "debugger/core/tools/record_entry.h"

#include "debugger/core/document/sim_doc.h"

namespace calcdbg {

// Writes *value only on success, so a refused text leaves the caller's number as it was.
bool ParseHexField(std::string_view text, size_t digits, uint32_t* value) {
  // An empty text holds no number: refused like a bad character.
  if (text.empty() || text.size() > digits) return false;
  uint32_t v = 0;
  for (const char c : text) {
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else return false;
    // Each digit moves the earlier ones up four bits: "1aF" goes 0x1, 0x1A, 0x1AF.
    v = v << 4 | d;
  }
  *value = v;
  return true;
}

namespace {

platform::Result Refused(std::string_view text) { return platform::Result::Fail(std::string(text)); }

}  // namespace

platform::Result AddBreakpointEntry(CSimDoc& doc, std::string_view page, std::string_view address, uint8_t ram,
                                    size_t* index) {
  uint32_t p = 0, a = 0;
  if (!ParseHexField(page, 2, &p)) return Refused(kInvalidPageText);
  if (!ParseHexField(address, 4, &a)) return Refused(kInvalidAddressText);
  if (p >= doc.FlashPages()) return Refused(kPageRangeText);
  // The casts lose nothing: two digits reach at most 0xFF and four at most 0xFFFF.
  const auto pg = static_cast<uint8_t>(p);
  const auto addr = static_cast<uint16_t>(a);
  if (doc.FindBreakpoint(ram, pg, addr, index) != kNotFound) return Refused(kBreakpointExistsText);
  *index = doc.AddBreakpoint(ram, pg, addr, 1);
  return platform::Result::Ok();
}

platform::Result AddWatchPointEntry(CSimDoc& doc, std::string_view page, std::string_view start,
                                    std::string_view end, uint8_t ram, uint32_t kind, size_t* index) {
  uint32_t p = 0, s = 0, e = 0;
  if (!ParseHexField(page, 2, &p)) return Refused(kInvalidPageText);
  if (!ParseHexField(start, 4, &s) || !ParseHexField(end, 4, &e)) return Refused(kInvalidAddressText);
  // Done before the lookup, so search and record use the same range: 4000 to 3FFF becomes 4000 to
  // 4000.
  if (e < s) e = s;
  // For RAM both limits apply: with 8 RAM pages and 32 flash pages, page 08 is refused.
  const uint32_t storePages = ram ? doc.RamPages() : doc.FlashPages();
  if (p >= doc.FlashPages() || p >= storePages) return Refused(kPageRangeText);
  const auto pg = static_cast<uint8_t>(p);
  if (doc.FindWatchPoint(ram, pg, static_cast<uint16_t>(s), static_cast<uint16_t>(e), index) != kNotFound)
    return Refused(kWatchPointExistsText);
  *index = doc.AddWatchPoint(ram, pg, static_cast<uint16_t>(s), static_cast<uint16_t>(e), kind, 1);
  return platform::Result::Ok();
}

}  // namespace calcdbg
