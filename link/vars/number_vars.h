#pragma once
// The numeric variable classes: a real, a complex number, real and complex
// lists, a real matrix, and the QW-K3's fraction. Each keeps its value as
// doubles for the getters and as calculator reals in its data; received data
// is checked against the count and dimensions it declares before it is decoded.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/text/reals.h"
#include "link/vars/typed_var.h"

namespace qwlink {

using OptDoubles = std::optional<std::span<const double>>;

// The setters' range rule of the model: NaN, infinities and magnitudes above
// kRealMax are refused; with `lower_limit` on the main model also magnitudes
// above 0 and below 1e-99 (elsewhere reals.h stores those as 0).
HRESULT CheckRealRange(const ModelProfile& profile, std::span<const double> values, bool lower_limit = true);

// A received real as a double, by way of its text; on the QW-K3 a real flagged
// as a fraction gives the fraction's value.
double DecodeReal(const ModelProfile& profile, CalcReal real);

// A real whose flag (bit 7 aside) is 0x14 (n/d) or 0x15 (w n/d).
struct Fraction {
  bool negative = false;
  bool mixed = false;  // has a whole part
  uint32_t whole = 0, numerator = 0, denominator = 0;
  double Value() const;
  std::string Text() const;  // "2 7/9", "-7/9"
};
// False when the flag is not a fraction flag or a digit is not decimal.
bool ReadFraction(CalcReal real, Fraction& out);

class CRealVar : public CTypedVar {
 public:
  explicit CRealVar(const ModelProfile& profile) : CRealVar(profile, 0x00) {}

  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  HRESULT SetReal(double value) override;
  uint32_t GetReal(double& out) const override;
  std::string GetTypeName() const override { return "Real"; }

  HRESULT Init(OptText name, double value, uint8_t memory_flag = 0);

 protected:
  CRealVar(const ModelProfile& profile, uint8_t type_byte) : CTypedVar(profile, type_byte) {}
  HRESULT SetHeaderOfTypes(std::span<const uint8_t> bytes, std::span<const uint8_t> types);

  double m_value = 0.0;
};

class CComplexVar : public CTypedVar {
 public:
  explicit CComplexVar(const ModelProfile& profile) : CTypedVar(profile, 0x0C) {}

  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  HRESULT SetComplex(double re, double im) override;
  uint32_t GetComplex(double (&out)[2]) const override;
  std::string GetTypeName() const override { return "Complex"; }

  // `values` (two doubles) is optional: without it only the name is set.
  HRESULT Init(OptText name, OptDoubles values, uint8_t memory_flag = 0);

 private:
  double m_values[2] = {0.0, 0.0};
};

// Real and complex lists: a 2-byte count, then one real (or a pair) per element.
class CListVarBase : public CTypedVar {
 public:
  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  // Real lists: one double per element; complex lists: two.
  HRESULT SetList(std::span<const double> values) override;
  uint32_t GetList(std::vector<double>& out, uint32_t& count) const override;
  // rows = element count, columns = 0; either may be null.
  void GetDimensions(uint32_t* rows, uint32_t* columns) const;

 protected:
  CListVarBase(const ModelProfile& profile, uint8_t type_byte, size_t per_element);

  size_t m_perElement;
  uint32_t m_count = 0;
  std::vector<double> m_values;
};

class CRealListVar : public CListVarBase {
 public:
  explicit CRealListVar(const ModelProfile& profile) : CListVarBase(profile, 0x01, 1) {}
  std::string GetTypeName() const override { return "Real[]"; }
  HRESULT Init(OptText name, OptDoubles values, uint8_t memory_flag = 0);
};

class CComplexListVar : public CListVarBase {
 public:
  explicit CComplexListVar(const ModelProfile& profile) : CListVarBase(profile, 0x0D, 2) {}
  std::string GetTypeName() const override { return "Complex[]"; }
  // `values` holds the pairs; the list is set only when it has one.
  HRESULT Init(OptText name, OptDoubles values, uint8_t memory_flag = 0);
};

class CRealMatrixVar : public CTypedVar {
 public:
  explicit CRealMatrixVar(const ModelProfile& profile) : CTypedVar(profile, 0x02, 0x5C) {}

  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  // Values row after row; at most 99 rows, 99 columns and 2709 elements.
  HRESULT SetMatrix(std::span<const double> values, uint32_t rows, uint32_t columns) override;
  uint32_t GetMatrix(std::vector<double>& out, uint32_t& rows, uint32_t& columns) const override;
  void GetDimensions(uint32_t* rows, uint32_t* columns) const;
  std::string GetTypeName() const override { return "Real[][]"; }

  // The matrix is set when values are given and it has a row or a column.
  HRESULT Init(OptText name, OptDoubles values, uint32_t rows, uint32_t columns, uint8_t memory_flag = 0);

 private:
  uint32_t m_rows = 0, m_columns = 0;
  std::vector<double> m_values;
};

// QW-K3: a real variable of type 0x14-0x17 whose data holds a fraction.
class CFractionVar : public CRealVar {
 public:
  explicit CFractionVar(const ModelProfile& profile, uint8_t type_byte = 0x14)
      : CRealVar(profile, type_byte) {}

  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  HRESULT SetReal(double value) override;
  uint32_t GetText(std::string& out) const override;
  std::string GetTypeName() const override { return "Fraction"; }

 private:
  std::string m_text;
};

}  // namespace qwlink
