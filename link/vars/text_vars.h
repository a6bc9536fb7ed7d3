#pragma once
// The token-valued classes: equations (Y_1_, and on the QW-K3 the constants
// C1-C4), strings (Str0-Str15) and programs, plus the QW-K3's protected program
// made from host values. Text goes to token bytes with the model's token set;
// data received is checked against its leading count before it is decoded,
// and a new value always replaces the text kept with the old one.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/vars/typed_var.h"

namespace qwlink {

// Text getters of these classes answer the text's length counting its
// terminating zero (an empty text answers 1), or 0 when there is no value.

// Equations and strings keep their text beside the token data: received data
// is checked against its count and decoded before anything is replaced.
class CTokenTextVar : public CTypedVar {
 public:
  using CTypedVar::CTypedVar;
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  uint32_t GetText(std::string& out) const override;

 protected:
  std::string m_text;
  bool m_hasText = false;
};

class CEquationVar : public CTokenTextVar {
 public:
  explicit CEquationVar(const ModelProfile& profile, uint8_t type_byte = 0x03)
      : CTokenTextVar(profile, type_byte, 0x5E) {}

  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  HRESULT SetText(OptText text) override;
  // "Equation", or "Constant" once the name is one of the QW-K3's constants.
  std::string GetTypeName() const override { return m_constant ? "Constant" : "Equation"; }

  // Equations live in RAM: the memory type becomes 0 whatever the flag says.
  HRESULT Init(OptText name, OptText text, uint8_t memory_flag = 0);

 private:
  HRESULT DecodeName(NameBytes field, std::string& name) const;
  bool IsConstantByte(uint8_t second) const;
  void SetKind(uint8_t second);

  bool m_constant = false;
};

class CStringVar : public CTokenTextVar {
 public:
  explicit CStringVar(const ModelProfile& profile) : CTokenTextVar(profile, 0x04, 0xAA) {}

  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  // Upper case, at most 255 characters; the data's count is the number of token bytes.
  HRESULT SetText(OptText text) override;
  std::string GetTypeName() const override { return "String"; }

  HRESULT Init(OptText name, OptText text, uint8_t memory_flag = 0);

 protected:
  // Classes that take their text as a string does (the ID list).
  CStringVar(const ModelProfile& profile, uint8_t type_byte) : CTokenTextVar(profile, type_byte, 0xAA) {}
};

class CProgramVar : public CTypedVar {
 public:
  explicit CProgramVar(const ModelProfile& profile) : CTypedVar(profile, 0x05) {}

  HRESULT SetNameText(OptText text) override;
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  // The data is kept as it came; its text is made when asked for.
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  // On the main model a text with a token of the newer OS sets the version byte.
  HRESULT SetText(OptText text) override;
  // Raw program bytes (main model): value form 2, and the program is locked.
  HRESULT SetBytes(std::span<const uint8_t> bytes) override;
  // The program's text. An assembly program has none on the main model:
  // answers 0 here; GetProgramText tells why and hands out the bytes.
  uint32_t GetText(std::string& out) const override;
  // The bytes after the count.
  uint32_t GetBytes(std::vector<uint8_t>& out) const override;
  std::string GetTypeName() const override { return "Program"; }
  HRESULT Lock() override;
  HRESULT Unlock() override;

  // The text of the program, or for an assembly program on the main model
  // LINK_E_ASM_PROGRAM with `raw` holding the bytes after the count; the
  // program is then held as raw bytes (value form 2) and locked.
  HRESULT GetProgramText(std::string& text, std::vector<uint8_t>& raw);

  HRESULT Init(OptText name, std::optional<std::span<const uint8_t>> bytes, uint8_t memory_flag = 0);
  HRESULT InitText(OptText name, OptText text, uint8_t memory_flag = 0);

 protected:
  HRESULT StoreTokens(std::string_view text, bool new_token_flag);
  // The text from the data, made once.
  HRESULT MakeText(std::string& text) const;

  mutable std::string m_text;
  mutable bool m_hasText = false;
};

// QW-K3: a program sent protected; made from host values only.
class CProtProgramVar : public CProgramVar {
 public:
  explicit CProtProgramVar(const ModelProfile& profile);
  HRESULT SetText(OptText text) override;
  std::string GetTypeName() const override { return "ProtProgram"; }
};

}  // namespace qwlink
