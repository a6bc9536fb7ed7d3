/*
 * Converts numbers between a host's doubles and the calculator's byte form, with two routes into a
 * variable. Bytes given to SetData are measured, decoded and stored through CCalcVar::SetData;
 * doubles given to SetReal, SetComplex, SetList or SetMatrix are range-checked, encoded and stored
 * through that same base call. Both routes update m_data and the decoded members together, and the
 * getters take an empty m_data to mean that no value has been set. The Init methods apply the
 * memory flag, then the name, then the value, so a failure part way leaves the earlier steps in
 * effect.
 */
#include "link/vars/number_vars.h"

#include <cmath>

#include "link/common/link_errors.h"

namespace qwlink {

namespace {

constexpr double kRealMin = 1e-99;
constexpr uint32_t kMaxListCount = 999;
constexpr uint32_t kMaxMatrixSide = 99;
// A limit of its own beside the side limit: 99 x 27 = 2673 elements pass, 99 x 28 = 2772 do not.
constexpr uint32_t kMaxMatrixElements = 2709;
constexpr uint8_t kFractionFlag = 0x14;
constexpr uint8_t kMixedFractionFlag = 0x15;

// Returns a view into the data, not a copy, and does no bounds check: callers must have matched
// the data's length to its count first.
CalcReal RealAt(std::span<const uint8_t> data, size_t index) {
  return data.subspan(index * kRealSize).first<kRealSize>();
}

// The first `prefix` bytes stay zero for the caller to fill with a count or dimensions; the reals
// follow directly after them.
std::vector<uint8_t> EncodeReals(std::span<const double> values, size_t prefix, bool complex) {
  std::vector<uint8_t> data(prefix + values.size() * kRealSize, 0);
  // The values passed CheckRealRange, which DoublesToReals accepts.
  DoublesToReals(values, std::span(data).subspan(prefix), complex);
  return data;
}

// Low byte first, so 999 (0x03E7) is written as E7 03. The data must already hold the two prefix
// bytes.
void PutCount(std::vector<uint8_t>& data, size_t count) {
  data[0] = static_cast<uint8_t>(count);
  data[1] = static_cast<uint8_t>(count >> 8);
}

uint16_t LeadingCount(std::span<const uint8_t> data) {
  return data.size() < 2 ? 0 : static_cast<uint16_t>(data[0] | data[1] << 8);
}

// Decimal digit `n` (1 = high nibble of byte 2) of a real; false when not decimal.
bool Digits(CalcReal real, int first, int last, uint32_t& value) {
  // Two digits share a byte, starting at byte 2: digit 5 is the high nibble of byte 4, digit 12
  // the low nibble of byte 7. On failure `value` holds a partial number, so callers must discard
  // it.
  value = 0;
  for (int n = first; n <= last; ++n) {
    const uint8_t b = real[2 + (n - 1) / 2];
    const uint8_t d = (n % 2 == 1) ? b >> 4 : b & 0x0F;
    if (d > 9) return false;
    value = value * 10 + d;
  }
  return true;
}

}  // namespace

HRESULT CheckRealRange(const ModelProfile& profile, std::span<const double> values, bool lower_limit) {
  const bool tiny_refused = lower_limit && profile.number_rules == NumberRules::kMain;
  for (double x : values) {
    const double m = std::fabs(x);
    // The isfinite test is needed for NaN, which compares false with everything and would slip
    // past the magnitude test.
    if (!std::isfinite(x) || m > kRealMax) return LINK_E_RANGE;
    // Zero itself stays allowed through the m > 0 test.
    if (tiny_refused && m > 0 && m < kRealMin) return LINK_E_RANGE;
  }
  return S_OK;
}

bool ReadFraction(CalcReal real, Fraction& out) {
  const uint8_t kind = real[0] & 0x7F;
  if (kind != kFractionFlag && kind != kMixedFractionFlag) return false;
  // Filled locally so that `out` stays untouched when a digit turns out not to be decimal.
  Fraction f;
  f.negative = (real[0] & 0x80) != 0;
  f.mixed = kind == kMixedFractionFlag;
  // The denominator sits in digits 9-12 for both kinds. A mixed fraction skips digits 4 and 8:
  // bytes 2-7 of 00 20 00 70 00 09 give whole 2, numerator 7 and denominator 9. An unmixed one
  // takes digits 1-6 as its numerator.
  bool ok = Digits(real, 9, 12, f.denominator);
  if (f.mixed)
    ok = ok && Digits(real, 1, 3, f.whole) && Digits(real, 5, 7, f.numerator);
  else
    ok = ok && Digits(real, 1, 6, f.numerator);
  if (!ok) return false;
  out = f;
  return true;
}

double Fraction::Value() const {
  // A zero denominator makes the whole value 0.0, even when there is a whole part.
  if (denominator == 0) return 0.0;
  // The cast avoids integer division, which would turn 7/9 into 0. The sign covers the sum, so a
  // negative 2 7/9 is -(2 + 7/9), not -2 + 7/9.
  const double v = whole + static_cast<double>(numerator) / denominator;
  return negative ? -v : v;
}

std::string Fraction::Text() const {
  std::string text = negative ? "-" : "";
  if (mixed) text += std::to_string(whole) + " ";
  return text + std::to_string(numerator) + "/" + std::to_string(denominator);
}

double DecodeReal(const ModelProfile& profile, CalcReal real) {
  Fraction f;
  // The fraction flags count only under the kSecond rules; a flagged real whose digits are not
  // decimal falls through to RealToDouble.
  if (profile.number_rules == NumberRules::kSecond && ReadFraction(real, f)) return f.Value();
  return RealToDouble(real);
}

// --- CRealVar ----------------------------------------------------------------

HRESULT CRealVar::SetNameText(OptText text) {
  NameField field{};
  HRESULT hr = EncodeNumberName(text, field);
  if (FAILED(hr)) return hr;
  // Reached only once the name has been encoded, so a refused name does not replace the current
  // one. Dereferencing `text` relies on EncodeNumberName having failed for an absent one.
  TakeName(field, *text);
  return S_OK;
}

// Takes the accepted type bytes as a parameter so that CFractionVar can share the name decoding
// while allowing its own four types.
HRESULT CRealVar::SetHeaderOfTypes(std::span<const uint8_t> bytes, std::span<const uint8_t> types) {
  return SetHeaderNamed(bytes, types, DecodeNumberName);
}

HRESULT CRealVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x00};
  return SetHeaderOfTypes(bytes, types);
}

HRESULT CRealVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.size() != kRealSize) return bytes.empty() ? E_INVALIDARG : LINK_E_NO_DATA;
  HRESULT hr = CCalcVar::SetData(bytes);
  if (FAILED(hr)) return hr;
  m_value = DecodeReal(m_profile, RealAt(m_data, 0));
  return S_OK;
}

HRESULT CRealVar::SetReal(double value) {
  HRESULT hr = CheckRealRange(m_profile, std::span(&value, 1));
  if (FAILED(hr)) return hr;
  // The base call is named explicitly to bypass the SetData overrides, which would decode the
  // bytes again; m_value then keeps the host's double exactly as given.
  hr = CCalcVar::SetData(EncodeReals(std::span(&value, 1), 0, false));
  if (FAILED(hr)) return hr;
  m_value = value;
  return S_OK;
}

uint32_t CRealVar::GetReal(double& out) const {
  if (m_data.empty()) return 0;
  out = m_value;
  // The size in bytes, unlike the complex, list and matrix getters, which return counts.
  return sizeof(double);
}

HRESULT CRealVar::Init(OptText name, double value, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  // A virtual call: on a CFractionVar it runs that class's SetReal, which refreshes the text as
  // well.
  return SetReal(value);
}

// --- CFractionVar --------------------------------------------------------------

HRESULT CFractionVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x14, 0x15, 0x16, 0x17};
  HRESULT hr = SetHeaderOfTypes(bytes, types);
  // The object takes on whichever of the four types arrived. m_header is read only after success,
  // when it holds the new header.
  if (SUCCEEDED(hr)) SetTypeByte(m_header[kEntryTypeOffset]);
  return hr;
}

HRESULT CFractionVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.size() != kRealSize) return bytes.empty() ? E_INVALIDARG : LINK_E_NO_DATA;
  const CalcReal real = bytes.first<kRealSize>();
  Fraction f;
  double value = 0.0;
  std::string text;
  // Value and text are worked out before anything is stored, so refused data leaves the old state
  // whole. A fraction flag with a non-decimal digit fails here and in the next test, and ends as
  // LINK_E_NO_DATA.
  if (ReadFraction(real, f)) {
    value = f.Value();
    text = f.Text();
  } else if ((real[0] & 0x7F) == 0) {
    // A fraction variable set from a host double holds a plain real; it must
    // read back as what it was saved as.
    RealToText(real, text);
    value = RealToDouble(real);
  } else {
    return LINK_E_NO_DATA;
  }
  HRESULT hr = CCalcVar::SetData(bytes);
  if (FAILED(hr)) return hr;
  m_value = value;
  m_text = std::move(text);
  return S_OK;
}

HRESULT CFractionVar::SetReal(double value) {
  HRESULT hr = CRealVar::SetReal(value);
  if (FAILED(hr)) return hr;
  m_text.clear();
  // The text comes from the encoded real, not from the double, so it shows the digits the data
  // really holds; a value set this way reads as a plain number, not as n/d.
  RealToText(RealAt(m_data, 0), m_text);
  return S_OK;
}

uint32_t CFractionVar::GetText(std::string& out) const {
  if (m_data.empty()) return 0;
  out = m_text;
  // Counts a terminating null: "2 7/9" has 5 characters and returns 6.
  return static_cast<uint32_t>(out.size() + 1);
}

// --- CComplexVar ---------------------------------------------------------------

HRESULT CComplexVar::SetNameText(OptText text) {
  NameField field{};
  HRESULT hr = EncodeNumberName(text, field);
  if (FAILED(hr)) return hr;
  TakeName(field, *text);
  return S_OK;
}

HRESULT CComplexVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x0C};
  return SetHeaderNamed(bytes, types, DecodeNumberName);
}

HRESULT CComplexVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.size() != 2 * kRealSize) return bytes.empty() ? E_INVALIDARG : LINK_E_NO_DATA;
  HRESULT hr = CCalcVar::SetData(bytes);
  if (FAILED(hr)) return hr;
  for (size_t i = 0; i < 2; ++i) m_values[i] = DecodeReal(m_profile, RealAt(m_data, i));
  return S_OK;
}

HRESULT CComplexVar::SetComplex(double re, double im) {
  const double values[2] = {re, im};
  // Both parts are checked before either is stored, so one bad part leaves the old pair in place.
  HRESULT hr = CheckRealRange(m_profile, values);
  if (FAILED(hr)) return hr;
  hr = CCalcVar::SetData(EncodeReals(values, 0, true));
  if (FAILED(hr)) return hr;
  m_values[0] = re;
  m_values[1] = im;
  return S_OK;
}

uint32_t CComplexVar::GetComplex(double (&out)[2]) const {
  if (m_data.empty()) return 0;
  out[0] = m_values[0];
  out[1] = m_values[1];
  return 2;
}

HRESULT CComplexVar::Init(OptText name, OptDoubles values, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  if (!values) return S_OK;
  // The name has already been taken when a wrong number of values is refused.
  if (values->size() != 2) return LINK_E_NO_DATA;
  return SetComplex((*values)[0], (*values)[1]);
}

// --- lists ---------------------------------------------------------------------

CListVarBase::CListVarBase(const ModelProfile& profile, uint8_t type_byte, size_t per_element)
    : CTypedVar(profile, type_byte), m_perElement(per_element) {}

HRESULT CListVarBase::SetNameText(OptText text) {
  NameField field{};
  HRESULT hr = EncodeListName(tokens(), text, field);
  if (FAILED(hr)) return hr;
  TakeName(field, *text);
  return S_OK;
}

HRESULT CListVarBase::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {TypeByte()};
  const bool refuse_at = m_perElement == 1;
  // Wraps DecodeListName to supply the model's tokens and the `refuse_at` choice, which is true
  // for real lists and false for complex ones.
  return SetHeaderNamed(bytes, types, [&](NameBytes field, std::string& name) {
    return DecodeListName(tokens(), field, refuse_at, name);
  });
}

HRESULT CListVarBase::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  const size_t count = LeadingCount(bytes);
  // The declared count must account for the exact length: a complex list of 3 needs 2 + 6 *
  // kRealSize bytes. A bare zero count is a valid empty list. kMaxListCount is not applied to
  // received data.
  if (bytes.size() < 2 || bytes.size() != 2 + count * m_perElement * kRealSize) return LINK_E_NO_DATA;
  HRESULT hr = CCalcVar::SetData(bytes);
  if (FAILED(hr)) return hr;
  const auto reals = std::span<const uint8_t>(m_data).subspan(2);
  m_values.resize(count * m_perElement);
  for (size_t i = 0; i < m_values.size(); ++i) m_values[i] = DecodeReal(m_profile, RealAt(reals, i));
  m_count = static_cast<uint32_t>(count);
  return S_OK;
}

HRESULT CListVarBase::SetList(std::span<const double> values) {
  if (values.size() % m_perElement != 0) return LINK_E_NO_DATA;
  const size_t count = values.size() / m_perElement;
  // The limit counts elements, not doubles, so a complex list may bring up to 1998 doubles.
  if (count > kMaxListCount) return LINK_E_DIMENSION;
  // A complex list has always held tiny parts as 0 rather than refuse them.
  HRESULT hr = CheckRealRange(m_profile, values, m_perElement == 1);
  if (FAILED(hr)) return hr;
  auto data = EncodeReals(values, 2, m_perElement == 2);
  PutCount(data, count);
  hr = CCalcVar::SetData(data);
  if (FAILED(hr)) return hr;
  m_values.assign(values.begin(), values.end());
  m_count = static_cast<uint32_t>(count);
  return S_OK;
}

uint32_t CListVarBase::GetList(std::vector<double>& out, uint32_t& count) const {
  if (m_data.empty()) return 0;
  out = m_values;
  count = m_count;
  // An empty list also returns 0, but unlike an unset one it has written `out` and `count`.
  return m_count;
}

void CListVarBase::GetDimensions(uint32_t* rows, uint32_t* columns) const {
  if (rows) *rows = m_count;
  if (columns) *columns = 0;
}

HRESULT CRealListVar::Init(OptText name, OptDoubles values, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  // A given but empty span stores an empty list; an absent one leaves the list as it was.
  return values ? SetList(*values) : S_OK;
}

HRESULT CComplexListVar::Init(OptText name, OptDoubles values, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  // Fewer than two doubles count as no list and succeed; three reach SetList and are refused as an
  // incomplete pair.
  return values && values->size() >= 2 ? SetList(*values) : S_OK;
}

// --- CRealMatrixVar ------------------------------------------------------------

HRESULT CRealMatrixVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  const std::string_view n = *text;
  char letter = 0;
  if (n.size() == 1)
    letter = n[0];
  else if (n.size() == 3 && n[0] == '[' && n[2] == ']')
    letter = n[1];
  // Any other shape of name left `letter` at 0, which fails this test too. "B" and "[B]" both
  // encode as 5C 01.
  if (letter < 'A' || letter > 'J') return LINK_E_BAD_NAME;
  NameField field{0x5C, static_cast<uint8_t>(letter - 'A')};
  TakeName(field, n);
  return S_OK;
}

HRESULT CRealMatrixVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x02};
  return SetHeaderNamed(bytes, types, [](NameBytes field, std::string& name) {
    if (field[1] > 9) return LINK_E_BAD_NAME;
    name = std::string("[") + static_cast<char>('A' + field[1]) + "]";
    return S_OK;
  });
}

HRESULT CRealMatrixVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  if (bytes.size() < 2) return LINK_E_NO_DATA;
  // Columns come before rows: 2 rows of 3 columns start with 03 02, followed by six reals.
  const uint32_t columns = bytes[0], rows = bytes[1];
  if (bytes.size() != 2 + size_t(rows) * columns * kRealSize) return LINK_E_NO_DATA;
  HRESULT hr = CCalcVar::SetData(bytes);
  if (FAILED(hr)) return hr;
  const auto reals = std::span<const uint8_t>(m_data).subspan(2);
  m_values.resize(size_t(rows) * columns);
  for (size_t i = 0; i < m_values.size(); ++i) m_values[i] = DecodeReal(m_profile, RealAt(reals, i));
  m_rows = rows;
  m_columns = columns;
  return S_OK;
}

HRESULT CRealMatrixVar::SetMatrix(std::span<const double> values, uint32_t rows, uint32_t columns) {
  // The side tests come first, so the product is formed only from sides of at most 99 and cannot
  // overflow.
  if (rows > kMaxMatrixSide || columns > kMaxMatrixSide || rows * columns > kMaxMatrixElements)
    return LINK_E_DIMENSION;
  const size_t n = size_t(rows) * columns;
  if (values.size() < n) return LINK_E_NO_DATA;
  // Surplus values are dropped here, before the range check, so they cannot cause a refusal.
  values = values.first(n);
  HRESULT hr = CheckRealRange(m_profile, values);
  if (FAILED(hr)) return hr;
  auto data = EncodeReals(values, 2, false);
  data[0] = static_cast<uint8_t>(columns);
  data[1] = static_cast<uint8_t>(rows);
  hr = CCalcVar::SetData(data);
  if (FAILED(hr)) return hr;
  m_values.assign(values.begin(), values.end());
  m_rows = rows;
  m_columns = columns;
  return S_OK;
}

uint32_t CRealMatrixVar::GetMatrix(std::vector<double>& out, uint32_t& rows, uint32_t& columns) const {
  if (m_data.empty()) return 0;
  out = m_values;
  rows = m_rows;
  columns = m_columns;
  return m_rows * m_columns;
}

void CRealMatrixVar::GetDimensions(uint32_t* rows, uint32_t* columns) const {
  if (rows) *rows = m_rows;
  if (columns) *columns = m_columns;
}

HRESULT CRealMatrixVar::Init(OptText name, OptDoubles values, uint32_t rows, uint32_t columns,
                             uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    if (FAILED(hr)) return hr;
  }
  // A size such as 3 x 0 still stores a matrix without elements, while 0 x 0 leaves the matrix
  // unset.
  return values && (rows != 0 || columns != 0) ? SetMatrix(*values, rows, columns) : S_OK;
}

}  // namespace qwlink
