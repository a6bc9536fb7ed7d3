/*
 * Checks that a host variant holds a one-dimensional array of one element type and gives its
 * elements as a span, and wraps spans of doubles, texts or bytes in new array variants. The
 * readers and IsArrayOf share one check, OneDimension. A reader turns its null into an empty span,
 * so IsArrayOf is what tells a wrong type from an empty array.
 */
#include "link/convert/var_arrays.h"

namespace qwlink {

namespace {

const platform::SafeArray* OneDimension(const platform::Variant& value, VARTYPE element) {
  // The match is exact: for VT_R8 only 0x2005 passes, and the same type with VT_BYREF added
  // (0x6005) does not.
  if (value.Type() != (VT_ARRAY | element)) return nullptr;
  const platform::SafeArray* a = value.AsArray();
  if (!a || a->Dims() != 1 || a->ElementType() != element) return nullptr;
  return a;
}

}  // namespace

bool IsArrayOf(const platform::Variant& value, VARTYPE element) { return OneDimension(value, element) != nullptr; }

std::span<const double> ReadDoubleArray(const platform::Variant& value) {
  const platform::SafeArray* a = OneDimension(value, VT_R8);
  return a ? a->Doubles() : std::span<const double>{};
}

std::span<const platform::Bstr> ReadStringArray(const platform::Variant& value) {
  const platform::SafeArray* a = OneDimension(value, VT_BSTR);
  return a ? a->Strings() : std::span<const platform::Bstr>{};
}

std::span<const uint8_t> ReadByteArray(const platform::Variant& value) {
  const platform::SafeArray* a = OneDimension(value, VT_UI1);
  return a ? a->Bytes() : std::span<const uint8_t>{};
}

platform::Variant MakeDoubleArray(std::span<const double> values) {
  return platform::Variant(platform::SafeArray::FromDoubles(values));
}

platform::Variant MakeStringArray(std::span<const std::string> values) {
  std::vector<platform::Bstr> texts(values.begin(), values.end());
  return platform::Variant(platform::SafeArray::FromStrings(texts));
}

platform::Variant MakeByteArray(std::span<const uint8_t> values) {
  return platform::Variant(platform::SafeArray::FromBytes(values));
}

}  // namespace qwlink
