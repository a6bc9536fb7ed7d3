#pragma once
// Calculator token text: programs, equations and strings travel as one- and
// two-byte tokens; hosts see words, with symbols spelled between underscores
// ("_theta_", "_->_"). Each model has its own token set.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/common/model_profile.h"
#include "platform/hresult.h"

namespace qwlink {

struct TokenName2 {
  const char* name;
  uint8_t second;
  uint8_t prefix;
};

struct TokenizerEntry {
  std::string name;
  uint16_t code;  // 0x0100 and above: prefix byte in the high byte
};

class TokenSet {
 public:
  TokenSet(std::span<const char* const> names1, std::vector<TokenName2> names2,
           std::vector<TokenizerEntry> index, bool new_token_flag, bool refuse_asm);

  std::span<const char* const> Names1() const { return names1_; }
  const std::vector<TokenName2>& Names2() const { return names2_; }
  // The tokenizer's pairs, every group ordered longest name first.
  const std::vector<TokenizerEntry>& Index() const { return index_; }
  // The pairs whose name begins with character c (c < 128); empty otherwise.
  std::span<const TokenizerEntry> Group(unsigned char c) const;
  // Name of a two-byte token, or nullptr when the pair is not named. Codes the
  // tokenizer knows without a table name (RegEQ) answer their tokenizer form.
  const char* Name2(uint8_t prefix, uint8_t second) const;
  bool HasNewTokenFlag() const { return new_token_flag_; }
  bool RefusesAsmPrograms() const { return refuse_asm_; }

 private:
  std::span<const char* const> names1_;
  std::vector<TokenName2> names2_;
  std::vector<TokenizerEntry> index_;
  std::array<std::pair<uint16_t, uint16_t>, 128> groups_{};  // [first, end) into index_
  bool new_token_flag_;
  bool refuse_asm_;
};

const TokenSet& MainTokens();
const TokenSet& SecondTokens();
const TokenSet& TokensFor(const ModelProfile& model);

bool IsTokenPrefix(uint8_t b);
// The tokens that need the newer operating system.
bool IsNewToken(uint16_t code);

// Token bytes to text, appended to `text`. `data` starts with its 2-byte
// length; tokens run from byte 2 to the end of `data`. An assembly program
// (0xBB 0x6D) is refused on the main model.
HRESULT Detokenize(const TokenSet& set, std::span<const uint8_t> data, std::string& text);

// Text to token bytes appended to `out`. Returns the number of bytes written,
// or 0 or less on failure: minus the character position where no name matched.
// `new_token` (may be null) is set to 1 when a token of the newer OS is written.
int32_t Tokenize(const TokenSet& set, std::string_view text, std::vector<uint8_t>& out,
                 int32_t* new_token = nullptr);

// A system name (Str1, L_1_, Y_1_, ...) into an 8-byte name field; the field is
// untouched on failure.
HRESULT NameToToken(const TokenSet& set, std::string_view name, std::span<uint8_t, 8> field);

// A user name checked by kind ("Program", "AppVar": 8; "List": 5; else 1) into
// `out` (width bytes, zero-filled).
HRESULT ParseVarName(std::string_view name, std::span<uint8_t> out, std::string_view kind);

}  // namespace qwlink
