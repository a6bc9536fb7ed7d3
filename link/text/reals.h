#pragma once
// The calculator's 9-byte decimal floating-point number: flag byte (bit 7
// negative, 0x0C complex part), exponent + 0x80, 14 BCD digits.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/hresult.h"

namespace qwlink {

constexpr size_t kRealSize = 9;
using CalcReal = std::span<const uint8_t, kRealSize>;
using CalcRealOut = std::span<uint8_t, kRealSize>;

// Largest magnitude a calculator real holds.
constexpr double kRealMax = 9.9999999999999e99;

// Appends the decimal text of a real ("3.14", "1.5E-5", "-0.025").
void RealToText(CalcReal real, std::string& text);

// Doubles to consecutive reals in `out` (9 bytes each). With `complex` the flag
// byte marks a complex part. NaN, infinities and magnitudes that round above
// kRealMax give LINK_E_RANGE; magnitudes below the smallest exponent become 0.
HRESULT DoublesToReals(std::span<const double> values, std::span<uint8_t> out, bool complex);
HRESULT DoubleToReal(double value, CalcRealOut out, bool complex = false);

// Text to one real, read the lenient way the calculator tools always have
// (leading blanks, a sign, trailing text ignored, no number gives 0), in any
// locale. A magnitude above kRealMax gives LINK_E_RANGE.
HRESULT TextToReal(std::string_view text, CalcRealOut out);

// The double a real stands for, by way of its text (as hosts always got it).
double RealToDouble(CalcReal real);

// Reads a number the lenient way described at TextToReal, independent of the
// C locale.
double ParseLenientDouble(std::string_view text);

}  // namespace qwlink
