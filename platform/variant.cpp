/*
 * Builds, indexes and compares typed arrays, and maps a variant's held value to its type tag.
 * Construction runs through Create, which checks the bounds and picks one vector type for the
 * element tag, so the tag, the bounds and the stored vector agree from then on. Single-element
 * access resolves an index to an offset before touching that vector, while the span accessors
 * expose it whole, whatever the number of dimensions.
 */
#include "platform/variant.h"

#include <algorithm>
#include <limits>

namespace platform {

namespace {

template <class T>
std::vector<T> Storage(size_t n) {
  // Parentheses select the count constructor, so n elements are value-initialized: numbers start
  // at zero and strings default-constructed.
  return std::vector<T>(n);
}

}  // namespace

std::optional<SafeArray> SafeArray::Create(VARTYPE element, std::vector<ArrayBound> bounds) {
  if (bounds.empty()) return std::nullopt;
  size_t n = 1;
  // Counts multiply into one flat length: 3 and 4 give 12 elements. A zero count makes the whole
  // array empty but keeps its dimensions.
  for (const ArrayBound& b : bounds) {
    // The upper bound must stay a 32-bit index.
    if (b.count && int64_t(b.lower) + int64_t(b.count) - 1 > std::numeric_limits<int32_t>::max())
      return std::nullopt;
    n *= b.count;
  }
  SafeArray a;
  switch (element) {
    case VT_R8: a.data_ = Storage<double>(n); break;
    case VT_BSTR: a.data_ = Storage<Bstr>(n); break;
    case VT_UI1: a.data_ = Storage<uint8_t>(n); break;
    default: return std::nullopt;
  }
  a.element_ = element;
  a.bounds_ = std::move(bounds);
  return a;
}

// Where Create refuses the arguments, the caller gets the dimensionless VT_EMPTY array, so a
// failure shows in Dims() or ElementType().
SafeArray SafeArray::Create1D(VARTYPE element, uint32_t count, int32_t lower) {
  auto a = Create(element, {{count, lower}});
  return a ? std::move(*a) : SafeArray();
}

SafeArray SafeArray::FromDoubles(std::span<const double> v, int32_t lower) {
  SafeArray a = Create1D(VT_R8, static_cast<uint32_t>(v.size()), lower);
  std::copy(v.begin(), v.end(), a.Doubles().begin());
  return a;
}

SafeArray SafeArray::FromStrings(std::span<const Bstr> v, int32_t lower) {
  SafeArray a = Create1D(VT_BSTR, static_cast<uint32_t>(v.size()), lower);
  std::copy(v.begin(), v.end(), a.Strings().begin());
  return a;
}

SafeArray SafeArray::FromBytes(std::span<const uint8_t> v, int32_t lower) {
  SafeArray a = Create1D(VT_UI1, static_cast<uint32_t>(v.size()), lower);
  std::copy(v.begin(), v.end(), a.Bytes().begin());
  return a;
}

size_t SafeArray::Count() const {
  // Without this test the empty product would report one element for an array of no dimensions.
  if (bounds_.empty()) return 0;
  size_t n = 1;
  for (const ArrayBound& b : bounds_) n *= b.count;
  return n;
}

HRESULT SafeArray::GetLBound(uint32_t dim, int32_t* lower) const {
  if (!lower) return E_POINTER;
  if (dim < 1 || dim > bounds_.size()) return DISP_E_BADINDEX;
  *lower = bounds_[dim - 1].lower;
  return S_OK;
}

HRESULT SafeArray::GetUBound(uint32_t dim, int32_t* upper) const {
  if (!upper) return E_POINTER;
  if (dim < 1 || dim > bounds_.size()) return DISP_E_BADINDEX;
  const ArrayBound& b = bounds_[dim - 1];
  // An empty dimension has its upper bound one below its lower bound.
  *upper = static_cast<int32_t>(int64_t(b.lower) + int64_t(b.count) - 1);
  return S_OK;
}

// With lower 1 and count 3, indexes 1 to 3 give offsets 0 to 2, while 0 and 4 give -1. The
// subtraction is done in 64 bits because a large index minus a negative lower bound can exceed 32
// bits.
int64_t SafeArray::Offset(int32_t index) const {
  if (bounds_.size() != 1) return -1;
  const int64_t off = int64_t(index) - bounds_[0].lower;
  return off >= 0 && off < int64_t(bounds_[0].count) ? off : -1;
}

// T selects the vector to look for, and a mismatch is reported before the index is examined. A
// default-constructed array therefore answers DISP_E_TYPEMISMATCH for every index. On failure *out
// keeps its old value.
template <class T>
HRESULT SafeArray::GetAt(int32_t index, T* out) const {
  if (!out) return E_POINTER;
  const auto* v = std::get_if<std::vector<T>>(&data_);
  if (!v) return DISP_E_TYPEMISMATCH;
  const int64_t off = Offset(index);
  if (off < 0) return DISP_E_BADINDEX;
  *out = (*v)[static_cast<size_t>(off)];
  return S_OK;
}

// The value is moved into place only after both checks pass, so a failed call leaves the array
// unchanged.
template <class T>
HRESULT SafeArray::PutAt(int32_t index, T value) {
  auto* v = std::get_if<std::vector<T>>(&data_);
  if (!v) return DISP_E_TYPEMISMATCH;
  const int64_t off = Offset(index);
  if (off < 0) return DISP_E_BADINDEX;
  (*v)[static_cast<size_t>(off)] = std::move(value);
  return S_OK;
}

HRESULT SafeArray::Get(int32_t index, double* out) const { return GetAt(index, out); }
HRESULT SafeArray::Get(int32_t index, Bstr* out) const { return GetAt(index, out); }
HRESULT SafeArray::Get(int32_t index, uint8_t* out) const { return GetAt(index, out); }
HRESULT SafeArray::Put(int32_t index, double v) { return PutAt(index, v); }
HRESULT SafeArray::Put(int32_t index, Bstr v) { return PutAt(index, std::move(v)); }
HRESULT SafeArray::Put(int32_t index, uint8_t v) { return PutAt(index, v); }

// The span points into this array's own vector, so it must not outlive the array or be used after
// the array is assigned to.
std::span<const double> SafeArray::Doubles() const {
  const auto* v = std::get_if<std::vector<double>>(&data_);
  return v ? std::span<const double>(*v) : std::span<const double>();
}
std::span<const Bstr> SafeArray::Strings() const {
  const auto* v = std::get_if<std::vector<Bstr>>(&data_);
  return v ? std::span<const Bstr>(*v) : std::span<const Bstr>();
}
std::span<const uint8_t> SafeArray::Bytes() const {
  const auto* v = std::get_if<std::vector<uint8_t>>(&data_);
  return v ? std::span<const uint8_t>(*v) : std::span<const uint8_t>();
}
std::span<double> SafeArray::Doubles() {
  auto* v = std::get_if<std::vector<double>>(&data_);
  return v ? std::span<double>(*v) : std::span<double>();
}
std::span<Bstr> SafeArray::Strings() {
  auto* v = std::get_if<std::vector<Bstr>>(&data_);
  return v ? std::span<Bstr>(*v) : std::span<Bstr>();
}
std::span<uint8_t> SafeArray::Bytes() {
  auto* v = std::get_if<std::vector<uint8_t>>(&data_);
  return v ? std::span<uint8_t>(*v) : std::span<uint8_t>();
}

// Lower bounds count too: equal elements indexed from 0 and from 1 compare unequal. Doubles
// compare by value, so an array holding a NaN differs even from its own copy.
bool operator==(const SafeArray& a, const SafeArray& b) {
  if (a.element_ != b.element_ || a.bounds_.size() != b.bounds_.size()) return false;
  for (size_t i = 0; i < a.bounds_.size(); ++i)
    if (a.bounds_[i].count != b.bounds_[i].count || a.bounds_[i].lower != b.bounds_[i].lower)
      return false;
  return a.data_ == b.data_;
}

VARTYPE Variant::Type() const {
  // Exact overloads matter for the small types: without its own, a bool would promote to int32_t
  // and be tagged VT_I4.
  struct Tag {
    VARTYPE operator()(std::monostate) const { return VT_EMPTY; }
    VARTYPE operator()(NullValue) const { return VT_NULL; }
    VARTYPE operator()(int32_t) const { return VT_I4; }
    VARTYPE operator()(double) const { return VT_R8; }
    VARTYPE operator()(const Bstr&) const { return VT_BSTR; }
    VARTYPE operator()(const ComPtr<IDispatch>&) const { return VT_DISPATCH; }
    VARTYPE operator()(const ComPtr<IUnknown>&) const { return VT_UNKNOWN; }
    VARTYPE operator()(bool) const { return VT_BOOL; }
    VARTYPE operator()(uint8_t) const { return VT_UI1; }
    // An array of doubles gives 0x2000 | 5 = 0x2005. A default-constructed array gives plain
    // VT_ARRAY, so a variant holding one is not IsEmpty().
    VARTYPE operator()(const SafeArray& a) const { return VARTYPE(VT_ARRAY | a.ElementType()); }
  };
  return std::visit(Tag{}, v_);
}

// Matches only the IDispatch alternative; an object stored as IUnknown yields null here, since
// nothing is queried or converted.
IDispatch* Variant::AsDispatch() const {
  const auto* p = std::get_if<ComPtr<IDispatch>>(&v_);
  return p ? p->Get() : nullptr;
}

IUnknown* Variant::AsUnknown() const {
  const auto* p = std::get_if<ComPtr<IUnknown>>(&v_);
  return p ? p->Get() : nullptr;
}

}  // namespace platform
