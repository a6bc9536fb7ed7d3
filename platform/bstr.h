#pragma once
// Text that crosses interfaces. A string may be absent (null), which is not the
// same as empty: hosts and modules tell the two apart. The text is kept as 8-bit
// bytes exactly as given; the 16-bit form maps each byte to one code unit
// 0-255, so text converts both ways without loss.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Bstr {
 public:
  // A null string.
  Bstr() = default;
  Bstr(std::string_view text) : text_(std::string(text)) {}
  Bstr(const std::string& text) : text_(text) {}
  Bstr(std::string&& text) : text_(std::move(text)) {}
  // nullptr gives a null string.
  Bstr(const char* text) {
    if (text) text_ = std::string(text);
  }
  Bstr(std::nullptr_t) {}

  static Bstr Null() { return Bstr(); }

  bool IsNull() const { return !text_; }
  // A null string has length 0, as everywhere else.
  size_t Length() const { return text_ ? text_->size() : 0; }
  bool IsNullOrEmpty() const { return Length() == 0; }
  // The text; empty for a null string.
  const std::string& Str() const { return text_ ? *text_ : Empty(); }
  std::string_view View() const { return Str(); }
  // nullptr for a null string.
  const char* CStrOrNull() const { return text_ ? text_->c_str() : nullptr; }

  // Null and empty strings differ here; compare Str() to treat them alike.
  friend bool operator==(const Bstr&, const Bstr&) = default;

  // 16-bit form, one code unit per byte.
  std::u16string ToWide() const {
    std::u16string out;
    out.reserve(Length());
    for (unsigned char c : Str()) out.push_back(static_cast<char16_t>(c));
    return out;
  }
  // Refuses (nullopt) text with a code unit above 255 rather than replace it.
  static std::optional<Bstr> FromWide(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
      if (c > 0xFF) return std::nullopt;
      out.push_back(static_cast<char>(c));
    }
    return Bstr(std::move(out));
  }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::optional<std::string> text_;
};

}  // namespace platform

using platform::Bstr;
