// Token bytes and calculator reals as they come in variables from a
// calculator or a file, and the texts a host gives: the detokenizer and
// tokenizer of both models, and reals to text, to doubles and back.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/text/reals.h"
#include "link/text/tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const qwlink::TokenSet* set : {&qwlink::MainTokens(), &qwlink::SecondTokens()}) {
    std::string out;
    qwlink::Detokenize(*set, bytes, out);
    std::vector<uint8_t> tokens;
    qwlink::Tokenize(*set, text, tokens);
    uint8_t field[8] = {};
    qwlink::NameToToken(*set, text, field);
  }
  for (size_t at = 0; at + qwlink::kRealSize <= size; at += qwlink::kRealSize) {
    const qwlink::CalcReal real = bytes.subspan(at).first<qwlink::kRealSize>();
    std::string shown;
    qwlink::RealToText(real, shown);
    uint8_t again[qwlink::kRealSize];
    qwlink::TextToReal(shown, again);
    qwlink::RealToDouble(real);
  }
  uint8_t real[qwlink::kRealSize];
  if (SUCCEEDED(qwlink::TextToReal(text, real))) {
    std::string shown;
    qwlink::RealToText(real, shown);
  }
  uint8_t name[8];
  qwlink::ParseVarName(text, name, "Program");
  return 0;
}
