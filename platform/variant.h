#pragma once
// Typed values for late-bound calls and host variables: the variant and array
// types with the type tags the modules and their hosts agree on.
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/bstr.h"
#include "platform/dispatch.h"

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_ARRAY = 0x2000;

namespace platform {

struct ArrayBound {
  uint32_t count = 0;
  int32_t lower = 0;
};

// An array of doubles (VT_R8), strings (VT_BSTR) or bytes (VT_UI1) with a lower
// bound per dimension. Element access by index is for one-dimensional arrays;
// more dimensions exist so that readers can refuse them.
class SafeArray {
 public:
  // An array of no elements and no dimensions; ElementType() is VT_EMPTY.
  SafeArray() = default;

  // nullopt for an element type other than VT_R8, VT_BSTR, VT_UI1, or no dimensions.
  static std::optional<SafeArray> Create(VARTYPE element, std::vector<ArrayBound> bounds);
  static SafeArray Create1D(VARTYPE element, uint32_t count, int32_t lower = 0);
  static SafeArray FromDoubles(std::span<const double> v, int32_t lower = 0);
  static SafeArray FromStrings(std::span<const Bstr> v, int32_t lower = 0);
  static SafeArray FromBytes(std::span<const uint8_t> v, int32_t lower = 0);

  VARTYPE ElementType() const { return element_; }
  uint32_t Dims() const { return static_cast<uint32_t>(bounds_.size()); }
  // All elements over all dimensions.
  size_t Count() const;
  // Dimensions count from 1. DISP_E_BADINDEX for a dimension that does not exist.
  HRESULT GetLBound(uint32_t dim, int32_t* lower) const;
  HRESULT GetUBound(uint32_t dim, int32_t* upper) const;

  // By index within the bounds of a one-dimensional array: DISP_E_BADINDEX
  // outside them (or for more dimensions), DISP_E_TYPEMISMATCH for another
  // element type, E_POINTER for a null out-pointer.
  HRESULT Get(int32_t index, double* out) const;
  HRESULT Get(int32_t index, Bstr* out) const;
  HRESULT Get(int32_t index, uint8_t* out) const;
  HRESULT Put(int32_t index, double v);
  HRESULT Put(int32_t index, Bstr v);
  HRESULT Put(int32_t index, uint8_t v);

  // The elements in storage order; empty for another element type.
  std::span<const double> Doubles() const;
  std::span<const Bstr> Strings() const;
  std::span<const uint8_t> Bytes() const;
  std::span<double> Doubles();
  std::span<Bstr> Strings();
  std::span<uint8_t> Bytes();

  friend bool operator==(const SafeArray&, const SafeArray&);

 private:
  // Offset of index in a one-dimensional array, or -1.
  int64_t Offset(int32_t index) const;
  template <class T>
  HRESULT GetAt(int32_t index, T* out) const;
  template <class T>
  HRESULT PutAt(int32_t index, T v);

  VARTYPE element_ = VT_EMPTY;
  std::vector<ArrayBound> bounds_;
  std::variant<std::monostate, std::vector<double>, std::vector<Bstr>, std::vector<uint8_t>> data_;
};

// A value of one of the types above. Copies are deep for strings and arrays and
// take a reference for interfaces.
class Variant {
 public:
  Variant() = default;  // VT_EMPTY
  explicit Variant(int32_t v) : v_(v) {}
  explicit Variant(double v) : v_(v) {}
  Variant(Bstr v) : v_(std::move(v)) {}
  Variant(SafeArray v) : v_(std::move(v)) {}
  Variant(ComPtr<IDispatch> v) : v_(std::move(v)) {}
  Variant(ComPtr<IUnknown> v) : v_(std::move(v)) {}

  static Variant Null() { Variant r; r.v_ = NullValue{}; return r; }
  static Variant I4(int32_t v) { return Variant(v); }
  static Variant R8(double v) { return Variant(v); }
  static Variant Ui1(uint8_t v) { Variant r; r.v_ = v; return r; }
  static Variant Bool(bool v) { Variant r; r.v_ = v; return r; }
  static Variant String(Bstr v) { return Variant(std::move(v)); }

  // VT_ARRAY | element type for arrays.
  VARTYPE Type() const;
  bool IsEmpty() const { return Type() == VT_EMPTY; }
  void Clear() { v_ = std::monostate{}; }

  // The value when the variant holds that type, else nullptr.
  const int32_t* AsI4() const { return std::get_if<int32_t>(&v_); }
  const double* AsR8() const { return std::get_if<double>(&v_); }
  const uint8_t* AsUi1() const { return std::get_if<uint8_t>(&v_); }
  const bool* AsBool() const { return std::get_if<bool>(&v_); }
  const Bstr* AsBstr() const { return std::get_if<Bstr>(&v_); }
  const SafeArray* AsArray() const { return std::get_if<SafeArray>(&v_); }
  SafeArray* AsArray() { return std::get_if<SafeArray>(&v_); }
  // Null when the variant holds another type or a null interface.
  IDispatch* AsDispatch() const;
  IUnknown* AsUnknown() const;

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
  };
  std::variant<std::monostate, NullValue, int32_t, double, Bstr, ComPtr<IDispatch>,
               ComPtr<IUnknown>, bool, uint8_t, SafeArray>
      v_;
};

}  // namespace platform
