#pragma once
// The fixed text the dialog shows for each SignApp result code.
#include <cstdint>
#include <string>

namespace sealdesk {

// The whole code is compared; a code that matches no row (two failures at
// once, a code of another stage) gets the last row's text.
const char* ResultTextFor(uint32_t code);

class CResultText {
 public:
  void SetCode(uint32_t code) {
    m_code = code;
    m_text = ResultTextFor(code);
  }
  uint32_t Code() const { return m_code; }
  const std::string& Text() const { return m_text; }

 private:
  uint32_t m_code = 0;
  std::string m_text;
};

}  // namespace sealdesk
