#pragma once
// platform::Result: how a function inside the core says whether it worked.
// Success, or a failure with the message a user reads. A function that fails
// builds the message where it knows what went wrong, and every caller above
// only passes it on, adds to it, or shows it -- so the core has one way to
// fail instead of a bool beside an error string here, an optional error there
// and an exception elsewhere. Interfaces between components keep their HRESULT
// and error info (docs/ERRORS.md says which convention holds where).
//
// A failure may carry a code for callers that must tell failures apart
// without parsing text: the function that fails says what its codes mean (the
// file helpers give the errno value, Padhex the record number). Success has
// code 0 and no message.
//
// [[nodiscard]]: an ignored Result is an ignored failure. There is no bool
// conversion on purpose: `if (f())` would read as "if it worked" to some and
// "if it failed" to others.
#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Result {
 public:
  Result() = default;  // success
  static Result Ok() { return {}; }
  static Result Fail(std::string message, int code = 0) { return Result(std::move(message), code); }

  bool ok() const { return !failed_; }
  // Empty on success.
  const std::string& message() const { return message_; }
  // 0 on success and when the failing function gives no code.
  int code() const { return code_; }

 private:
  Result(std::string message, int code) : failed_(true), code_(code), message_(std::move(message)) {}

  bool failed_ = false;
  int code_ = 0;
  std::string message_;
};

}  // namespace platform
