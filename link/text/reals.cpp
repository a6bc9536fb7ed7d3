/*
 * Converts between doubles, decimal text and the calculator's 9-byte decimal reals. Text going in
 * passes through ParseLenientDouble to a double and then DoubleToReal, which rounds and packs the
 * digits; a real going out is spelled by RealToText, and RealToDouble parses that text again. No
 * state is shared between calls. Range errors come back as an HRESULT, while text without a number
 * simply reads as 0.
 */
#include "link/text/reals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "link/common/link_errors.h"

namespace qwlink {

namespace {

constexpr int kDigits = 14;

// A nibble of 10 to 15 is no decimal digit and shows as 9, so the text stays numeric.
char Digit(uint8_t nibble) { return static_cast<char>('0' + std::min<uint8_t>(nibble, 9)); }

}  // namespace

void RealToText(CalcReal real, std::string& text) {
  // A zero first digit byte makes the whole real 0, whatever its sign, exponent and later digits
  // hold.
  if (real[2] == 0) {
    text += '0';
    return;
  }
  char digits[kDigits];
  for (int i = 0; i < kDigits; ++i) {
    const uint8_t b = real[2 + i / 2];
    digits[i] = Digit(i % 2 == 0 ? b >> 4 : b & 0x0F);
  }
  int n = kDigits;
  while (n > 1 && digits[n - 1] == '0') --n;
  const int exp = static_cast<int>(real[1]) - 0x80;
  if (real[0] & 0x80) text += '-';

  if (exp < -3 || exp > 9) {
    text += digits[0];
    if (n > 1) {
      text += '.';
      text.append(digits + 1, n - 1);
    }
    text += 'E';
    text += std::to_string(exp);
    return;
  }
  if (exp < 0) {
    // All 14 digits are kept, also at exponent -3 (the old field of 16 places
    // dropped the last one there, so values changed on a round trip).
    text += "0.";
    // Exponent -2 puts one zero before the digits, so 25 becomes 0.025.
    text.append(static_cast<size_t>(-exp - 1), '0');
    text.append(digits, n);
    return;
  }
  const int whole = exp + 1;
  // Places beyond the trimmed digits are refilled with zeros: digit 1 with exponent 3 gives 1000.
  for (int i = 0; i < whole; ++i) text += i < n ? digits[i] : '0';
  if (n > whole) {
    text += '.';
    text.append(digits + whole, n - whole);
  }
}

HRESULT DoubleToReal(double value, CalcRealOut out, bool complex) {
  if (!std::isfinite(value)) return LINK_E_RANGE;
  std::fill(out.begin(), out.end(), 0);
  const uint8_t flag = complex ? 0x0C : 0x00;
  if (value == 0.0) {
    out[0] = flag;
    out[1] = 0x80;
    return S_OK;
  }
  // 14 significant digits rounded to nearest: "d.ddddddddddddde+XX".
  char buf[48];
  // Rounding can raise the exponent (9.99999999999999e99 prints as 1.0000000000000e+100), so the
  // range is checked on the printed exponent, not on the value.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, kDigits - 1);
  *res.ptr = '\0';
  const char* e = std::strchr(buf, 'e');
  int exp = 0;
  // from_chars takes a minus but no plus, so a plus is skipped.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exp);
  if (exp > 99) return LINK_E_RANGE;
  if (exp < -99) {  // below the smallest exponent: the calculator's 0
    out[0] = flag;
    out[1] = 0x80;
    return S_OK;
  }
  char digits[kDigits];
  digits[0] = buf[0];
  std::memcpy(digits + 1, buf + 2, kDigits - 1);
  out[0] = static_cast<uint8_t>(flag | (value < 0 ? 0x80 : 0));
  out[1] = static_cast<uint8_t>(0x80 + exp);
  for (int i = 0; i < kDigits; i += 2)
    out[2 + i / 2] = static_cast<uint8_t>((digits[i] - '0') << 4 | (digits[i + 1] - '0'));
  return S_OK;
}

HRESULT DoublesToReals(std::span<const double> values, std::span<uint8_t> out, bool complex) {
  if (out.size() < values.size() * kRealSize) return LINK_E_NO_DATA;
  // On a failure the reals before the failing value are already written.
  for (size_t i = 0; i < values.size(); ++i) {
    HRESULT hr = DoubleToReal(values[i], out.subspan(i * kRealSize).first<kRealSize>(), complex);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

double ParseLenientDouble(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // from_chars takes a minus of its own, so without this check "--1" would read as 1.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;  // "--1" is no number
  double v = 0.0;
  auto res = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves v alone on overflow; the old reader gave +-HUGE_VAL or 0.
    const std::string_view num = text.substr(i);
    const size_t e = num.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-';
    v = tiny ? 0.0 : HUGE_VAL;
  } else if (res.ec != std::errc{}) {
    return 0.0;
  }
  return negative ? -v : v;
}

HRESULT TextToReal(std::string_view text, CalcRealOut out) {
  const double v = ParseLenientDouble(text);
  if (!std::isfinite(v) || std::fabs(v) > kRealMax) return LINK_E_RANGE;
  return DoubleToReal(v, out, false);
}

double RealToDouble(CalcReal real) {
  std::string text;
  RealToText(real, text);
  return ParseLenientDouble(text);
}

}  // namespace qwlink
