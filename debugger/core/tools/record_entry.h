#pragma once
// What the Breakpoints and Address Watch dialogs do with the texts typed into
// them: check the hexadecimal fields, the page against the model's stores,
// refuse a record that already exists, and add it to the document. The
// dialogs only show the message this returns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace calcdbg {

class CSimDoc;

inline constexpr std::string_view kInvalidPageText = "Invalid page.";
inline constexpr std::string_view kInvalidAddressText = "Invalid address.";
inline constexpr std::string_view kPageRangeText = "Page value out of range.";
inline constexpr std::string_view kBreakpointExistsText = "The specified breakpoint already exists.";
inline constexpr std::string_view kWatchPointExistsText = "This watch point item already exists.";

// Up to `digits` hexadecimal digits; an empty text, another character or a
// longer text gives nothing.
bool ParseHexField(std::string_view text, size_t digits, uint32_t* value);

// Each adds a record and puts its index in the document's list into *index,
// or fails with the message to show: a field's fault, or that the record
// exists (*index then names it).
// Page (2 digits) and address (4 digits); ram 1 for the RAM store. The page
// must name a flash page of the model (breakpoints in RAM too).
platform::Result AddBreakpointEntry(CSimDoc& doc, std::string_view page, std::string_view address, uint8_t ram,
                                    size_t* index);
// Page, start and end; an end below the start becomes the start. The page
// must name a flash page of the model and a page of the chosen store.
platform::Result AddWatchPointEntry(CSimDoc& doc, std::string_view page, std::string_view start,
                                    std::string_view end, uint8_t ram, uint32_t kind, size_t* index);

}  // namespace calcdbg
