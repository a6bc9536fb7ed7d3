#pragma once
// The array helpers of the value conversion: read a host array of one
// element type and one dimension, or make one with lower bound 0.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/variant.h"

namespace qwlink {

// The elements of `value` when it is a one-dimensional array of `element`
// (VT_R8, VT_BSTR or VT_UI1); empty otherwise (another type, no array, more
// dimensions, or no elements). Bounds other than 0 are fine: the elements
// come in index order.
std::span<const double> ReadDoubleArray(const platform::Variant& value);
std::span<const platform::Bstr> ReadStringArray(const platform::Variant& value);
std::span<const uint8_t> ReadByteArray(const platform::Variant& value);
// True when `value` is a one-dimensional array of `element` (possibly empty).
bool IsArrayOf(const platform::Variant& value, VARTYPE element);

platform::Variant MakeDoubleArray(std::span<const double> values);              // 0x2005
platform::Variant MakeStringArray(std::span<const std::string> values);         // 0x2008
platform::Variant MakeByteArray(std::span<const uint8_t> values);               // 0x2011

}  // namespace qwlink
